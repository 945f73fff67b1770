// Valid calls of every listed plug-in and their variants with one thing
// changed, for the mutation test and the random-argument test.
//
// A valid call is one row of the table in test_mutations.cpp: the plug-in,
// its result count and a function that makes its arguments. A mutation
// names one argument, or one item of a cell argument (recursively), and one
// change to it: another class, sparse, complex, N-d, a row or column more or
// fewer, empty, or one value set to a chosen number at a chosen position.
// The variants keep everything else of the valid call, so most of them get
// past the first checks and either reach a refusal of their own or the
// kernel.
#pragma once

#include "support.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

struct ValidCall {
    const char* name;
    int nlhs;
    std::function<std::vector<mexhost::Array>()> args;
};

// The row of plug-in `name`, or null (test_mutations.cpp).
const ValidCall* valid_call(const std::string& name);

template <class... A>
std::vector<mexhost::Array> arguments(A... a) {
    std::vector<mexhost::Array> v;
    (v.push_back(std::move(a)), ...);
    return v;
}

inline std::vector<const mxArray*> raw(const std::vector<mexhost::Array>& args) {
    std::vector<const mxArray*> v;
    for (const auto& a : args) v.push_back(a.get());
    return v;
}

namespace mutants {

using mexhost::Array;

// What a test is calling, named on the error stream when a sanitizer ends the
// run (its report names the code, not the arguments). GCC links each
// sanitizer's runtime as a library of its own (libasan, libubsan, ...), each
// with its own death callback.
inline std::string& in_progress() {
    static std::string what;
    return what;
}
inline void calling(const std::string& what) {
    static const bool named = [] {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                using Set = void (*)(void (*)());
                if (std::strstr(info->dlpi_name, "san.so"))
                    if (void* lib = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD))
                        if (auto set = reinterpret_cast<Set>(dlsym(lib, "__sanitizer_set_death_callback")))
                            set([] { std::fprintf(stderr, "while calling %s\n", in_progress().c_str()); });
                return 0;
            },
            nullptr);
        return true;
    }();
    (void)named;
    in_progress() = what;
}

// Teams of two threads while it lives: the threaded plug-ins still share
// their loops, and hundreds of short calls do not each wait for a full team
// on a loaded machine.
class TwoThreads {
    TeamSize team_{2};
};

enum class Change { to_class, sparse, complex, reshape, empty, value };

struct Mutation {
    std::vector<size_t> path;  // the argument (0-based), then item numbers inside cells
    Change change = Change::value;
    mxClassID cls = mxUNKNOWN_CLASS;  // to_class
    std::vector<size_t> dims;         // reshape: the new dimensions
    bool repeat = false;              // reshape: element k is old element k mod count, else (r, c) clamped
    size_t at = 0;                    // value: linear position
    double value = 0;                 // value: the number written

    std::string describe() const {
        std::string s = "argument " + std::to_string(path[0] + 1);
        for (size_t i = 1; i < path.size(); ++i) s += ", item " + std::to_string(path[i] + 1);
        switch (change) {
            case Change::to_class: return s + ": class " + mexhost::class_name(cls);
            case Change::sparse: return s + ": sparse";
            case Change::complex: return s + ": complex";
            case Change::empty: return s + ": empty";
            case Change::reshape: {
                s += ": size";
                for (size_t d : dims) s += " " + std::to_string(d);
                return s;
            }
            case Change::value: {
                char number[32];
                std::snprintf(number, sizeof number, "%g", value);
                return s + ": element " + std::to_string(at + 1) + " = " + number;
            }
        }
        return s;
    }
};

// Arrays whose every element can be read and written: not cells, function
// handles, nor sparse arrays (which store only their nonzero values).
inline bool dense_data(const mxArray* a) {
    return a && mexhost::element_size(mxGetClassID(a)) != 0 && !mxIsSparse(a);
}

inline std::vector<size_t> dims_of(const mxArray* a) {
    const mwSize* d = mxGetDimensions(a);
    return std::vector<size_t>(d, d + mxGetNumberOfDimensions(a));
}

