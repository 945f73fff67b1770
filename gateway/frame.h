// The entry frame shared by every plug-in: the error exit, checks, 32-bit
// counts, read-only views of host arrays and result creation. Refusals of
// our own name the argument and what was passed (refusal.h). The only code
// besides the plug-ins themselves that sees mxArray.
//
// Order of a plug-in's steps: argument count, result count, class of the
// first argument, the kernel's size agreements (each with its message), then
// our own refusals of what would make a kernel leave its arrays, then views,
// results, the kernel, trimming.
//
// The error exit (fail, require, require_ok) never returns: a real host
// leaves the plug-in without running destructors, and no host call may be
// made from a worker thread. So it is called only by the plug-in's own
// frame, outside parallel regions, and with no object with a destructor
// alive (kernels keep their storage in their own scope and return a
// gw::Status; frames keep host scratch in mxMalloc / mxCalloc blocks, which
// the host reclaims). Kernels never throw and never end the call themselves.
//
// Results are made the cheapest sound way. Where the first touch of a fresh
// page is dear (a virtual machine: 10 to 25 us a 4 KiB page), making a large
// zero-filled result costs more than most kernels: so a result is a block of
// uninitialised host storage with huge-page advice, handed to its array with
// mxSetPr once it exists, and a kernel touches only the pages it writes.
// A result of data-dependent size is made at its largest size, written as far
// as it is kept and trimmed, its tail never touched. Only a kernel that adds
// into its result or leaves elements at 0 gets a zero-filled one.
#pragma once

#include "mex.h"

#include "index.h"
#include "interrupt.h"
#include "machine.h"
#include "messages.h"
#include "refusal.h"
#include "status.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if !defined(_WIN32)
#include <dlfcn.h>
#endif
#include <csignal>

// The hosts' headers have no mxErrMsgTxt; it is the same error exit.
[[noreturn]] inline void mxErrMsgTxt(const char* text) {
    mexErrMsgTxt(text);
    std::abort();  // not reached: the error exit never returns
}

