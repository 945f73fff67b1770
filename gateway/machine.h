// How much memory the machine has: the bound on what one call may ask for.
// Storage the system promises is not storage it has: on Linux a request far
// beyond the free memory is granted and its pages are found only as they are
// first written, and when they run out the kernel's out-of-memory killer ends
// the process, host and all, with no message. So a call whose results alone
// would be larger than the machine's physical memory is refused before any of
// them is made. No host types: plain operating-system queries.
#pragma once

#include <limits>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace gw {

// The machine's physical memory in bytes, read at every call; infinity where
// the platform does not say.
inline double physical_memory() {
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) return double(status.ullTotalPhys);
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) return double(pages) * double(page);
#endif
    return std::numeric_limits<double>::infinity();
}

// Whether `doubles` doubles, counted in doubles so that no product of sizes
// overflows, fit in the machine's physical memory.
inline bool fits_machine(double doubles) { return doubles * double(sizeof(double)) <= physical_memory(); }

// Sizes as messages give them.
inline double gigabytes(double bytes) { return bytes / 1e9; }

}  // namespace gw
