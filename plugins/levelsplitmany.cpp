// [thresholds, impurities, childvalues] = levelsplitmany(values, points,
// targets, nodes, features, state): the best split of every node of a layer;
// feature columns shared among threads, one output per row of the sums.
#include "levelsplit_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    levelsplit_frame(nlhs, plhs, nrhs, prhs, Columns::per_feature_number, Outputs::per_sums_row,
                     layers::levelsplitmany);
}
