// The frame of pairgap and pairgappar, which differ only in how the loop over
// pairs runs: D = f(X, a, b), D(j) the squared distance of columns a(j) and
// b(j) of X.
#pragma once

#include "frame.h"
#include "pairgap.h"

using PairLoop = gw::Status (*)(const double*, int, int, const double*, const double*, const double*, int, double*,
                                gw::Interrupt&);

inline void pairgap_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], PairLoop loop) {
    enum { X, A, B, ARGS };
    gw::require(nrhs == ARGS, msg::exactly_three);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);
    gw::require(mxGetNumberOfElements(prhs[A]) == mxGetNumberOfElements(prhs[B]), msg::index_lengths);

    const gw::Args in(prhs, names::pairs);
    gw::require_full(in, X);
    gw::require_full_double(in, A);
    gw::require_full_double(in, B);

    gw::Matrix x = gw::matrix(in, X);
    gw::Vector a = gw::vector(in, A), b = gw::vector(in, B);

    double* d = gw::result(nlhs, plhs, 0, 1, a.size);
    auto* norms = static_cast<double*>(mxCalloc(static_cast<size_t>(x.cols) + 1, sizeof(double)));
    kernels::column_norms(x.data, x.rows, x.cols, norms);
    // Index values are checked as the pairs are computed; one that names no
    // column ends the call, and the partly filled result never reaches the user.
    gw::Interrupt interrupt(gw::host_interrupt());
    const gw::Status s = loop(x.data, x.rows, x.cols, norms, a.data, b.data, a.size, d, interrupt);
    if (s == gw::Status::bad_index) gw::refuse_pair_index(in, A, B, a, b, x.cols);
    gw::require_ok(s, [](gw::Status) -> const char* { return nullptr; });
}
