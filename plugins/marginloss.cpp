// [loss, gradient] = marginloss(X, targets, impostors): the large-margin loss
// of every point and the gradient of their sum with respect to X.
#include "frame.h"
#include "marginloss.h"

#include <climits>
#include <cstdint>

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { X, TARGETS, IMPOSTORS, ARGS };
    gw::require(nrhs == ARGS, msg::exactly_three);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);
    size_t columns = mxGetN(prhs[X]);
    gw::require(mxGetN(prhs[TARGETS]) == mxGetN(prhs[IMPOSTORS]) && mxGetN(prhs[TARGETS]) == columns,
                msg::margin_columns);

    const gw::Args in(prhs, names::marginloss);
    gw::require_full(in, X);
    for (int a : {TARGETS, IMPOSTORS}) {
        if (!mxIsInt16(in[a])) gw::refuse(in.arg(a), in[a], msg::int16_matrix);
        if (mxGetM(in[a]) > INT_MAX) gw::refuse(in.arg(a), in[a], msg::matrix_too_large);
    }

    gw::Matrix x = gw::matrix(in, X);
    // kt and ki are the row counts; with the column counts equal to X's,
    // column p of each index matrix is entries p*kt .. p*kt + kt - 1.
    const int kt = int(mxGetM(in[TARGETS])), ki = int(mxGetM(in[IMPOSTORS]));
    const auto* targets = static_cast<const int16_t*>(mxGetData(in[TARGETS]));
    const auto* impostors = static_cast<const int16_t*>(mxGetData(in[IMPOSTORS]));
    const std::ptrdiff_t nt = static_cast<std::ptrdiff_t>(kt) * x.cols, ni = static_cast<std::ptrdiff_t>(ki) * x.cols;
    if (!objectives::indices_in_range(targets, nt, x.cols) || !objectives::indices_in_range(impostors, ni, x.cols)) {
        std::ptrdiff_t t = objectives::first_outside(targets, nt, x.cols);
        if (t < nt) gw::refuse_at(in.arg(TARGETS), in[TARGETS], size_t(t), msg::column_numbers, x.cols + 1LL);
        gw::refuse_at(in.arg(IMPOSTORS), in[IMPOSTORS], size_t(objectives::first_outside(impostors, ni, x.cols)),
                      msg::column_numbers, x.cols + 1LL);
    }

    double* loss = gw::result(nlhs, plhs, 0, 1, x.cols);
    double* gradient = gw::zero_result(nlhs, plhs, 1, x.rows, x.cols);  // summed into
    gw::Interrupt interrupt(gw::host_interrupt());
    gw::require_ok(objectives::marginloss(x.data, x.rows, x.cols, targets, kt, impostors, ki, loss, gradient,
                                          interrupt),
                   [](gw::Status s) { return s == gw::Status::no_memory ? msg::margin_no_memory : nullptr; });
}
