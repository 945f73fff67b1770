// The frame of lowestset and lowestsetpar, which differ only in how the loop
// over columns runs: [V, R] = f(X, k), the k smallest values of every column
// of X, ascending, and their row numbers.
#pragma once

#include "frame.h"
#include "lowestset.h"

using LowestLoop = void (*)(const double*, int, int, int, double, double*, double*);

// +Inf, from the host's own function "inf", asked once per call before any
// loop runs. A user's function of that name could return anything: what is
// not a double number is refused.
inline double host_inf() {
    mxArray* r[1] = {nullptr};
    if (mexCallMATLAB(1, r, 0, nullptr, "inf") != 0) r[0] = nullptr;
    if (!r[0] || !mxIsDouble(r[0]) || mxIsSparse(r[0]) || mxGetNumberOfElements(r[0]) == 0)
        gw::refuse_returned(msg::inf_not_double, r[0]);
    return mxGetPr(r[0])[0];
}

inline void lowestset_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], LowestLoop loop) {
    enum { X, K, ARGS };
    enum { V, R, RESULTS };
    gw::require(nrhs == ARGS, msg::two);
    gw::require(nlhs <= RESULTS, msg::too_many_outputs);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);

    const gw::Args in(prhs, names::lowestset);
    gw::require_full(in, X);
    int k = gw::count(in, K, msg::double_number, msg::count_range);
    if (k < 0) gw::refuse_at(in.arg(K), in[K], 0, msg::not_negative);
    gw::Matrix x = gw::matrix(in, X);
    if (static_cast<long long>(k) * x.cols > INT_MAX)
        gw::refuse_at(in.arg(K), in[K], 0, msg::k_results_too_large, x.cols);

    const double doubles = 2.0 * k * x.cols;
    if (!gw::fits_machine(doubles))
        gw::refuse_at(in.arg(K), in[K], 0, msg::k_results_memory, gw::gigabytes(8 * doubles),
                      gw::gigabytes(gw::physical_memory()));

    // Both lists are made whatever was requested: R is working storage too.
    double* v = gw::result(nlhs, plhs, V, k, x.cols);
    double* rows = gw::result(nlhs, plhs, R, k, x.cols);
    loop(x.data, x.rows, x.cols, k, host_inf(), v, rows);
}
