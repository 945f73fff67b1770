// S = overshootalt(X, V, I): S(i) sums the excesses of column i of V over X(I(j), i), for every j.
#include "overshoot_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    overshoot_frame(nlhs, plhs, nrhs, prhs, ValueColumns::one_per_column_of_x, kernels::overshootalt);
}
