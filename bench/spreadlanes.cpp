// Bench-only plug-in (never shipped): S = spreadlanes(X, a, b, w, lanes) is
// spreadfull (w empty) or spreadweighted at a named register width: 0 plain
// doubles, 1 SSE2, 2 AVX2, 3 AVX-512. The benchmark times every width and
// checks that all give the same bits. A width the processor lacks gives [].
// Arguments are the benchmark's own: doubles, whole indices, unchecked
// beyond what the sum itself checks.
#include "../objectives/spread.cpp"
#include "mex.h"

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    auto lanes = gw::Simd(int(mxGetScalar(prhs[4])));
    if (!gw::simd_available(lanes)) {
        plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
        return;
    }
    int d = int(mxGetM(prhs[0])), n = int(mxGetN(prhs[0])), m = int(mxGetNumberOfElements(prhs[1]));
    const double* w = mxGetNumberOfElements(prhs[3]) ? mxGetPr(prhs[3]) : nullptr;
    plhs[0] = mxCreateDoubleMatrix(d, d, mxREAL);
    if (objectives::spreadsum(mxGetPr(prhs[0]), d, n, mxGetPr(prhs[1]), mxGetPr(prhs[2]), w, m, mxGetPr(plhs[0]),
                              lanes) != gw::Status::ok)
        mexErrMsgTxt("spreadlanes: an index names no column, or no memory");
}
