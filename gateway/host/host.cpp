// The in-process host: the array library, the entry, error exit, printing and
// call-back operations that plug-ins use, and the loader that tests call.
//
// An array holds its class, its dimensions (at least two), and its element
// storage in one exactly sized heap block per part (real, imaginary), so that
// a sanitizer sees any read past the end. Cells own their items.
//
// The host is stricter than a real one where a real one would let a fault
// pass unseen: mxGetPr and mxGetPi serve only arrays of class double (the
// data of another class read as doubles is misread, not out of bounds), and
// every argument is fingerprinted before and after each call, so that a
// plug-in that writes into an argument not declared writable in the plug-in
// list is caught; storage from mxMalloc and mxCalloc is tracked block by
// block, so that a block handed to an array with mxSetPr is known to be the
// array's from then on.
#include "host.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// A block from mxMalloc or mxCalloc, from its allocation until mxFree, the end
// of the call, or (once handed to an array with mxSetPr) the array's release.
struct Block {
    size_t bytes = 0;
    const mxArray* owner = nullptr;  // the array it was handed to
};

// Every live block by its start; never destroyed, so that arrays released at
// exit still find it.
std::map<const void*, Block>& blocks() {
    static auto* live = new std::map<const void*, Block>;
    return *live;
}

// The element bytes of one part of an array (real or imaginary): the host's
// own, or a block that the plug-in handed over with mxSetPr, which the array
// then owns. A copy is always the host's own.
class Storage {
public:
    Storage() = default;
    Storage(const Storage& o) : own_(o.data(), o.data() + o.size()) {}
    Storage& operator=(const Storage&) = delete;
    ~Storage() {
        if (block_) {
            blocks().erase(block_);
            std::free(block_);
        }
    }

    unsigned char* data() { return block_ ? block_ : own_.data(); }
    const unsigned char* data() const { return block_ ? block_ : own_.data(); }
    size_t size() const { return block_ ? bytes_ : own_.size(); }
    bool empty() const { return size() == 0; }
    bool adopted() const { return block_ != nullptr; }

    // Only the host's own bytes are resized; a caller checks adopted() first.
    void assign(size_t n, unsigned char v) { own_.assign(n, v); }
    void resize(size_t n, unsigned char v) { own_.resize(n, v); }

