#include "pairloss.h"

#include "arith.h"

namespace objectives {

// One add chain: its latency per term is the floor. The terms of a pair of
// columns do not depend on the sum, so they are formed a batch ahead (the
// loop over a batch vectorises) and the chain only reads them.
double weightedpairsum(const double* a, int d, int na, const double* b, int nb, const double* w, const double* v,
                       double scale) {
    constexpr int batch = 512;
    double terms[batch];
    double sum = 0.0;
    for (int i = 0; i < na; ++i) {
        const double* __restrict ai = gw::col(a, d, i);
        const double vi = v[i];
        for (int j = 0; j < nb; ++j) {
            const double* __restrict bj = gw::col(b, d, j);
            const double wji = gw::col(w, nb, i)[j];
            for (int k0 = 0; k0 < d; k0 += batch) {
                const int kn = d - k0 < batch ? d - k0 : batch;
                for (int k = 0; k < kn; ++k) terms[k] = (gw::square(ai[k0 + k] - bj[k0 + k]) * vi) * wji;
                for (int k = 0; k < kn; ++k) sum += terms[k];
            }
        }
    }
    return sum * scale;
}

void historystore(const double* first, const double* second, double* first_history, double* second_history, int r,
                  int column) {
    double* h1 = gw::col(first_history, r, column);
    double* h2 = gw::col(second_history, r, column);
    for (int i = 0; i < r; ++i) {
        h2[i] = second[i];
        h1[i] = first[i];
    }
}

}  // namespace objectives
