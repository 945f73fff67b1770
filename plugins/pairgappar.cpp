// D = pairgappar(X, a, b): pairgap with the pairs shared among threads.
#include "pairgap_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    pairgap_frame(nlhs, plhs, nrhs, prhs, kernels::pairgappar);
}
