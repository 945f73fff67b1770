// S = spreaddiag(X, a, b): the diagonal of spreadfull's sum, on an otherwise
// zero matrix.
#include "spread_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    spread_frame(nlhs, plhs, nrhs, prhs, Spread::diag);
}
