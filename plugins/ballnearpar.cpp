// [I, D] = ballnearpar(x, testx, k, pivots, radius, jumpindex, kids): ballnear
// with the test points shared among threads, each thread with its own stack
// and heap.
#include "ballnear_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ballnear_frame(nlhs, plhs, nrhs, prhs, balltree::near_threaded);
}
