// [N1, G1, T1, N2, G2, T2] = bothonlyidxalt(P, Q1, S1, Q2, S2): bothonlyidx of
// (P, Q1, S1) and of (P, Q2, S2) in one pass over the positions.
#include "bothonly_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    bothonlyidx_frame(nlhs, plhs, nrhs, prhs, 2);
}
