// The threaded twin of lowestset, in a file of its own so that only the
// threaded plug-in is compiled with and linked to OpenMP.
#include "lowestset.h"

#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>

namespace kernels {

#ifdef _OPENMP
namespace {
// The runtime's default team, but never more threads than columns (n >= 1).
inline int team_size(int n) { return std::min(omp_get_max_threads(), n); }
}  // namespace
#endif

void lowestsetpar(const double* x, int r, int n, int k, double fill, double* v, double* rows) {
    if (n <= 0 || k <= 0) return;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) num_threads(team_size(n))
#endif
    for (int t = 0; t < n; ++t) lowest_columns(x, r, k, fill, v, rows, t, t + 1);
}

}  // namespace kernels
