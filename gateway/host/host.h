// The in-process host: builds argument arrays, loads a plug-in by name as a
// real host does (dlopen of <name>.mexa64 from the plug-in folder), calls its
// mexFunction, and reports what came back.
//
// A call ends in one of three ways: the plug-in returns (results in their
// slots), it takes the error exit (the message, no results), or it misuses the
// host in a way that would abort or raise the host's own error in a real
// session (mxGetPr on a cell, mxGetScalar on an empty array, ...), or that a
// real session would let pass unseen: mxGetPr or mxGetPi on an array that is
// not of class double, resizing or destroying an argument, or a change to an
// argument (its class, size, flags or values, cell items included) that the
// plug-in's line in plugins/list.txt does not declare (writes=3,4 lets it
// change the values of its arguments 3 and 4), or storage handed to a result
// the wrong way: mxSetPr with storage that no live mxMalloc / mxCalloc block
// starts at, or with a block already handed over; mxFree of a block handed
// over (a result whose data were freed) or freed already; mxSetM / mxSetN
// past the storage handed over; a returned result made from mxMalloc storage
// with an element never written (such storage holds a marker NaN until
// written). Tests treat the third as a fault of the plug-in. Scratch from mxCalloc and every array the plug-in
// created but did not return are reclaimed when the call ends.
#pragma once

#include "mex.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mexhost {

struct Release {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, Release>;

// Arrays for arguments. Values are given in column-major order; missing
// values stay zero. Any size may be 0.
Array doubles(size_t m, size_t n, const std::vector<double>& values = {});
Array row(const std::vector<double>& values);
Array column(const std::vector<double>& values);
Array scalar(double value);
Array complex_doubles(size_t m, size_t n, const std::vector<double>& re, const std::vector<double>& im);
Array numeric(mxClassID cls, size_t m, size_t n);  // zero-filled, any numeric class
// Zero-filled, of any class but function handles, with any number of
// dimensions (2 x 2 x 2, ...); a cell array's items are missing.
Array numeric(mxClassID cls, const std::vector<size_t>& dims, bool complex = false);
Array singles(size_t m, size_t n, const std::vector<float>& values);
Array int16s(size_t m, size_t n, const std::vector<int16_t>& values);
Array int32s(size_t m, size_t n, const std::vector<int32_t>& values);
Array int64s(size_t m, size_t n, const std::vector<int64_t>& values);
Array uint8s(size_t m, size_t n, const std::vector<uint8_t>& values);
Array logicals(size_t m, size_t n, const std::vector<bool>& values);
Array text(const std::string& s);
Array cells(size_t m, size_t n, std::vector<Array> items);  // takes ownership; missing items stay null
template <class... A>
Array cell_row(A... items) {  // a 1-by-k cell array of the given items
    std::vector<Array> v;
    (v.push_back(std::move(items)), ...);
    return cells(1, sizeof...(A), std::move(v));
}
Array sparse(size_t m, size_t n);
Array function_handle();
Array duplicate(const mxArray* a);  // a deep copy, cell items included
size_t element_size(mxClassID cls);  // bytes per element; 0 for cells, structs and function handles
const char* class_name(mxClassID cls);  // as mxGetClassName names it

std::vector<double> values(const mxArray* a);  // real part, as doubles

struct Outcome {
    std::vector<Array> results;  // one per provided slot; empty handle where nothing was stored
    bool failed = false;         // the error exit was taken
    std::string error;           // its message, exactly as passed
    std::string printed;         // everything mexPrintf wrote
    std::string fault;           // non-empty: the plug-in misused the host
    long long interrupt_queries = 0;  // times the plug-in asked whether the user interrupted
};

// Folder that holds the plug-ins; the default comes from MEXHOST_PATH.
void set_path(const std::string& folder);

// A plug-in of the list (plugins/list.txt, or the file MEXHOST_LIST names)
// and the 1-based numbers of the arguments it may write into.
struct Listed {
    std::string name;
    std::set<int> writes;
};
const std::vector<Listed>& listed();

// Calls plug-in `name` with nlhs requested results. The host always provides
// at least one result slot, as real hosts do.
Outcome call(const std::string& name, int nlhs, const std::vector<const mxArray*>& args);

template <class... A>
Outcome call(const std::string& name, int nlhs, const A&... args) {
    return call(name, nlhs, std::vector<const mxArray*>{args.get()...});
}

// Unloads plug-in `name` if it is loaded, as a host does when its function is
// cleared; the next call loads it afresh.
void unload(const std::string& name);

// Names the shared object exports in its dynamic symbol table (defined ones).
std::vector<std::string> exported_symbols(const std::string& name);

// Seeds the C library's generator that plug-ins draw from.
void seed(unsigned s);

// Ctrl-C, told as MATLAB tells it, through the pending-interrupt query
// utIsInterruptPending that plug-ins look up at run time: in every call from
// now on, the query says the user interrupted from its `after`-th time on
// (1: at the first), and never with 0, the default. Only the calling thread
// may ask: a query from another thread is a host fault.
void interrupt_after(long long after);

}  // namespace mexhost
