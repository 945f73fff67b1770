// The frame of overshoot and overshootalt, which differ only in which column
// of V is measured against which threshold: S = f(X, V, I), S(i) the sum of
// the positive excesses of values of V over the thresholds X(I(j), i).
#pragma once

#include "frame.h"
#include "overshoot.h"

using ExcessLoop = gw::Status (*)(const double*, int, int, const double*, int, const double*, int, double*);

// Which count the columns of V must equal.
enum class ValueColumns { one_per_row_number, one_per_column_of_x };

inline void overshoot_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], ValueColumns pairing,
                            ExcessLoop loop) {
    enum { X, V, I, ARGS };
    enum { RESULTS = 3 };  // admitted; only S is made
    gw::require(nrhs == ARGS, msg::three);
    gw::require(nlhs <= RESULTS, msg::too_many_outputs);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);
    size_t want = pairing == ValueColumns::one_per_row_number ? mxGetNumberOfElements(prhs[I]) : mxGetN(prhs[X]);
    gw::require(mxGetN(prhs[V]) == want, msg::excess_columns);

    gw::require(!mxIsSparse(prhs[X]), msg::sparse);
    gw::require_dense_double(prhs[V], msg::excess_not_double);
    gw::require_dense_double(prhs[I], msg::excess_not_double);

    gw::Matrix x = gw::matrix(prhs[X]), v = gw::matrix(prhs[V]);
    gw::Vector rows = gw::vector(prhs[I]);
    double* s = gw::result(nlhs, plhs, 0, 1, x.cols);
    gw::Status status = loop(x.data, x.rows, x.cols, v.data, v.rows, rows.data, rows.size, s);
    gw::require(status == gw::Status::ok, msg::row_range);  // the one status these kernels report
}
