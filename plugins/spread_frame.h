// The frame of spreadfull, spreaddiag and spreadweighted, which differ in
// their argument count, their sum and the error exit of one message:
// S = f(X, a, b[, w]), the d x d sum over the pairs (a(i), b(i)) of the outer
// products of the pairs' difference vectors (their diagonal for spreaddiag).
#pragma once

#include "frame.h"
#include "spread.h"

enum class Spread { full, diag, weighted };

// The message of every way a sum can stop (ok has none).
inline const char* spread_message(gw::Status s) {
    switch (s) {
        case gw::Status::bad_index: return msg::index_range;
        case gw::Status::no_memory: return msg::spread_no_memory;
        default: return nullptr;
    }
}

inline void spread_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], Spread sum) {
    enum { X, A, B, W };
    const bool weighted = sum == Spread::weighted;
    gw::require(nrhs == (weighted ? 4 : 3), weighted ? msg::exactly_four : msg::exactly_three);
    gw::require(nlhs <= 1, msg::too_many_outputs);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);
    if (mxGetNumberOfElements(prhs[A]) != mxGetNumberOfElements(prhs[B])) {
        // The diagonal sum has always raised this one through the array
        // library's error exit, which ends the call the same way.
        if (sum == Spread::diag) mxErrMsgTxt(msg::pair_index_lengths);
        gw::fail(msg::pair_index_lengths);
    }
    if (weighted)
        gw::require(mxGetNumberOfElements(prhs[W]) == mxGetNumberOfElements(prhs[A]), msg::pair_weight_length);

    gw::require(!mxIsSparse(prhs[X]), msg::sparse);
    gw::require_dense_double(prhs[A], msg::index_not_double);
    gw::require_dense_double(prhs[B], msg::index_not_double);
    if (weighted) gw::require_dense_double(prhs[W], msg::weight_not_double);

    gw::Matrix x = gw::matrix(prhs[X]);
    gw::Vector a = gw::vector(prhs[A]), b = gw::vector(prhs[B]);
    const double* w = weighted ? gw::vector(prhs[W]).data : nullptr;

    // The diagonal sums start from a zero fill and leave the rest of S at 0.
    double* s = gw::result(nlhs, plhs, 0, x.rows, x.rows, sum == Spread::diag ? gw::Fill::zero : gw::Fill::none);
    gw::Status status = sum == Spread::diag
                            ? objectives::spreaddiag(x.data, x.rows, x.cols, a.data, b.data, a.size, s)
                            : objectives::spreadsum(x.data, x.rows, x.cols, a.data, b.data, w, a.size, s);
    // A partly summed S never reaches the user: the error exit discards it.
    gw::require_ok(status, spread_message);
}