    void adopt(void* block, size_t bytes) {
        block_ = static_cast<unsigned char*>(block);
        bytes_ = bytes;
    }

private:
    std::vector<unsigned char> own_;
    unsigned char* block_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace

struct mxArray_tag {
    mxClassID cls = mxDOUBLE_CLASS;
    std::vector<mwSize> dims{0, 0};
    size_t element_size = sizeof(double);
    Storage re, im;
    std::vector<mxArray*> items;  // cell arrays
    bool complex = false;
    bool sparse = false;
};

namespace {

// Raised by the error exit; unwinds the plug-in back to the host.
struct ErrorExit {
    std::string text;
};

// Raised where a real host would abort or raise its own error.
struct HostFault {
    std::string text;
};

// What the host keeps for the call in progress.
struct CallState {
    std::set<mxArray*> created;          // arrays created by the plug-in, not yet owned elsewhere
    std::set<const mxArray*> arguments;  // the arguments and, recursively, their cell items
    std::set<void*> scratch;             // mxMalloc and mxCalloc blocks not handed to an array
    std::string printed;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<long long> queries{0};     // of the pending-interrupt query
    std::atomic<bool> queried_elsewhere{false};
};
CallState* current = nullptr;
long long interrupt_from = 0;  // the query's first "interrupted" in a call; 0: never

[[noreturn]] void fault(const std::string& text) { throw HostFault{text}; }

// What a block from mxMalloc holds until written, in calls made through
// mexhost::call: a NaN no arithmetic makes, so that a result element never
// written is told from every value a kernel can store.
constexpr uint64_t unwritten = 0x7FF5A5A5A5A5A5A5ull;

void fill_unwritten(void* p, size_t bytes) {
    auto* b = static_cast<unsigned char*>(p);
    size_t words = bytes / sizeof unwritten;
    for (size_t i = 0; i < words; ++i) std::memcpy(b + i * sizeof unwritten, &unwritten, sizeof unwritten);
    std::memset(b + words * sizeof unwritten, 0xA5, bytes - words * sizeof unwritten);
}

}  // namespace

size_t mexhost::element_size(mxClassID cls) {
    switch (cls) {
        case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
        case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
        case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
        case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: case mxCHAR_CLASS: return 1;
        default: return 0;
    }
}

const char* mexhost::class_name(mxClassID cls) {
    switch (cls) {
        case mxCELL_CLASS: return "cell";
        case mxSTRUCT_CLASS: return "struct";
        case mxLOGICAL_CLASS: return "logical";
        case mxCHAR_CLASS: return "char";
        case mxDOUBLE_CLASS: return "double";
        case mxSINGLE_CLASS: return "single";
        case mxINT8_CLASS: return "int8";
        case mxUINT8_CLASS: return "uint8";
        case mxINT16_CLASS: return "int16";
        case mxUINT16_CLASS: return "uint16";
        case mxINT32_CLASS: return "int32";
        case mxUINT32_CLASS: return "uint32";
        case mxINT64_CLASS: return "int64";
        case mxUINT64_CLASS: return "uint64";
        case mxFUNCTION_CLASS: return "function_handle";
        default: return "unknown";
    }
}

namespace {

using mexhost::class_name;
using mexhost::element_size;

size_t count_of(const mxArray* a) {
    size_t c = 1;
    for (mwSize d : a->dims) c *= d;
    return c;
}

bool has_data(const mxArray* a) { return a->element_size != 0; }

// Largest array the in-process host hands out, like a real session's memory.
constexpr double max_bytes = 4.0 * 1024 * 1024 * 1024;

mxArray* make(mxClassID cls, mwSize m, mwSize n, bool complex) {
    if (double(m) * double(n) * double(std::max<size_t>(element_size(cls), sizeof(void*))) > max_bytes)
        throw ErrorExit{"out of memory or dimension too large"};
    auto* a = new mxArray;
    a->cls = cls;
    a->dims = {m, n};
    a->element_size = element_size(cls);
    a->complex = complex;
    if (cls == mxCELL_CLASS) a->items.assign(m * n, nullptr);
    a->re.assign(count_of(a) * a->element_size, 0);
    if (complex) a->im.assign(a->re.size(), 0);
    if (current) current->created.insert(a);
    return a;
}

void* data_of(const mxArray* a, const char* op) {
    if (!a) fault(std::string(op) + " on a null array");
    if (!has_data(a)) fault(std::string(op) + " on an array of class " + class_name(a->cls));
    return a->re.empty() ? nullptr : const_cast<unsigned char*>(a->re.data());
}

// mxGetPr and mxGetPi hand out doubles: the data of another class read
// through them are misread without any access out of bounds.
void require_double(const mxArray* a, const char* op) {
    if (a && a->cls != mxDOUBLE_CLASS) fault(std::string(op) + " on an array of class " + class_name(a->cls));
}

// Arguments belong to the caller: resizing, replacing an item of or
// destroying one would change or free the caller's array.
void require_own(const mxArray* a, const char* op) {
    if (current && current->arguments.count(a)) fault(std::string(op) + " on an argument of the call");
}

std::string folder = [] {
    const char* p = std::getenv("MEXHOST_PATH");
#ifndef MEXHOST_DEFAULT_PATH
#define MEXHOST_DEFAULT_PATH "."
#endif
    return std::string(p ? p : MEXHOST_DEFAULT_PATH);
}();

std::map<std::string, void*> loaded;

using Entry = void (*)(int, mxArray**, int, const mxArray**);

Entry entry_of(const std::string& name) {
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        std::string path = folder + "/" + name + ".mexa64";
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) throw std::runtime_error("cannot load " + path + ": " + dlerror());
        it = loaded.emplace(name, h).first;
    }
    auto f = reinterpret_cast<Entry>(dlsym(it->second, "mexFunction"));
    if (!f) throw std::runtime_error(name + " exports no mexFunction");
    return f;
}

void destroy(mxArray* a) {
    if (!a) return;
    for (mxArray* item : a->items) destroy(item);
    delete a;
}

// Two hashes of an array: `shape` of what no plug-in may change in any
// argument (class, dimensions, flags, storage sizes, which items of a cell are
// missing), `data` of its element bytes, real and imaginary; a cell's items
// are taken in order into both.
struct Fingerprint {
    uint64_t shape = 0, data = 0;
};

