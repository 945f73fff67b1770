/*
 * Computes squared column norms, then pair distances that read them, so column_norms must fill
 * norms before pairgap runs.
 */
#include "pairgap.h"

namespace kernels {

void column_norms(const double* x, int d, int n, double* norms) {
    for (int t = 0; t < n; ++t) {
        const double* c = gw::col(x, d, t);
        norms[t] = gw::dotp(d, c, c);
    }
}

gw::Status pairgap(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                   double* out) {
    // With m <= 0 the range is empty and gives ok.
    return pair_range(x, d, n, norms, a, b, 0, m, out);
}

}  // namespace kernels
