// The one rule for the size of a threaded kernel's team: the OpenMP
// runtime's default (OMP_NUM_THREADS), but never more threads than the loop
// has outer iterations (pairs, columns), since a thread without an iteration
// costs its stack and whatever storage is made for it and does nothing.
// A kernel passes the size to `num_threads` and makes per-thread storage for
// that many threads, indexed by thread_number(): the runtime may give fewer
// threads, never more. No host types: kernels include it.
#pragma once

#ifdef _OPENMP
#include <omp.h>
#endif

namespace gw {

// Threads for a loop of `iterations` outer iterations: the runtime's default
// team size, at most `iterations`, at least 1.
inline int team_size(long long iterations) {
    int most = 1;
#ifdef _OPENMP
    most = omp_get_max_threads();
#endif
    if (iterations < most) return iterations > 1 ? int(iterations) : 1;
    return most;
}

// This thread's number in its team: 0 .. team size - 1 (0 outside a team).
inline int thread_number() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

}  // namespace gw
