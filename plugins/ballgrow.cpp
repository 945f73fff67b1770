// [order, pivots, radius, jumpindex, kids] = ballgrow(X, a): the ball tree over
// the columns of X with minimum leaf size a (record.h, grow.h).
#include "ballgrow_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ballgrow_frame(nlhs, plhs, nrhs, prhs, balltree::grow);
}
