// Bench-only plug-in (never shipped): the memory floor of a pair workload.
// T = benchfloor(X, a, b) reads both columns of every pair, as pairgap does, and
// does nothing but add them up, with enough independent sums that the loads
// alone set the pace. Indices are whole numbers 1..n, unchecked: the
// benchmark makes them.
#include "arith.h"
#include "mex.h"

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    const double* x = mxGetPr(prhs[0]);
    int d = int(mxGetM(prhs[0]));
    const double* a = mxGetPr(prhs[1]);
    const double* b = mxGetPr(prhs[2]);
    size_t m = mxGetNumberOfElements(prhs[1]);
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t j = 0; j < m; ++j) {
        const double* u = gw::col(x, d, int(a[j]) - 1);
        const double* v = gw::col(x, d, int(b[j]) - 1);
        int r = 0;
        for (; r + 8 <= d; r += 8)
            for (int l = 0; l < 8; ++l) acc[l] += u[r + l] + v[r + l];
        for (; r < d; ++r) acc[0] += u[r] + v[r];
    }
    plhs[0] = mxCreateDoubleScalar(((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7])));
}
