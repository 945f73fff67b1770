// Bench-only plug-in (never shipped): R = growlanes(X, a, lanes, seed)
// builds ballgrow's tree over X with minimum leaf size a, its passes held to
// a named instruction set: 0 plain doubles, 1 SSE2, 2 AVX2, 3 AVX-512 (each
// allowing the ones before it; the builder uses the widest it has a form
// for). It seeds the C generator with `seed` first (ballgrow never seeds
// it), so that builds at every width take the same draws. R is the radius
// row, to compare the trees' bits; a width the processor lacks gives [].
#include "../balltree/grow.cpp"
#include "mex.h"

#include <vector>

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    auto lanes = gw::Simd(int(mxGetScalar(prhs[2])));
    if (!gw::simd_available(lanes)) {
        plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
        return;
    }
    int d = int(mxGetM(prhs[0])), n = int(mxGetN(prhs[0]));
    std::srand(unsigned(mxGetScalar(prhs[3])));
    std::vector<double> order(std::size_t(n) + 1);
    balltree::Nodes t;
    if (balltree::grow(mxGetPr(prhs[0]), d, n, int(mxGetScalar(prhs[1])), order.data(), t, gw::no_interrupt(), lanes) != gw::Status::ok)
        mexErrMsgTxt("growlanes: no tree (no memory, or an empty side)");
    plhs[0] = mxCreateDoubleMatrix(1, t.m, mxREAL);
    std::copy(t.radius.begin(), t.radius.end(), mxGetPr(plhs[0]));
}
