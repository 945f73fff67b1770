// [thresholds, impurities, childvalues] = levelsplit(values, points, targets,
// nodes, features, state): the best split of every node of a layer; one
// feature column, one output.
#include "levelsplit_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    levelsplit_frame(nlhs, plhs, nrhs, prhs, Columns::one, Outputs::one, layers::levelsplit);
}
