/*
 * Computes squared column norms, then pair distances that read them, so column_norms must first
 * run on the same x.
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
                   double* out, gw::Interrupt& interrupt) {
    gw::Watch watch(interrupt, true);
    bool bad = false;
    gw::watched(watch, 0, m, pair_cost(d), [&](int j0, int j1) {
        // Each piece overwrites bad; returning false on failure keeps a later good piece from
        // erasing it.
        bad = pair_range(x, d, n, norms, a, b, j0, j1, out) != gw::Status::ok;
        return !bad;
    });
    // A bad index outranks an interrupt raised meanwhile.
    return bad ? gw::Status::bad_index : interrupt.stopped() ? gw::Status::interrupted : gw::Status::ok;
}

}  // namespace kernels
