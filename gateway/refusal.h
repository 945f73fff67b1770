// Refusals of our own, which say which argument was refused and what it was:
//
//   argument 3 (k) is int32 1x1; it must be a double number.
//   argument 2 (a) holds 6 at element 3; each value must name a column of X: ...
//   argument 6 (node state), cell 2 (sums) is function_handle 1x1; it must be ...
//
// The host puts the function's name in front (Octave shows "ballnear: ...",
// MATLAB shows "Error using ballnear" above the text), so the text does not
// repeat it. What follows the semicolon is a printf template of messages.h.
//
// The text is made only once a check has failed, at the moment of the
// refusal, in a static buffer: the error exit never returns and a real host
// leaves the plug-in without running destructors, so nothing that has one
// may hold the text; host calls come from one thread. A check that passes
// formats nothing.
#pragma once

#include "mex.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Templates are checked against their arguments where the compiler can;
// the refusals are kept out of the checking code's way (never inlined, laid
// out apart), since a call that passes never reaches them.
#if defined(__GNUC__)
#define GW_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define GW_COLD __attribute__((cold, noinline))
#else
#define GW_PRINTF(f, a)
#define GW_COLD
#endif

namespace gw {

// The error exit with a fixed text.
[[noreturn]] inline void fail(const char* text) {
    mexErrMsgTxt(text);
    std::abort();  // not reached: the error exit never returns
}

// An argument as messages name it: its 1-based position and its name, and,
// for an item of a cell argument, the item's 1-based number and name.
struct Arg {
    int position;
    const char* name;
    int item = 0;
    const char* item_name = nullptr;

    // Item i (0-based) of this cell argument.
    Arg cell(int i, const char* item) const { return {position, name, i + 1, item}; }
};

// The arguments of a call with their names, from the plug-in family's table
// in messages.h, so that a frame names an argument by its slot alone.
class Args {
public:
    template <std::size_t N>
    Args(const mxArray* const prhs[], const char* const (&names)[N]) : prhs_(prhs), names_(names), count_(int(N)) {}

