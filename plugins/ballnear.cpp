// [I, D] = ballnear(x, testx, k, pivots, radius, jumpindex, kids): the k
// nearest training points of every test point, one stack and heap for all.
#include "ballnear_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ballnear_frame(nlhs, plhs, nrhs, prhs, balltree::near_all);
}
