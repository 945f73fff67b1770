// The frame of pairgap and pairgappar, which differ only in how the loop over
// pairs runs: D = f(X, a, b), D(j) the squared distance of columns a(j) and
// b(j) of X.
#pragma once

#include "frame.h"
#include "pairgap.h"

using PairLoop = gw::Status (*)(const double*, int, int, const double*, const double*, const double*, int, double*);

// The message of every way a pair loop can stop (ok has none).
inline const char* pair_message(gw::Status s) {
    switch (s) {
        case gw::Status::bad_index: return msg::index_range;
        default: return nullptr;
    }
}

inline void pairgap_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], PairLoop loop) {
    enum { X, A, B, ARGS };
    gw::require(nrhs == ARGS, msg::exactly_three);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);
    gw::require(mxGetNumberOfElements(prhs[A]) == mxGetNumberOfElements(prhs[B]), msg::index_lengths);

    gw::require(!mxIsSparse(prhs[X]), msg::sparse);
    gw::require_dense_double(prhs[A], msg::index_not_double);
    gw::require_dense_double(prhs[B], msg::index_not_double);

    gw::Matrix x = gw::matrix(prhs[X]);
    gw::Vector a = gw::vector(prhs[A]), b = gw::vector(prhs[B]);

    double* d = gw::result(nlhs, plhs, 0, 1, a.size);
    auto* norms = static_cast<double*>(mxCalloc(static_cast<size_t>(x.cols) + 1, sizeof(double)));
    kernels::column_norms(x.data, x.rows, x.cols, norms);
    // Index values are checked as the pairs are computed; one that names no
    // column ends the call, and the partly filled result never reaches the user.
    gw::require_ok(loop(x.data, x.rows, x.cols, norms, a.data, b.data, a.size, d), pair_message);
}
