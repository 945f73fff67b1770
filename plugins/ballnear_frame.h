// The frame of ballnear and ballnearpar, which differ only in whether the
// searches are shared among threads: [I, D] = f(x, testx, k, pivots, radius,
// jumpindex, kids), the k nearest training points of every test point. Every
// host call is made here, before the kernel; a kernel that could not have its
// working storage searched nothing, and its status ends the call.
#pragma once

#include "balltree_frame.h"
#include "near.h"

#include <algorithm>

using NearLoop = gw::Status (*)(const double*, int, int, const balltree::Record&, const double*, int, int, double*,
                                double*, gw::Interrupt&);

inline void ballnear_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], NearLoop loop) {
    enum { X, TESTX, K, PIVOTS, RADIUS, JUMPINDEX, KIDS, ARGS };
    enum { I, D, RESULTS = 3 };
    gw::require(nrhs == ARGS, msg::tree_inputs);
    gw::require(nlhs <= RESULTS, msg::too_many_outputs);

    const gw::Args in(prhs, names::ballnear);
    gw::require(mxIsDouble(in[X]), msg::not_double);
    gw::require_full(in, X);
    gw::require_full_double(in, TESTX);
    // k below 1 asks for nothing.
    int k = std::max(gw::count(in, K, msg::double_number, msg::count_range), 0);

    gw::Matrix x = gw::matrix(in, X), testx = gw::matrix(in, TESTX);
    gw::require_rows(in, TESTX, X, x.rows);
    balltree::Record t = tree_record(in, PIVOTS, x.rows, x.cols);

    // Both results are made whatever was asked for; larger than the machine
    // they would end the session when first written (machine.h).
    gw::require(gw::fits_machine(2.0 * k * testx.cols), msg::out_of_memory);
    double* iv = gw::result(nlhs, plhs, I, k, testx.cols);
    double* dv = gw::result(nlhs, plhs, D, k, testx.cols);
    if (nlhs == RESULTS) plhs[RESULTS - 1] = mxCreateDoubleMatrix(0, 0, mxREAL);  // only two are made
    gw::Interrupt interrupt(gw::host_interrupt());
    gw::require_ok(loop(x.data, x.rows, x.cols, t, testx.data, testx.cols, k, iv, dv, interrupt), tree_message);
}
