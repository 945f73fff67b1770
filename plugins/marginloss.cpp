// [loss, gradient] = marginloss(X, targets, impostors): the large-margin loss
// of every point and the gradient of their sum with respect to X.
#include "frame.h"
#include "marginloss.h"

#include <cstdint>

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { X, TARGETS, IMPOSTORS, ARGS };
    gw::require(nrhs == ARGS, msg::exactly_three);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);
    size_t columns = mxGetN(prhs[X]);
    gw::require(mxGetN(prhs[TARGETS]) == mxGetN(prhs[IMPOSTORS]) && mxGetN(prhs[TARGETS]) == columns,
                msg::margin_columns);

    gw::require(!mxIsSparse(prhs[X]), msg::sparse);
    gw::require(mxIsInt16(prhs[TARGETS]) && mxIsInt16(prhs[IMPOSTORS]), msg::index_not_int16);

    gw::Matrix x = gw::matrix(prhs[X]);
    // kt and ki are the row counts; with the column counts equal to X's,
    // column p of each index matrix is entries p*kt .. p*kt + kt - 1.
    int kt = gw::count32(mxGetM(prhs[TARGETS])), ki = gw::count32(mxGetM(prhs[IMPOSTORS]));
    const auto* targets = static_cast<const int16_t*>(mxGetData(prhs[TARGETS]));
    const auto* impostors = static_cast<const int16_t*>(mxGetData(prhs[IMPOSTORS]));
    gw::require(objectives::indices_in_range(targets, static_cast<std::ptrdiff_t>(kt) * x.cols, x.cols) &&
                    objectives::indices_in_range(impostors, static_cast<std::ptrdiff_t>(ki) * x.cols, x.cols),
                msg::index_range);

    double* loss = gw::result(nlhs, plhs, 0, 1, x.cols);
    double* gradient = gw::zero_result(nlhs, plhs, 1, x.rows, x.cols);  // summed into
    gw::require_ok(objectives::marginloss(x.data, x.rows, x.cols, targets, kt, impostors, ki, loss, gradient),
                   [](gw::Status s) { return s == gw::Status::no_memory ? msg::margin_no_memory : nullptr; });
}
