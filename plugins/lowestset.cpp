// [V, R] = lowestset(X, k): the k smallest values of every column of X, ascending, and their row numbers.
#include "lowestset_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    lowestset_frame(nlhs, plhs, nrhs, prhs, kernels::lowestset);
}
