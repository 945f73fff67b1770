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
                                double*);

inline void ballnear_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], NearLoop loop) {
    enum { X, TESTX, K, PIVOTS, RADIUS, JUMPINDEX, KIDS, ARGS };
    enum { I, D, RESULTS = 3 };
    gw::require(nrhs == ARGS, msg::tree_inputs);
    gw::require(nlhs <= RESULTS, msg::too_many_outputs);

    gw::require_dense_double(prhs[X], msg::not_double);
    gw::require_dense_double(prhs[TESTX], msg::search_not_double);
    // k below 1 asks for nothing.
    int k = std::max(gw::count(prhs[K], msg::search_not_double, msg::k_value), 0);

    gw::Matrix x = gw::matrix(prhs[X]), testx = gw::matrix(prhs[TESTX]);
    gw::require(testx.rows == x.rows, msg::test_rows);
    balltree::Record t = tree_record(prhs + PIVOTS, x.rows, x.cols, msg::search_not_double);

    double* iv = gw::result(nlhs, plhs, I, k, testx.cols);
    double* dv = gw::result(nlhs, plhs, D, k, testx.cols);
    if (nlhs == RESULTS) plhs[RESULTS - 1] = mxCreateDoubleMatrix(0, 0, mxREAL);  // only two are made
    gw::require_ok(loop(x.data, x.rows, x.cols, t, testx.data, testx.cols, k, iv, dv), tree_message);
}
