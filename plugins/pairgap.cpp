// D = pairgap(X, a, b): squared distances of the column pairs (a(j), b(j)) of X.
#include "pairgap_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    pairgap_frame(nlhs, plhs, nrhs, prhs, kernels::pairgap);
}
