// What the ball tree plug-ins share: the one mapping of the tree kernels'
// statuses to messages, and the reading of a record handed back by the
// caller, for the searchers: the four fields pivots, radius, jumpindex and
// kids, refused unless they fit the d x n training matrix and form a tree
// below the root whose runs split as the builder splits them (record.h).
#pragma once

#include "frame.h"
#include "record.h"
#include "status.h"

// The message of each status of the builder, the record check and the
// searches.
inline const char* tree_message(gw::Status status) {
    switch (status) {
        case gw::Status::empty_child: return msg::empty_subtree;
        case gw::Status::bad_positions: return msg::tree_positions;
        case gw::Status::bad_kids: return msg::tree_kids;
        case gw::Status::bad_runs: return msg::tree_runs;
        case gw::Status::no_memory: return msg::out_of_memory;
        default: return nullptr;
    }
}

// fields: the four arguments pivots, radius, jumpindex, kids, in this order;
// `not_double` is the message for a field of another class.
inline balltree::Record tree_record(const mxArray* const fields[4], int d, int n, const char* not_double) {
    enum { PIVOTS, RADIUS, JUMPINDEX, KIDS };
    for (int f = PIVOTS; f <= KIDS; ++f) gw::require_dense_double(fields[f], not_double);
    gw::Matrix pivots = gw::matrix(fields[PIVOTS]);
    int m = pivots.cols;
    auto two_by_m = [m](const mxArray* a) { return mxGetM(a) == 2 && mxGetN(a) == size_t(m); };
    gw::require(pivots.rows == d && mxGetNumberOfElements(fields[RADIUS]) == size_t(m) &&
                    two_by_m(fields[JUMPINDEX]) && two_by_m(fields[KIDS]),
                msg::tree_sizes);

    balltree::Record t{pivots.data, mxGetPr(fields[RADIUS]), mxGetPr(fields[JUMPINDEX]), mxGetPr(fields[KIDS]), m, 0};
    gw::require_ok(balltree::check(t, n, t.height), tree_message);
    return t;
}
