// [U, W] = bothonly(A, B): the elements of ascending A not matched in B, and of B not matched in A.
#include "bothonly_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    bothonly_frame(nlhs, plhs, nrhs, prhs);
}
