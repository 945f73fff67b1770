// Plug-in calls that run out of memory on purpose: the call is made in a
// child process (a death test, started afresh rather than forked from a
// process with threads) whose address space is capped a little above what
// it uses at that moment, so that working storage larger than the headroom
// cannot be had. The child's exit code tells how the call ended. Not under
// AddressSanitizer, which reserves far more address space than a cap leaves.
#pragma once

#include "support.h"

#include <sys/resource.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

namespace memory_cap {

// How a capped call ended: the child's exit code.
enum Ending {
    refused = 0,        // the error exit with the expected message, no result, nothing kept
    returned = 1,       // the call returned normally
    other_message = 2,  // the error exit with another message
    host_misused = 3,   // the plug-in misused the host
    result_left = 4,    // a result came back from a failed call
    storage_kept = 5,   // the allocator holds more after the call than before it
    threw = 6,          // an allocation failure escaped the call
};

// The address space of this process now, in bytes.
inline size_t address_space() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;  // given in kB
    return 0;
}

// Bytes the C allocator has handed out and not had back.
inline size_t allocated() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#else
    return 0;  // not known here: no storage counts as kept
#endif
}

// Calls plug-in `name` with the address space capped `headroom` bytes above
// its size now, and says how the call ended. The plug-in is loaded first
// (by a call with no argument), so that the cap leaves the headroom to the
// call itself, and every block of 128 KiB or more is made a mapping of its
// own: the allocator could otherwise hand out such a block from space it
// already holds, beyond the cap's reach. A leak would leave the allocator
// holding more afterwards; 64 KiB of slack covers its own bookkeeping.
inline Ending capped_call(const std::string& name, int nlhs, const std::vector<const mxArray*>& args,
                          const std::string& text, size_t headroom) {
    mexhost::call(name, 1, std::vector<const mxArray*>{});
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
    size_t before = allocated();
    rlimit cap;
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = address_space() + headroom;
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::fprintf(stderr, "the address space could not be capped\n");

    Ending ending = refused;
    try {
        mexhost::Outcome o = mexhost::call(name, nlhs, args);
        if (!o.fault.empty()) ending = host_misused;
        else if (!o.failed) ending = returned;
        else if (o.error != text) ending = other_message;
        for (const auto& r : o.results)
            if (r && ending == refused) ending = result_left;
        if (ending != refused) std::fprintf(stderr, "ending %d: %s%s\n", int(ending), o.error.c_str(), o.fault.c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "std::bad_alloc escaped the call\n");
        return threw;
    }
    size_t after = allocated();
    if (ending == refused && after > before + (64 << 10)) {
        std::fprintf(stderr, "%zu bytes kept after the call\n", after - before);
        ending = storage_kept;
    }
    return ending;
}

// Expects the call to end through the error exit with `text` when only
// `headroom` bytes of address space are left to it, returning no result
// and keeping no storage.
inline void expect_refused_when_capped(const std::string& name, int nlhs, const std::vector<const mxArray*>& args,
                                       const std::string& text, size_t headroom) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(capped_call(name, nlhs, args, text, headroom)), ::testing::ExitedWithCode(refused), "")
        << name << " with " << (headroom >> 20) << " MiB left";
}

}  // namespace memory_cap