    const mxArray* operator[](int slot) const { return prhs_[slot]; }
    Arg arg(int slot) const { return {slot + 1, slot < count_ ? names_[slot] : "unnamed"}; }

private:
    const mxArray* const* prhs_;
    const char* const* names_;
    int count_;
};

namespace refusal {

// The text under construction; `used` never passes the end.
struct Text {
    char* s;
    std::size_t size;
    std::size_t used;
};

inline void vadd(Text& t, const char* format, std::va_list ap) {
    if (t.used + 1 >= t.size) return;
    int n = std::vsnprintf(t.s + t.used, t.size - t.used, format, ap);
    if (n > 0) t.used = std::min(t.size - 1, t.used + std::size_t(n));
}

GW_PRINTF(2, 3) inline void add(Text& t, const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    vadd(t, format, ap);
    va_end(ap);
}

// A number as the host prints it: NaN, Inf, -Inf, else the shortest of 15
// or 17 significant digits that reads back as the same double.
inline void number(Text& t, double v) {
    if (std::isnan(v)) return add(t, "NaN");
    if (std::isinf(v)) return add(t, v > 0 ? "Inf" : "-Inf");
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.15g", v);
    if (std::strtod(digits, nullptr) != v) std::snprintf(digits, sizeof digits, "%.17g", v);
    add(t, "%s", digits);
}

inline void name(Text& t, const Arg& arg) {
    add(t, "argument %d (%s)", arg.position, arg.name);
    if (arg.item > 0) add(t, ", cell %d (%s)", arg.item, arg.item_name);
}

// Class and size: "int32 1x1", "sparse double 3x5", "complex double 2x2x2".
inline void what(Text& t, const mxArray* a) {
    if (!a) return add(t, "missing");
    if (mxIsSparse(a)) add(t, "sparse ");
    if (mxIsComplex(a)) add(t, "complex ");
    add(t, "%s ", mxGetClassName(a));
    const mwSize* dims = mxGetDimensions(a);
    for (mwSize k = 0; k < mxGetNumberOfDimensions(a); ++k) add(t, k ? "x%zu" : "%zu", std::size_t(dims[k]));
}

// Element `at` (linear, 0-based) as the plug-ins read it: the real part of
// a floating-point one, the whole number of an integer one.
inline void element(Text& t, const mxArray* a, std::size_t at) {
    const void* data = mxGetData(a);
    switch (mxGetClassID(a)) {
        case mxDOUBLE_CLASS: return number(t, static_cast<const double*>(data)[at]);
        case mxSINGLE_CLASS: return number(t, static_cast<const float*>(data)[at]);
        case mxINT8_CLASS: return add(t, "%d", int(static_cast<const signed char*>(data)[at]));
        case mxUINT8_CLASS: return add(t, "%u", unsigned(static_cast<const unsigned char*>(data)[at]));
        case mxINT16_CLASS: return add(t, "%d", int(static_cast<const short*>(data)[at]));
        case mxUINT16_CLASS: return add(t, "%u", unsigned(static_cast<const unsigned short*>(data)[at]));
        case mxINT32_CLASS: return add(t, "%d", static_cast<const int*>(data)[at]);
        case mxUINT32_CLASS: return add(t, "%u", static_cast<const unsigned*>(data)[at]);
        case mxINT64_CLASS: return add(t, "%lld", static_cast<const long long*>(data)[at]);
        case mxUINT64_CLASS: return add(t, "%llu", static_cast<const unsigned long long*>(data)[at]);
        default: return add(t, "a value");
    }
}

// Where element `at` lies: "(2, 5)" in a matrix, "element 3" in a vector or
// an N-d array.
inline void place(Text& t, const mxArray* a, std::size_t at) {
    const std::size_t rows = mxGetM(a);
    if (mxGetNumberOfDimensions(a) == 2 && rows > 1 && mxGetN(a) > 1)
        return add(t, "(%zu, %zu)", at % rows + 1, at / rows + 1);
    add(t, "element %zu", at + 1);
}

inline Text start() {
    static char buffer[1024];
    buffer[0] = '\0';
    return {buffer, sizeof buffer, 0};
}

}  // namespace refusal

// Ends the call with "argument P (name) is <class> <size>; " and `want`.
[[noreturn]] GW_COLD GW_PRINTF(3, 4) inline void refuse(const Arg& arg, const mxArray* a, const char* want, ...) {
    refusal::Text t = refusal::start();
    refusal::name(t, arg);
    refusal::add(t, " is ");
    refusal::what(t, a);
    refusal::add(t, "; ");
    std::va_list ap;
    va_start(ap, want);
    refusal::vadd(t, want, ap);
    va_end(ap);
    fail(t.s);
}

// Ends the call with the value of element `at` of a numeric array and where
// it lies, "argument P (name) holds <value> at <place>; ", or for an array
// of one element "argument P (name) is <value>; ", and `want`.
[[noreturn]] GW_COLD GW_PRINTF(4, 5) inline void refuse_at(const Arg& arg, const mxArray* a, std::size_t at,
                                                           const char* want, ...) {
    refusal::Text t = refusal::start();
    refusal::name(t, arg);
    const std::size_t count = mxGetNumberOfElements(a);
    if (at >= count) {  // no such element: what the array is, then
        refusal::add(t, " is ");
        refusal::what(t, a);
    } else if (count == 1) {
        refusal::add(t, " is ");
        refusal::element(t, a, at);
    } else {
        refusal::add(t, " holds ");
        refusal::element(t, a, at);
        refusal::add(t, " at ");
        refusal::place(t, a, at);
    }
    refusal::add(t, "; ");
    std::va_list ap;
    va_start(ap, want);
    refusal::vadd(t, want, ap);
    va_end(ap);
    fail(t.s);
}

// Ends the call with a whole text made from a template (what no single
// argument answers for, such as the number of arguments).
[[noreturn]] GW_COLD GW_PRINTF(1, 2) inline void refuse_text(const char* format, ...) {
    refusal::Text t = refusal::start();
    std::va_list ap;
    va_start(ap, format);
    refusal::vadd(t, format, ap);
    va_end(ap);
    fail(t.s);
}

// Ends the call with `format`, whose one %s receives the class and size of
// an array the host returned, or "nothing".
[[noreturn]] GW_COLD inline void refuse_returned(const char* format, const mxArray* a) {
    char what[128] = "nothing";
    refusal::Text t{what, sizeof what, 0};
    if (a) refusal::what(t, a);
    refuse_text(format, what);
}

}  // namespace gw
