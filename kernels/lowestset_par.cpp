// The threaded twin of lowestset, in a file of its own so that only the
// threaded plug-in is compiled with and linked to OpenMP.
#include "lowestset.h"
#include "threads.h"

namespace kernels {

void lowestsetpar(const double* x, int r, int n, int k, double fill, double* v, double* rows) {
    if (k <= 0) return;
    [[maybe_unused]] const int team = gw::team_size(n);  // read by the pragma alone
#ifdef _OPENMP
#pragma omp parallel for schedule(static) num_threads(team)
#endif
    for (int t = 0; t < n; ++t) lowest_columns(x, r, k, fill, v, rows, t, t + 1);
}

}  // namespace kernels
