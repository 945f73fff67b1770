// [N, G, T] = bothonlyidx(P, Q, S): T the positions where Q exceeds P, N those
// not matched in ascending S, G the elements of S not matched in T.
#include "bothonly_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    bothonlyidx_frame(nlhs, plhs, nrhs, prhs, 1);
}
