// Bench-only plug-in (never shipped): the memory floor of a pair workload.
// T = benchfloor(X, a, b, threaded) reads both columns of every pair, as
// pairgap does, and does nothing but add them up, with enough independent
// sums that the loads alone set the pace. With threaded true the pairs are
// shared among the plug-ins' team (gateway/team.h), dealt by progress as
// pairgappar deals them: the most the machine's memory gives that many
// threads for these reads.
// D = benchfloor(X, a, b, threaded, true) moves the bytes pairgap moves: it
// also makes a zero-filled 1 x m result, as pairgap's frame does, and writes
// each pair's sum into it (the host leaves a large result's pages to be
// touched first by the writes, which then cost as much in pairgap as here).
// Indices are whole numbers 1..n, unchecked: the benchmark makes them.
#include "arith.h"
#include "mex.h"
#include "team.h"

#include <vector>

namespace {

double read_pair(const double* x, int d, const double* a, const double* b, long j) {
    const double* u = gw::col(x, d, int(a[j]) - 1);
    const double* v = gw::col(x, d, int(b[j]) - 1);
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int r = 0;
    for (; r + 8 <= d; r += 8)
        for (int l = 0; l < 8; ++l) acc[l] += u[r + l] + v[r + l];
    for (; r < d; ++r) acc[0] += u[r] + v[r];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// Pairs [lo, hi): each one's sum into out[j], or all of them added up.
double read_pairs(const double* x, int d, const double* a, const double* b, long lo, long hi, double* out) {
    double total = 0;
    for (long j = lo; j < hi; ++j) {
        const double s = read_pair(x, d, a, b, j);
        if (out) out[j] = s;
        else total += s;
    }
    return total;
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const double* x = mxGetPr(prhs[0]);
    int d = int(mxGetM(prhs[0]));
    const double* a = mxGetPr(prhs[1]);
    const double* b = mxGetPr(prhs[2]);
    int m = int(mxGetNumberOfElements(prhs[1]));
    bool threaded = nrhs > 3 && mxGetScalar(prhs[3]) != 0;
    bool writes = nrhs > 4 && mxGetScalar(prhs[4]) != 0;
    double* out = nullptr;
    if (writes) {
        plhs[0] = mxCreateDoubleMatrix(1, m, mxREAL);
        out = mxGetPr(plhs[0]);
    }
    double total = 0;
    if (!threaded || m < 1) {
        total = read_pairs(x, d, a, b, 0, m, out);
    } else {
        // The work pairgappar states for its team: the same threads.
        const gw::Team team(m, gw::ops(double(m) * (double(d) + 16)));
        std::vector<double> totals(8 * std::size_t(team.threads));  // a cache line apart
        gw::share_blocks(team, m, [&](int lo, int hi, int slot) {
            totals[8 * std::size_t(slot)] += read_pairs(x, d, a, b, lo, hi, out);
        });
        for (std::size_t t = 0; t < totals.size(); t += 8) total += totals[t];
    }
    if (!writes) plhs[0] = mxCreateDoubleScalar(total);
}
