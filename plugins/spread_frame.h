// The frame of spreadfull, spreaddiag and spreadweighted, which differ in
// their argument count, their sum and the error exit of one message:
// S = f(X, a, b[, w]), the d x d sum over the pairs (a(i), b(i)) of the outer
// products of the pairs' difference vectors (their diagonal for spreaddiag).
#pragma once

#include "frame.h"
#include "spread.h"

enum class Spread { full, diag, weighted };

// The message of a sum that ran out of memory (a bad index is named where
// it lies).
inline const char* spread_message(gw::Status s) { return s == gw::Status::no_memory ? msg::spread_no_memory : nullptr; }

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

    const gw::Args in(prhs, names::pairs);
    gw::require_full(in, X);
    gw::require_full_double(in, A);
    gw::require_full_double(in, B);
    if (weighted) gw::require_full_double(in, W);

    gw::Matrix x = gw::matrix(in, X);
    gw::Vector a = gw::vector(in, A), b = gw::vector(in, B);
    const double* w = weighted ? gw::vector(in, W).data : nullptr;

    const double doubles = double(x.rows) * x.rows;
    if (!gw::fits_machine(doubles))
        gw::refuse(in.arg(X), in[X], msg::square_result_memory, gw::gigabytes(8 * doubles),
                   gw::gigabytes(gw::physical_memory()));

    // The diagonal sums start from a zero fill and leave the rest of S at 0.
    double* s = gw::result(nlhs, plhs, 0, x.rows, x.rows, sum == Spread::diag ? gw::Fill::zero : gw::Fill::none);
    gw::Interrupt interrupt(gw::host_interrupt());
    gw::Status status =
        sum == Spread::diag
            ? objectives::spreaddiag(x.data, x.rows, x.cols, a.data, b.data, a.size, s, interrupt)
            : objectives::spreadsum(x.data, x.rows, x.cols, a.data, b.data, w, a.size, s, gw::widest_simd(), interrupt);
    // A partly summed S never reaches the user: the error exit discards it.
    if (status == gw::Status::bad_index) gw::refuse_pair_index(in, A, B, a, b, x.cols);
    gw::require_ok(status, spread_message);
}