// Takes `count` bytes into hash h, a word at a time. Each step is a bijection
// of h for a given word, so two byte strings of one length that differ in a
// single word always hash apart.
uint64_t mix(uint64_t h, const void* bytes, size_t count) {
    auto step = [](uint64_t h, uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    };
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (; count >= 8; p += 8, count -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = step(h, w);
    }
    uint64_t w = 0;
    if (count) std::memcpy(&w, p, count);
    return step(h, w ^ (uint64_t(count) << 56));
}

void fingerprint(const mxArray* a, Fingerprint& f) {
    if (!a) {
        f.shape = mix(f.shape, "missing", 7);
        return;
    }
    const uint64_t flags = uint64_t(a->complex) | uint64_t(a->sparse) << 1;
    const uint64_t head[] = {uint64_t(a->cls), flags, a->dims.size(), a->re.size(), a->im.size(), a->items.size()};
    f.shape = mix(f.shape, head, sizeof head);
    f.shape = mix(f.shape, a->dims.data(), a->dims.size() * sizeof(mwSize));
    f.data = mix(f.data, a->re.data(), a->re.size());
    f.data = mix(f.data, a->im.data(), a->im.size());
    for (const mxArray* item : a->items) fingerprint(item, f);
}

// a and, recursively, its items.
void collect(const mxArray* a, std::set<const mxArray*>& into) {
    if (!a) return;
    into.insert(a);
    for (const mxArray* item : a->items) collect(item, into);
}

}  // namespace

// ---- the array library -------------------------------------------------

extern "C" {

double* mxGetPr(const mxArray* a) {
    require_double(a, "mxGetPr");
    return static_cast<double*>(data_of(a, "mxGetPr"));
}
double* mxGetPi(const mxArray* a) {
    require_double(a, "mxGetPi");
    data_of(a, "mxGetPi");
    return a->im.empty() ? nullptr : reinterpret_cast<double*>(const_cast<unsigned char*>(a->im.data()));
}
void* mxGetData(const mxArray* a) { return data_of(a, "mxGetData"); }
size_t mxGetM(const mxArray* a) { return a->dims[0]; }
size_t mxGetN(const mxArray* a) {
    size_t n = 1;
    for (size_t i = 1; i < a->dims.size(); ++i) n *= a->dims[i];
    return n;
}
size_t mxGetNumberOfElements(const mxArray* a) { return count_of(a); }
mwSize mxGetNumberOfDimensions(const mxArray* a) { return a->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* a) { return a->dims.data(); }

}  // extern "C"

namespace {

// mxSetM and mxSetN: the new size of dimension k (0 or 1) of a, now 2-D.
// Shrinking keeps the data in place; growing zero-fills the new part of the
// host's own storage, and must stay inside storage handed over with mxSetPr,
// which a real host would read past.
void set_size(mxArray* a, int k, mwSize v, const char* op) {
    require_own(a, op);
    if (k == 0 && a->dims.size() > 2) a->dims = {a->dims[0], mxGetN(a)};
    a->dims.resize(2);
    a->dims[k] = v;
    size_t bytes = count_of(a) * a->element_size;
    if (a->re.adopted()) {
        if (bytes > a->re.size()) fault(std::string(op) + " past the end of the storage handed over with mxSetPr");
        return;
    }
    if (bytes > a->re.size()) a->re.resize(bytes, 0);
    if (a->complex && bytes > a->im.size()) a->im.resize(bytes, 0);
    if (a->cls == mxCELL_CLASS && count_of(a) > a->items.size()) a->items.resize(count_of(a), nullptr);
}

}  // namespace

