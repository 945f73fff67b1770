// S = spreadweighted(X, a, b, w): spreadfull's sum with weight w(i) on pair i.
#include "spread_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    spread_frame(nlhs, plhs, nrhs, prhs, Spread::weighted);
}