namespace gw {

inline void require(bool ok, const char* text) {
    if (!ok) fail(text);
}

// A family's one mapping of its kernels' statuses to messages; nullptr for
// a status its kernels never report.
using StatusMessages = const char* (*)(Status);

// Returns on ok; otherwise ends the call with the message `messages` gives
// the status (one of our own for a status the family does not expect, so
// that the error exit never gets no text). An interrupt has one message for
// every family.
inline void require_ok(Status s, StatusMessages messages) {
    if (s == Status::ok) return;
    if (s == Status::interrupted) fail(msg::interrupted);
    const char* text = messages(s);
    fail(text ? text : msg::unexpected_status);
}

// How the host tells a plug-in that the user interrupted (Ctrl-C), found at
// run time, so that one source builds for every host: MATLAB's
// pending-interrupt query utIsInterruptPending (which our in-process host
// offers too, for tests), or Octave's interrupt state octave_interrupt_state
// (its quit.h: above 0 while an interrupt waits, below 0 while one is
// handled, set by its signal handler). Neither: no query.
namespace host_interrupt_detail {

inline volatile std::sig_atomic_t* octave_state = nullptr;

inline bool octave_pending() { return *octave_state > 0; }

inline Interrupt::Query find() {
#if defined(_WIN32)
    if (HMODULE ut = GetModuleHandleA("libut.dll"))
        if (FARPROC f = GetProcAddress(ut, "utIsInterruptPending")) return reinterpret_cast<Interrupt::Query>(f);
#else
    if (void* f = dlsym(RTLD_DEFAULT, "utIsInterruptPending")) return reinterpret_cast<Interrupt::Query>(f);
    if (void* state = dlsym(RTLD_DEFAULT, "octave_interrupt_state")) {
        octave_state = static_cast<volatile std::sig_atomic_t*>(state);
        return octave_pending;
    }
#endif
    return nullptr;
}

}  // namespace host_interrupt_detail

// The host's query, looked up once per load of the plug-in; null where the
// host has none.
inline Interrupt::Query host_interrupt() {
    static const Interrupt::Query query = host_interrupt_detail::find();
    return query;
}

// A host size as a 32-bit count; larger sizes are refused.
inline int count32(size_t v) {
    require(v <= static_cast<size_t>(INT_MAX), msg::too_large);
    return static_cast<int>(v);
}

// Refuses a sparse argument (its class already checked).
inline void require_full(const Args& in, int slot) {
    if (mxIsSparse(in[slot])) refuse(in.arg(slot), in[slot], msg::full_double);
}

// Refuses an argument, or a cell item, that is not a full double array.
inline void require_full_double(const Arg& arg, const mxArray* a) {
    if (!a || !mxIsDouble(a) || mxIsSparse(a)) refuse(arg, a, msg::full_double);
}

inline void require_full_double(const Args& in, int slot) { require_full_double(in.arg(slot), in[slot]); }

// Refuses argument `slot` unless its rows number `rows`, those of argument
// `other`.
inline void require_rows(const Args& in, int slot, int other, size_t rows) {
    if (mxGetM(in[slot]) != rows) {
        const Arg o = in.arg(other);
        refuse(in.arg(slot), in[slot], msg::same_rows, o.position, o.name, static_cast<long long>(rows));
    }
}

// The first element of a scalar argument, read as a double (the real part
// of a complex one); refused with `not_number` unless it is a full double
// array with at least one element.
inline double scalar(const Args& in, int slot, const char* not_number) {
    const mxArray* a = in[slot];
    if (!mxIsDouble(a) || mxIsSparse(a) || mxGetNumberOfElements(a) == 0) refuse(in.arg(slot), a, "%s", not_number);
    return mxGetPr(a)[0];
}

// A count given as a scalar double argument, read by gw::to_count:
// `not_number` as scalar() says, `out_of_range` for NaN and whole parts
// outside the 32-bit range. Negative counts are returned as they are.
inline int count(const Args& in, int slot, const char* not_number, const char* out_of_range) {
    int c = 0;
    if (!to_count(scalar(in, slot, not_number), c)) refuse_at(in.arg(slot), in[slot], 0, "%s", out_of_range);
    return c;
}

// Read-only view of a double matrix: element (r, c) at r + c * rows.
// Only the real part of a complex array is seen.
struct Matrix {
    const double* data;
    int rows;
    int cols;
};

// Read-only view of the elements of a double array in linear order.
struct Vector {
    const double* data;
    int size;
};

// The class must have been checked: mxGetPr is not for every class. Sizes
// of 2^31 or more are refused, naming the argument `arg`.
inline Matrix matrix(const Arg& arg, const mxArray* a) {
    const size_t rows = mxGetM(a), cols = mxGetN(a);  // cols: the dimensions after the first together
    if (rows > static_cast<size_t>(INT_MAX) || cols > static_cast<size_t>(INT_MAX))
        refuse(arg, a, msg::matrix_too_large);
    return {mxGetPr(a), static_cast<int>(rows), static_cast<int>(cols)};
}

inline Vector vector(const Arg& arg, const mxArray* a) {
    const size_t size = mxGetNumberOfElements(a);
    if (size > static_cast<size_t>(INT_MAX)) refuse(arg, a, msg::vector_too_large);
    return {mxGetPr(a), static_cast<int>(size)};
}

inline Matrix matrix(const Args& in, int slot) { return matrix(in.arg(slot), in[slot]); }
inline Vector vector(const Args& in, int slot) { return vector(in.arg(slot), in[slot]); }

// Ends the call of a kernel that found a pair (a[j], b[j]) naming no column
// of the n of X, arguments `sa` and `sb`: names the first such value, a[j]
// before b[j].
[[noreturn]] inline void refuse_pair_index(const Args& in, int sa, int sb, const Vector& a, const Vector& b, int n) {
    const int ja = first_unnamed(a.data, a.size, n), jb = first_unnamed(b.data, b.size, n);
    const int slot = ja <= jb ? sa : sb;
    refuse_at(in.arg(slot), in[slot], size_t(ja <= jb ? ja : jb), msg::column_numbers, n + 1LL);
}

// Huge-page advice for the `bytes` at p, given before they are first
// written: the pages wholly inside the block may then come 2 MiB at a time,
// one fault for what would be 512. Blocks under 2 MiB are left alone. Where
// the platform has no such advice, nothing.
inline void advise_huge_pages(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t page = 4096, huge = std::uintptr_t(2) << 20;
    if (bytes < huge) return;
    std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only: a refusal costs nothing
#else
    (void)p;
    (void)bytes;
#endif
}

enum class Fill { none, zero };

// Storage for `count` doubles (at least one) from the host's allocator,
// uninitialised or zero-filled, advised as above; the host reclaims it when
// the call ends, unless it was handed to a result.
inline double* storage(size_t count, Fill fill = Fill::none) {
    size_t bytes = (count ? count : 1) * sizeof(double);
    void* p = fill == Fill::zero ? mxCalloc(bytes, 1) : mxMalloc(bytes);
    advise_huge_pages(p, bytes);
    return static_cast<double*>(p);
}

// Slot k becomes an m x n double array holding `data`, storage() of at least
// m * n doubles, which the array then owns. The array is made empty first,
// so that it holds no storage that the handover would lose.
inline void hand_over(mxArray* plhs[], int k, double* data, int m, int n) {
    plhs[k] = mxCreateDoubleMatrix(0, 0, mxREAL);
    mxSetPr(plhs[k], data);
    mxSetM(plhs[k], static_cast<size_t>(m));
    mxSetN(plhs[k], static_cast<size_t>(n));
}

// An m x n double result for 0-based slot k, whose every element the kernel
// writes (or which is trimmed to what it writes): uninitialised storage,
// handed over. Slot 0 is always provided; a later slot only when the caller
// asked for that many results. For a slot not provided the kernel still gets
// storage of the same size, scratch that the host reclaims, so it never needs
// to ask.
inline double* result(int nlhs, mxArray* plhs[], int k, int m, int n, Fill fill = Fill::none) {
    double* data = storage(static_cast<size_t>(m) * static_cast<size_t>(n), fill);
    if (k == 0 || k < nlhs) hand_over(plhs, k, data, m, n);
    return data;
}

// The same, zero-filled: for a kernel that adds into its result or leaves
// elements of it at 0.
inline double* zero_result(int nlhs, mxArray* plhs[], int k, int m, int n) {
    return result(nlhs, plhs, k, m, n, Fill::zero);
}

// Trims result slot k to n columns, where it was provided.
inline void trim(int nlhs, mxArray* plhs[], int k, int n) {
    if (k == 0 || k < nlhs) mxSetN(plhs[k], static_cast<size_t>(n));
}

}  // namespace gw