extern "C" {

void mxSetM(mxArray* a, mwSize m) { set_size(a, 0, m, "mxSetM"); }
void mxSetN(mxArray* a, mwSize n) { set_size(a, 1, n, "mxSetN"); }

// The array takes over a block from mxMalloc or mxCalloc as its real part.
// A real host trusts the pointer; this one refuses what would corrupt its
// heap or lose storage: a pointer that starts no live block (never
// allocated, freed, or inside a block), a block already handed to an array,
// an argument, an array of another class than double, and an array that
// holds storage of its own (lost when replaced: make the array empty first).
void mxSetPr(mxArray* a, double* p) {
    require_own(a, "mxSetPr");
    require_double(a, "mxSetPr");
    auto it = blocks().find(p);
    if (it == blocks().end())
        fault("mxSetPr with storage that no live mxMalloc or mxCalloc block starts at (never allocated, or freed)");
    if (it->second.owner) fault("mxSetPr with storage already handed to another array");
    if (a->re.adopted() || !a->re.empty() || a->complex || a->sparse)
        fault("mxSetPr on an array that holds storage of its own, which would be lost");
    if (count_of(a) * a->element_size > it->second.bytes) fault("mxSetPr with storage smaller than the array");
    it->second.owner = a;
    a->re.adopt(p, it->second.bytes);
    if (current) current->scratch.erase(p);
}


double mxGetScalar(const mxArray* a) {
    if (!has_data(a)) fault(std::string("mxGetScalar on an array of class ") + class_name(a->cls));
    if (count_of(a) == 0) fault("mxGetScalar on an empty array");
    const unsigned char* p = a->re.data();
    switch (a->cls) {
        case mxDOUBLE_CLASS: return *reinterpret_cast<const double*>(p);
        case mxSINGLE_CLASS: return *reinterpret_cast<const float*>(p);
        case mxINT8_CLASS: return *reinterpret_cast<const int8_t*>(p);
        case mxUINT8_CLASS: case mxLOGICAL_CLASS: return *p;
        case mxCHAR_CLASS: return *reinterpret_cast<const char*>(p);
        case mxINT16_CLASS: return *reinterpret_cast<const int16_t*>(p);
        case mxUINT16_CLASS: return *reinterpret_cast<const uint16_t*>(p);
        case mxINT32_CLASS: return *reinterpret_cast<const int32_t*>(p);
        case mxUINT32_CLASS: return *reinterpret_cast<const uint32_t*>(p);
        case mxINT64_CLASS: return double(*reinterpret_cast<const int64_t*>(p));
        case mxUINT64_CLASS: return double(*reinterpret_cast<const uint64_t*>(p));
        default: fault("mxGetScalar on an unreadable array");
    }
}

mxArray* mxGetCell(const mxArray* a, mwIndex i) {
    if (a->cls != mxCELL_CLASS) fault(std::string("mxGetCell on an array of class ") + class_name(a->cls));
    if (i >= a->items.size()) fault("mxGetCell past the end of the cell array");
    return a->items[i];
}

void mxSetCell(mxArray* a, mwIndex i, mxArray* value) {
    if (a->cls != mxCELL_CLASS) fault("mxSetCell on an array that is not a cell array");
    if (i >= a->items.size()) fault("mxSetCell past the end of the cell array");
    require_own(a, "mxSetCell");
    destroy(a->items[i]);
    a->items[i] = value;
    if (current) current->created.erase(value);
}

mxClassID mxGetClassID(const mxArray* a) { return a->cls; }
const char* mxGetClassName(const mxArray* a) { return class_name(a->cls); }
bool mxIsClass(const mxArray* a, const char* name) { return std::strcmp(class_name(a->cls), name) == 0; }
bool mxIsDouble(const mxArray* a) { return a->cls == mxDOUBLE_CLASS; }
bool mxIsInt16(const mxArray* a) { return a->cls == mxINT16_CLASS; }
bool mxIsInt32(const mxArray* a) { return a->cls == mxINT32_CLASS; }
bool mxIsCell(const mxArray* a) { return a->cls == mxCELL_CLASS; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsComplex(const mxArray* a) { return a->complex; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
    return make(mxDOUBLE_CLASS, m, n, c == mxCOMPLEX);
}
mxArray* mxCreateDoubleScalar(double value) {
    mxArray* a = make(mxDOUBLE_CLASS, 1, 1, false);
    std::memcpy(a->re.data(), &value, sizeof value);
    return a;
}
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
    return make(cls, m, n, c == mxCOMPLEX);
}
mxArray* mxCreateString(const char* s) {
    size_t len = std::strlen(s);
    mxArray* a = make(mxCHAR_CLASS, len ? 1 : 0, len, false);
    std::memcpy(a->re.data(), s, len);
    return a;
}
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c) {
    mxArray* a = make(mxDOUBLE_CLASS, m, n, c == mxCOMPLEX);
    // Only the nonzero values are stored: a plug-in that reads the array as
    // dense runs off the end of this block.
    a->sparse = true;
    a->re.assign(nzmax * sizeof(double), 0);
    if (a->complex) a->im.assign(a->re.size(), 0);
    return a;
}