// v as an integer of type T the way the host's conversion makes it: rounded,
// saturated, NaN as 0.
template <class T>
T saturate(double v) {
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    if (r <= double(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    if (r >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(r);
}

// Writes v into element i of a (real part), converted to a's class.
inline void set_value(mxArray* a, size_t i, double v) {
    auto put = [&](auto x) { std::memcpy(static_cast<char*>(mxGetData(a)) + i * sizeof x, &x, sizeof x); };
    switch (mxGetClassID(a)) {
        case mxDOUBLE_CLASS: put(v); break;
        case mxSINGLE_CLASS: put(std::fabs(v) > FLT_MAX ? float(std::copysign(INFINITY, v)) : float(v)); break;
        case mxINT8_CLASS: put(saturate<int8_t>(v)); break;
        case mxUINT8_CLASS: case mxCHAR_CLASS: put(saturate<uint8_t>(v)); break;
        case mxLOGICAL_CLASS: put(uint8_t(v != 0 && !std::isnan(v))); break;
        case mxINT16_CLASS: put(saturate<int16_t>(v)); break;
        case mxUINT16_CLASS: put(saturate<uint16_t>(v)); break;
        case mxINT32_CLASS: put(saturate<int32_t>(v)); break;
        case mxUINT32_CLASS: put(saturate<uint32_t>(v)); break;
        case mxINT64_CLASS: put(saturate<int64_t>(v)); break;
        case mxUINT64_CLASS: put(saturate<uint64_t>(v)); break;
        default: break;
    }
}

// a with new dimensions; element k of the result comes from element
// source(k) of a, or is 1 (an item 1) where a has no elements.
inline Array reshaped(const mxArray* a, const std::vector<size_t>& dims, const std::function<size_t(size_t)>& source) {
    const bool cell = mxIsCell(a);
    Array b = mexhost::numeric(mxGetClassID(a), dims, mxIsComplex(a));
    const size_t count = mxGetNumberOfElements(b.get()), old = mxGetNumberOfElements(a);
    const size_t size = mexhost::element_size(mxGetClassID(a));
    for (size_t k = 0; k < count; ++k) {
        if (cell) {
            const mxArray* item = old ? mxGetCell(a, source(k)) : nullptr;
            mxSetCell(b.get(), k, (item ? mexhost::duplicate(item) : mexhost::scalar(1)).release());
        } else if (!old) {
            set_value(b.get(), k, 1);
        } else {
            std::memcpy(static_cast<char*>(mxGetData(b.get())) + k * size,
                        static_cast<const char*>(mxGetData(a)) + source(k) * size, size);
            if (mxIsComplex(a)) mxGetPi(b.get())[k] = mxGetPi(a)[source(k)];
        }
    }
    return b;
}

// The changed copy of one array.
inline Array changed(const mxArray* a, const Mutation& m) {
    switch (m.change) {
        case Change::to_class: {
            if (m.cls == mxCELL_CLASS) return mexhost::cell_row(mexhost::duplicate(a));
            if (m.cls == mxFUNCTION_CLASS) return mexhost::function_handle();
            Array b = mexhost::numeric(m.cls, dims_of(a));
            if (dense_data(a)) {
                auto v = mexhost::values(a);
                for (size_t i = 0; i < v.size(); ++i) set_value(b.get(), i, v[i]);
            }
            return b;
        }
        case Change::sparse: return mexhost::sparse(mxGetM(a), mxGetN(a));
        case Change::complex: {
            Array b = mexhost::numeric(mxDOUBLE_CLASS, dims_of(a), true);
            auto v = dense_data(a) ? mexhost::values(a) : std::vector<double>(mxGetNumberOfElements(a), 0.0);
            for (size_t i = 0; i < v.size(); ++i) {
                mxGetPr(b.get())[i] = v[i];
                mxGetPi(b.get())[i] = 1;
            }
            return b;
        }
        case Change::empty: return mexhost::numeric(mxGetClassID(a), {0, 0});
        case Change::reshape: {
            const size_t rows = mxGetM(a), cols = mxGetN(a), count = mxGetNumberOfElements(a);
            const size_t new_rows = m.dims[0];
            return reshaped(a, m.dims, [&](size_t k) {
                if (m.repeat) return k % count;
                return std::min(k % new_rows, rows - 1) + std::min(k / new_rows, cols - 1) * rows;
            });
        }
        case Change::value: {
            Array b = mexhost::duplicate(a);
            set_value(b.get(), m.at, m.value);
            return b;
        }
    }
    return nullptr;
}

// Numbers that name something just outside a valid range, or nothing: the
// column and row counts of the first argument and the element count of the
// changed array, each plus one, with NaN, infinities, 0, -1, 0.5 and 1e300.
struct Sizes {
    size_t rows = 0, cols = 0;  // of the first argument
};

inline Sizes sizes_of(const std::vector<const mxArray*>& args) {
    if (args.empty() || !args[0]) return {};
    return {mxGetM(args[0]), mxGetN(args[0])};
}

inline void add_mutations(const mxArray* a, std::vector<size_t> path, const Sizes& s, std::vector<Mutation>& out) {
    if (!a) return;
    const mxClassID cls = mxGetClassID(a);
    auto add = [&](Change c) -> Mutation& {
        out.emplace_back();
        out.back().path = path;
        out.back().change = c;
        return out.back();
    };
    for (mxClassID c : {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT32_CLASS, mxINT64_CLASS, mxUINT8_CLASS, mxLOGICAL_CLASS,
                        mxCHAR_CLASS, mxCELL_CLASS, mxFUNCTION_CLASS})
        if (c != cls || c == mxCELL_CLASS) add(Change::to_class).cls = c;
    add(Change::sparse);
    add(Change::complex);
    if (!dense_data(a) && !mxIsCell(a)) return;
    if (mxGetNumberOfElements(a) > 0) add(Change::empty);

    const size_t m = mxGetM(a), n = mxGetN(a), count = mxGetNumberOfElements(a);
    auto reshape = [&](std::vector<size_t> dims, bool repeat) {
        Mutation& r = add(Change::reshape);
        r.dims = std::move(dims);
        r.repeat = repeat;
    };
    if (count > 0) {
        reshape({m, n, 2}, true);  // two pages, the second a copy
        reshape({m, 1, n}, true);  // the same elements along a third dimension
    }
    reshape({m + 1, n}, false);
    reshape({m, n + 1}, false);
    if (m > 0) reshape({m - 1, n}, false);
    if (n > 0) reshape({m, n - 1}, false);

    if (mxIsCell(a)) {
        for (size_t i = 0; i < count; ++i) {
            auto item_path = path;
            item_path.push_back(i);
            add_mutations(mxGetCell(a, i), item_path, s, out);
        }
        return;
    }
    if (count == 0) return;
    // Counts plus one first: they name the element just past an end.
    std::vector<double> numbers{double(s.cols + 1), double(s.rows + 1), double(count + 1)};
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    numbers.insert(numbers.end(), {NAN, -1, 0, 0.5, 1e300, INFINITY, -INFINITY});
    std::vector<size_t> at{0, count / 2, count - 1};
    at.erase(std::unique(at.begin(), at.end()), at.end());
    for (size_t i : at)
        for (double v : numbers) {
            Mutation& mu = add(Change::value);
            mu.at = i;
            mu.value = v;
        }
}

// Every mutation of every argument of a call; the changed values first, as
// the variants likeliest to reach the kernel.
inline std::vector<Mutation> mutations(const std::vector<const mxArray*>& args) {
    std::vector<Mutation> out;
    const Sizes s = sizes_of(args);
    for (size_t i = 0; i < args.size(); ++i) add_mutations(args[i], {i}, s, out);
    std::stable_partition(out.begin(), out.end(), [](const Mutation& m) { return m.change == Change::value; });
    return out;
}

// Whether mutation m, listed for other arguments, can be made on these: the
// array it names exists, and what it changes is there.
inline bool applies(const std::vector<Array>& args, const Mutation& m) {
    if (m.path[0] >= args.size()) return false;
    const mxArray* a = args[m.path[0]].get();
    for (size_t k = 1; k < m.path.size() && a; ++k)
        a = mxIsCell(a) && m.path[k] < mxGetNumberOfElements(a) ? mxGetCell(a, m.path[k]) : nullptr;
    if (!a) return false;
    switch (m.change) {
        case Change::value: return dense_data(a) && m.at < mxGetNumberOfElements(a);
        case Change::reshape: case Change::empty: return dense_data(a) || mxIsCell(a);
        default: return true;
    }
}

// A copy of the arguments with mutation m made.
inline std::vector<Array> mutated(const std::vector<Array>& args, const Mutation& m) {
    std::vector<Array> out;
    for (const auto& a : args) out.push_back(a ? mexhost::duplicate(a.get()) : nullptr);
    if (m.path.size() == 1) {
        out[m.path[0]] = changed(out[m.path[0]].get(), m);
        return out;
    }
    mxArray* cell = out[m.path[0]].get();
    for (size_t k = 1; k + 1 < m.path.size(); ++k) cell = mxGetCell(cell, m.path[k]);
    mxSetCell(cell, m.path.back(), changed(mxGetCell(cell, m.path.back()), m).release());
    return out;
}

}  // namespace mutants
