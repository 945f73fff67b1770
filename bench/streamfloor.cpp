// Bench-only plug-in (never shipped): the memory floor of a pass that reads
// every column of a matrix once, in order, as lowestset reads X.
// T = streamfloor(X, threaded) adds up every element, with enough independent
// sums that the loads alone set the pace. With threaded true the columns are
// shared among the plug-ins' team (gateway/team.h) in static contiguous
// blocks, never more threads than columns, as lowestsetpar shares them: the most the machine's
// memory gives that many threads for these reads.
#include "arith.h"
#include "mex.h"
#include "team.h"

#include <vector>

namespace {

double read_columns(const double* x, int d, int t0, int t1) {
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int t = t0; t < t1; ++t) {
        const double* c = gw::col(x, d, t);
        int r = 0;
        for (; r + 8 <= d; r += 8)
            for (int l = 0; l < 8; ++l) acc[l] += c[r + l];
        for (; r < d; ++r) acc[0] += c[r];
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const double* x = mxGetPr(prhs[0]);
    int d = int(mxGetM(prhs[0])), n = int(mxGetN(prhs[0]));
    bool threaded = nrhs > 1 && mxGetScalar(prhs[1]) != 0;
    double total = 0;
    if (!threaded || n < 1) {
        total = read_columns(x, d, 0, n);
    } else {
        const gw::Team team(n, (long long)n * d);
        std::vector<double> totals(8 * std::size_t(team.threads));  // a cache line apart
        gw::share(team, n, [&](int t, int slot) { totals[8 * std::size_t(slot)] += read_columns(x, d, t, t + 1); });
        for (std::size_t t = 0; t < totals.size(); t += 8) total += totals[t];
    }
    plhs[0] = mxCreateDoubleScalar(total);
}