void mxDestroyArray(mxArray* a) {
    require_own(a, "mxDestroyArray");
    if (current) current->created.erase(a);
    destroy(a);
}

}  // extern "C"

namespace {

// A new block of `bytes`, zero-filled or not; exactly sized, so that a
// sanitizer sees a read past its end.
void* allocate(size_t bytes, bool zero) {
    if (double(bytes) > max_bytes) throw ErrorExit{"out of memory or dimension too large"};
    void* p = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!p) throw ErrorExit{"Out of memory: the host could not supply scratch storage."};
    blocks()[p] = Block{bytes};
    if (current) {
        current->scratch.insert(p);
        if (!zero) fill_unwritten(p, bytes);
    }
    return p;
}

void release(void* p) {
    blocks().erase(p);
    std::free(p);
}

}  // namespace

extern "C" {

void* mxCalloc(size_t count, size_t size) {
    if (double(count) * double(size) > max_bytes) throw ErrorExit{"out of memory or dimension too large"};
    return allocate(count * size, true);
}

void* mxMalloc(size_t bytes) { return allocate(bytes, false); }

// Storage handed to an array belongs to it: freeing it would leave the
// array (a result, perhaps) pointing at freed memory.
void mxFree(void* p) {
    if (!p) return;
    auto it = blocks().find(p);
    if (it == blocks().end())
        fault("mxFree of storage that no live mxMalloc or mxCalloc block starts at (never allocated, or freed)");
    if (it->second.owner) fault("mxFree of storage handed to an array with mxSetPr");
    if (current) current->scratch.erase(p);
    release(p);
}


// ---- the module library --------------------------------------------------

void mexErrMsgTxt(const char* text) { throw ErrorExit{text}; }

// MATLAB's pending-interrupt query, which plug-ins find at run time.
bool utIsInterruptPending(void) {
    if (!current) return false;
    if (std::this_thread::get_id() != current->caller) {
        current->queried_elsewhere.store(true);
        return false;
    }
    const long long n = current->queries.fetch_add(1) + 1;
    return interrupt_from > 0 && n >= interrupt_from;
}


int mexPrintf(const char* format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    int len = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (current) current->printed += buf;
    return len;
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray**, const char* name) {
    if (std::strcmp(name, "inf") != 0 || nrhs != 0 || nlhs != 1)
        fault(std::string("mexCallMATLAB: the in-process host knows only inf(), not ") + name);
    plhs[0] = mxCreateDoubleScalar(INFINITY);
    return 0;
}

}  // extern "C"

// ---- what tests call -------------------------------------------------------

