// [order, pivots, radius, jumpindex, kids] = ballgrowpar(X, a): ballgrow with
// the passes over each large node's points shared among threads; the same
// tree from the same draws.
#include "ballgrow_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ballgrow_frame(nlhs, plhs, nrhs, prhs, balltree::grow_threaded);
}
