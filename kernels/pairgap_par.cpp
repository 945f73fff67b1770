// The threaded twin of pairgap, in a file of its own so that only the
// threaded plug-in is compiled with and linked to OpenMP.
#include "pairgap.h"

namespace kernels {

long pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                double* out) {
    long bad = 0;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) reduction(+ : bad)
#endif
    for (int j = 0; j < m; ++j) bad += !pair_distance(x, d, n, norms, a[j], b[j], out[j]);
    return bad;
}

}  // namespace kernels
