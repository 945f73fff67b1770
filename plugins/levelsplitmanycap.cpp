// [thresholds, impurities, childvalues] = levelsplitmanycap(values, points,
// targets, nodes, features, state): the best split of every node of a layer;
// as levelsplitmany, with candidates only where the left side holds 1/10 to
// 9/10 of the node.
#include "levelsplit_frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    levelsplit_frame(nlhs, plhs, nrhs, prhs, Columns::per_feature_number, Outputs::per_sums_row,
                     layers::levelsplitmanycap);
}
