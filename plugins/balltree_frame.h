// What the ball tree plug-ins share: the one mapping of the tree kernels'
// statuses to messages, and the reading of a record handed back by the
// caller, for the searchers: the four fields pivots, radius, jumpindex and
// kids, refused unless they fit the d x n training matrix and form a tree
// below the root whose runs split as the builder splits them (record.h).
#pragma once

#include "frame.h"
#include "record.h"
#include "status.h"

#include <cstddef>

// The message of each status of the builder and the searches.
inline const char* tree_message(gw::Status status) {
    switch (status) {
        case gw::Status::empty_child: return msg::empty_subtree;
        case gw::Status::no_memory: return msg::out_of_memory;
        default: return nullptr;
    }
}

// The four fields pivots, radius, jumpindex and kids, arguments `first` to
// `first` + 3 of `in`, over the d x n training matrix x, argument 1. A
// refusal names the field and, for values, the entry at fault.
inline balltree::Record tree_record(const gw::Args& in, int first, int d, int n) {
    const int pivots = first, radius = first + 1, jumpindex = first + 2, kids = first + 3;
    for (int f = pivots; f <= kids; ++f) gw::require_full_double(in, f);
    gw::Matrix p = gw::matrix(in, pivots);
    const int m = p.cols;
    gw::require_rows(in, pivots, 0, d);
    if (mxGetNumberOfElements(in[radius]) != size_t(m)) gw::refuse(in.arg(radius), in[radius], msg::radius_size, m);
    for (int f : {jumpindex, kids})
        if (mxGetM(in[f]) != 2 || mxGetN(in[f]) != size_t(m)) gw::refuse(in.arg(f), in[f], msg::node_pairs_size, m);

    balltree::Record t{p.data, mxGetPr(in[radius]), mxGetPr(in[jumpindex]), mxGetPr(in[kids]), m, 0};
    std::ptrdiff_t where = -1;
    const gw::Status s = balltree::check(t, n, t.height, &where);
    switch (s) {
        case gw::Status::bad_positions:
            gw::refuse_at(in.arg(jumpindex), in[jumpindex], size_t(where), msg::tree_positions, n + 1LL);
        case gw::Status::bad_kids: gw::refuse_at(in.arg(kids), in[kids], size_t(where), msg::tree_kids, m);
        case gw::Status::bad_runs:
            if (where < 0) gw::refuse(in.arg(jumpindex), in[jumpindex], msg::tree_runs, n);
            gw::refuse_at(in.arg(jumpindex), in[jumpindex], size_t(where), msg::tree_runs, n);
        default: gw::require_ok(s, tree_message);
    }
    return t;
}
