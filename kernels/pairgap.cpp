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
    for (int j = 0; j < m; ++j)
        if (!pair_distance(x, d, n, norms, a[j], b[j], out[j])) return gw::Status::bad_index;
    return gw::Status::ok;
}

}  // namespace kernels
