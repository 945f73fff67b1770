#include "pairloss.h"

#include "arith.h"

namespace objectives {

// One add chain: its latency per term is the floor. No term depends on the
// sum, so the processor forms the next terms while the adds wait on one
// another; a loop that writes the terms to a buffer first and adds them
// after measured slower (bench/weightedpairsum_bench.m has the floor).
gw::Status weightedpairsum(const double* a, int d, int na, const double* b, int nb, const double* w, const double* v,
                           double scale, double& loss, gw::Interrupt& interrupt) {
    gw::Watch watch(interrupt, true);
    double sum = 0.0;
    for (int i = 0; i < na; ++i) {
        if (watch.done((long long)nb * (d + 1))) return gw::Status::interrupted;
        const double* ai = gw::col(a, d, i);
        const double vi = v[i];
        for (int j = 0; j < nb; ++j) {
            const double* bj = gw::col(b, d, j);
            const double wji = gw::col(w, nb, i)[j];
            for (int k = 0; k < d; ++k) sum += (gw::square(ai[k] - bj[k]) * vi) * wji;
        }
    }
    loss = sum * scale;
    return gw::Status::ok;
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
