// The frame of ballgrow and ballgrowpar, which differ only in whether the
// passes over each large node's points are shared among threads:
// [order, pivots, radius, jumpindex, kids] = f(X, a), the ball tree over the
// columns of X with minimum leaf size a (record.h, grow.h).
#pragma once

#include "balltree_frame.h"
#include "grow.h"

#include <cstring>
#include <vector>

using GrowBuild = gw::Status (*)(const double*, int, int, int, double*, balltree::Nodes&, gw::Interrupt&, gw::Simd);

// A new rows x cols result in slot k holding `values`, rows * cols of them.
inline void store_nodes(int nlhs, mxArray* plhs[], int k, int rows, int cols, const std::vector<double>& values) {
    double* r = gw::result(nlhs, plhs, k, rows, cols);
    if (!values.empty()) std::memcpy(r, values.data(), sizeof(double) * values.size());
}

// The builder's node arrays, held by the plug-in rather than by the call:
// the results are made while they are alive, and a host that cannot make a
// result ends the call there without running destructors. Held here they
// stay reachable; every call starts by releasing what such a call left and
// releases its own before it returns.
inline balltree::Nodes& node_storage() {
    static balltree::Nodes t;
    t = balltree::Nodes();
    return t;
}

inline void ballgrow_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], GrowBuild build) {
    enum { X, A, ARGS };
    enum { ORDER, PIVOTS, RADIUS, JUMPINDEX, KIDS, RESULTS };
    gw::require(nrhs == ARGS, msg::tree_inputs);
    gw::require(nlhs == RESULTS, msg::five_outputs);

    const gw::Args in(prhs, names::ballgrow);
    gw::require(mxIsDouble(in[X]), msg::not_double);
    gw::require_full(in, X);
    // Any a <= 2, negative ones included, acts as 2.
    int a = gw::count(in, A, msg::leaf_size_number, msg::leaf_size_range);

    gw::Matrix x = gw::matrix(in, X);
    double* order = gw::result(nlhs, plhs, ORDER, 1, x.cols);

    // The node arrays grow with the tree in the builder's own storage and are
    // copied into results of their final size, m columns: the node count is
    // known only at the end, and can reach 2n - 1.
    balltree::Nodes& t = node_storage();
    gw::Interrupt interrupt(gw::host_interrupt());
    gw::Status status = build(x.data, x.rows, x.cols, a, order, t, interrupt, gw::widest_simd());
    if (status == gw::Status::ok) {
        store_nodes(nlhs, plhs, PIVOTS, x.rows, t.m, t.pivots);
        store_nodes(nlhs, plhs, RADIUS, 1, t.m, t.radius);
        store_nodes(nlhs, plhs, JUMPINDEX, 2, t.m, t.jumpindex);
        store_nodes(nlhs, plhs, KIDS, 2, t.m, t.kids);
    }
    t = balltree::Nodes();
    gw::require_ok(status, tree_message);
}
