// The threaded twin of pairgap, in a file of its own so that only the
// threaded plug-in is compiled with and linked to OpenMP.
#include "pairgap.h"
#include "threads.h"

#include <cstdint>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace kernels {

gw::Status pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                      double* out) {
    bool bad = false;
    [[maybe_unused]] const int team = gw::team_size(m);  // read by the pragma alone
#ifdef _OPENMP
#pragma omp parallel num_threads(team) reduction(|| : bad)
    {
        // One contiguous block per thread, of nearly equal sizes, in thread order.
        const int t = omp_get_thread_num(), threads = omp_get_num_threads();
        const int j0 = int(std::int64_t(m) * t / threads), j1 = int(std::int64_t(m) * (t + 1) / threads);
        if (pair_range(x, d, n, norms, a, b, j0, j1, out) != gw::Status::ok) bad = true;
    }
#else
    bad = pair_range(x, d, n, norms, a, b, 0, m, out) != gw::Status::ok;
#endif
    return bad ? gw::Status::bad_index : gw::Status::ok;
}

}  // namespace kernels