namespace mexhost {

namespace {
template <class T>
Array filled(mxClassID cls, size_t m, size_t n, const std::vector<T>& values) {
    if (values.size() > m * n) throw std::invalid_argument("more values than elements");
    Array a(make(cls, m, n, false));
    if (!values.empty()) std::memcpy(a->re.data(), values.data(), values.size() * sizeof(T));
    return a;
}
}  // namespace

Array doubles(size_t m, size_t n, const std::vector<double>& values) {
    return filled(mxDOUBLE_CLASS, m, n, values);
}
Array row(const std::vector<double>& values) { return doubles(1, values.size(), values); }
Array column(const std::vector<double>& values) { return doubles(values.size(), 1, values); }
Array scalar(double value) { return doubles(1, 1, {value}); }

Array complex_doubles(size_t m, size_t n, const std::vector<double>& re, const std::vector<double>& im) {
    Array a = doubles(m, n, re);
    a->complex = true;
    a->im.assign(a->re.size(), 0);
    if (im.size() > m * n) throw std::invalid_argument("more values than elements");
    if (!im.empty()) std::memcpy(a->im.data(), im.data(), im.size() * sizeof(double));
    return a;
}

Array numeric(mxClassID cls, size_t m, size_t n) { return Array(make(cls, m, n, false)); }
Array numeric(mxClassID cls, const std::vector<size_t>& dims, bool complex) {
    if (dims.size() < 2 || cls == mxFUNCTION_CLASS) throw std::invalid_argument("numeric: no such array");
    size_t count = 1;
    for (size_t d : dims) count *= d;
    Array a(make(cls, count, 1, complex));
    a->dims = dims;
    return a;
}
Array singles(size_t m, size_t n, const std::vector<float>& v) { return filled(mxSINGLE_CLASS, m, n, v); }
Array int16s(size_t m, size_t n, const std::vector<int16_t>& v) { return filled(mxINT16_CLASS, m, n, v); }
Array int32s(size_t m, size_t n, const std::vector<int32_t>& v) { return filled(mxINT32_CLASS, m, n, v); }
Array int64s(size_t m, size_t n, const std::vector<int64_t>& v) { return filled(mxINT64_CLASS, m, n, v); }
Array uint8s(size_t m, size_t n, const std::vector<uint8_t>& v) { return filled(mxUINT8_CLASS, m, n, v); }
Array logicals(size_t m, size_t n, const std::vector<bool>& v) {
    std::vector<uint8_t> bytes(v.begin(), v.end());
    return filled(mxLOGICAL_CLASS, m, n, bytes);
}
Array text(const std::string& s) { return Array(mxCreateString(s.c_str())); }

Array cells(size_t m, size_t n, std::vector<Array> items) {
    if (items.size() > m * n) throw std::invalid_argument("more items than cells");
    Array a(make(mxCELL_CLASS, m, n, false));
    for (size_t i = 0; i < items.size(); ++i) a->items[i] = items[i].release();
    return a;
}

Array sparse(size_t m, size_t n) { return Array(mxCreateSparse(m, n, 1, mxREAL)); }

Array function_handle() { return Array(make(mxFUNCTION_CLASS, 1, 1, false)); }

Array duplicate(const mxArray* a) {
    Array c(new mxArray(*a));
    for (mxArray*& item : c->items)
        if (item) item = duplicate(item).release();
    return c;
}

std::vector<double> values(const mxArray* a) {
    std::vector<double> out(count_of(a));
    auto read = [&](auto type) {
        for (size_t i = 0; i < out.size(); ++i) {
            decltype(type) v;
            std::memcpy(&v, a->re.data() + i * sizeof v, sizeof v);
            out[i] = double(v);
        }
    };
    switch (a->cls) {
        case mxDOUBLE_CLASS: read(double()); break;
        case mxSINGLE_CLASS: read(float()); break;
        case mxINT8_CLASS: read(int8_t()); break;
        case mxUINT8_CLASS: case mxLOGICAL_CLASS: read(uint8_t()); break;
        case mxCHAR_CLASS: read(char()); break;
        case mxINT16_CLASS: read(int16_t()); break;
        case mxUINT16_CLASS: read(uint16_t()); break;
        case mxINT32_CLASS: read(int32_t()); break;
        case mxUINT32_CLASS: read(uint32_t()); break;
        case mxINT64_CLASS: read(int64_t()); break;
        case mxUINT64_CLASS: read(uint64_t()); break;
        default: throw std::invalid_argument("values: unsupported class");
    }
    return out;
}

void set_path(const std::string& f) { folder = f; }

namespace {

// Reads the plug-in list: a line per plug-in, its name first; words of the
// form key=value declare something about it (writes=3,4: it writes into its
// arguments 3 and 4), other words are for the builders. An unknown key or a
// malformed number list is an error, so that a typo cannot silently drop a
// declaration.
std::vector<Listed> read_list() {
#ifndef MEXHOST_DEFAULT_LIST
#define MEXHOST_DEFAULT_LIST "plugins/list.txt"
#endif
    const char* env = std::getenv("MEXHOST_LIST");
    std::string path = env ? env : MEXHOST_DEFAULT_LIST;
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot read the plug-in list " + path);
    std::vector<Listed> list;
    for (std::string line; std::getline(f, line);) {
        std::istringstream words(line);
        Listed p;
        if (!(words >> p.name) || p.name[0] == '#') continue;
        for (std::string w; words >> w;) {
            size_t eq = w.find('=');
            if (eq == std::string::npos) continue;
            if (w.compare(0, eq, "writes") != 0)
                throw std::runtime_error(path + ": unknown declaration " + w + " of " + p.name);
            std::istringstream numbers(w.substr(eq + 1));
            for (std::string k; std::getline(numbers, k, ',');) {
                size_t used = 0;
                int v = 0;
                try {
                    v = std::stoi(k, &used);
                } catch (const std::exception&) {
                }
                if (used != k.size() || v < 1)
                    throw std::runtime_error(path + ": " + w + " of " + p.name + " names no argument number");
                p.writes.insert(v);
            }
        }
        list.push_back(std::move(p));
    }
    return list;
}

}  // namespace

const std::vector<Listed>& listed() {
    static const std::vector<Listed> list = read_list();
    return list;
}

void seed(unsigned s) { std::srand(s); }

void interrupt_after(long long after) { interrupt_from = after; }

void unload(const std::string& name) {
    auto it = loaded.find(name);
    if (it == loaded.end()) return;
    dlclose(it->second);
    loaded.erase(it);
}

Outcome call(const std::string& name, int nlhs, const std::vector<const mxArray*>& args) {
    Entry entry = entry_of(name);
    std::set<int> writes;
    for (const Listed& p : listed())
        if (p.name == name) writes = p.writes;
    // Arguments in a declared position may change their data; so may the
    // same array passed again elsewhere, which is the caller's choice.
    std::set<const mxArray*> writable;
    for (int k : writes)
        if (size_t(k) <= args.size()) collect(args[k - 1], writable);
    std::vector<Fingerprint> before(args.size());
    CallState state;
    for (size_t i = 0; i < args.size(); ++i) {
        fingerprint(args[i], before[i]);
        collect(args[i], state.arguments);
    }
    current = &state;
    // Exactly as many slots as provided, so a write past them is seen.
    auto slots = std::make_unique<mxArray*[]>(std::max(nlhs, 1));
    for (int i = 0; i < std::max(nlhs, 1); ++i) slots[i] = nullptr;
    Outcome out;
    try {
        entry(nlhs, slots.get(), int(args.size()), const_cast<const mxArray**>(args.data()));
    } catch (const ErrorExit& e) {
        out.failed = true;
        out.error = e.text;
    } catch (const HostFault& e) {
        out.fault = e.text;
    }
    current = nullptr;
    for (void* p : state.scratch) release(p);
    out.printed = state.printed;
    out.interrupt_queries = state.queries.load();
    if (out.fault.empty() && state.queried_elsewhere.load())
        out.fault = "utIsInterruptPending asked from a thread other than the calling thread";
    for (size_t i = 0; i < args.size() && out.fault.empty(); ++i) {
        Fingerprint after;
        fingerprint(args[i], after);
        if (after.shape != before[i].shape)
            out.fault = "argument " + std::to_string(i + 1) + " changed its class, size or storage in the call";
        else if (after.data != before[i].data && !writable.count(args[i]))
            out.fault = "argument " + std::to_string(i + 1) + " changed its values in the call";
    }
    // A result made from mxMalloc storage is read by the caller in full: an
    // element the plug-in never wrote would be whatever the heap held.
    for (int i = 0; i < std::max(nlhs, 1) && !out.failed && out.fault.empty(); ++i) {
        const mxArray* a = slots[i];
        if (!a || !state.created.count(slots[i]) || !a->re.adopted() || a->element_size != sizeof unwritten) continue;
        for (size_t e = 0, n = count_of(a); e < n; ++e)
            if (std::memcmp(a->re.data() + e * sizeof unwritten, &unwritten, sizeof unwritten) == 0) {
                out.fault = "result " + std::to_string(i + 1) + ": element " + std::to_string(e + 1) +
                            " was never written (mxMalloc storage handed over with mxSetPr)";
                break;
            }
    }
    bool returned = !out.failed && out.fault.empty();
    for (int i = 0; i < std::max(nlhs, 1); ++i) {
        mxArray* a = slots[i];
        if (returned && a && state.created.erase(a)) out.results.emplace_back(a);
        else out.results.emplace_back(nullptr);
    }
    // What the plug-in created and did not hand back is the host's to reclaim.
    for (mxArray* a : state.created) destroy(a);
    return out;
}

std::vector<std::string> exported_symbols(const std::string& name) {
    std::ifstream f(folder + "/" + name + ".mexa64", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(Elf64_Ehdr)) throw std::runtime_error("not an ELF file: " + name);
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
    std::vector<std::string> names;
    for (int s = 0; s < eh->e_shnum; ++s) {
        if (sh[s].sh_type != SHT_DYNSYM) continue;
        const char* strtab = bytes.data() + sh[sh[s].sh_link].sh_offset;
        auto* sym = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sh[s].sh_offset);
        size_t count = sh[s].sh_size / sizeof(Elf64_Sym);
        for (size_t i = 1; i < count; ++i)
            if (sym[i].st_shndx != SHN_UNDEF) names.emplace_back(strtab + sym[i].st_name);
    }
    return names;
}

}  // namespace mexhost
