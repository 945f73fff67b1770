// [I, D] = ballnearpar(x, testx, k, pivots, radius, jumpindex, kids): ballnear
// with every test point searched on its own, with its own stack and heap, on
// the calling thread.
#include "ballnear_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ballnear_frame(nlhs, plhs, nrhs, prhs, balltree::near_each);
}
