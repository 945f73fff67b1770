// S = spreadfull(X, a, b): the sum over the pairs (a(i), b(i)) of the outer
// products of the difference vectors X(:,a(i)) - X(:,b(i)) with themselves.
#include "spread_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    spread_frame(nlhs, plhs, nrhs, prhs, Spread::full);
}
