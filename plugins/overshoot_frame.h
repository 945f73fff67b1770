// The frame of overshoot and overshootalt, which differ only in which column
// of V is measured against which threshold: S = f(X, V, I), S(i) the sum of
// the positive excesses of values of V over the thresholds X(I(j), i).
#pragma once

#include "frame.h"
#include "overshoot.h"

using ExcessLoop = gw::Status (*)(const double*, int, int, const double*, int, const double*, int, double*,
                                  gw::Interrupt&);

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

    const gw::Args in(prhs, names::overshoot);
    gw::require_full(in, X);
    gw::require_full_double(in, V);
    gw::require_full_double(in, I);

    gw::Matrix x = gw::matrix(in, X), v = gw::matrix(in, V);
    gw::Vector rows = gw::vector(in, I);
    double* s = gw::result(nlhs, plhs, 0, 1, x.cols);
    // A row number that names no row is named where it lies.
    gw::Interrupt interrupt(gw::host_interrupt());
    const gw::Status status = loop(x.data, x.rows, x.cols, v.data, v.rows, rows.data, rows.size, s, interrupt);
    if (status == gw::Status::bad_index)
        gw::refuse_at(in.arg(I), in[I], size_t(gw::first_unnamed(rows.data, rows.size, x.rows)), msg::row_numbers,
                      x.rows + 1LL);
    gw::require_ok(status, [](gw::Status) -> const char* { return nullptr; });
}
