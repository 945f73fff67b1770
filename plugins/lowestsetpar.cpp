// [V, R] = lowestsetpar(X, k): lowestset with the columns shared among threads.
#include "lowestset_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    lowestset_frame(nlhs, plhs, nrhs, prhs, kernels::lowestsetpar);
}
