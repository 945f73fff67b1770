// Bench-only plug-in (never shipped): s = addchain(t, count) adds count
// terms in one chain, s = s + t(k), k cycling through the elements of t
// (a few, so that they stay in the nearest cache). Nothing else is done:
// its time is the add latency per term, the floor of any sum that keeps one
// fixed order, such as weightedpairsum's.
#include "mex.h"

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    const double* t = mxGetPr(prhs[0]);
    const long size = long(mxGetNumberOfElements(prhs[0])), count = long(mxGetScalar(prhs[1]));
    double s = 0.0;
    for (long i = 0, k = 0; i < count; ++i) {
        s += t[k];
        k = k + 1 == size ? 0 : k + 1;
    }
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(plhs[0])[0] = s;
}
