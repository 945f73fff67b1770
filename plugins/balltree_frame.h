// Reading a ball tree record handed back by the caller, for the searchers:
// the four fields pivots, radius, jumpindex and kids, refused unless they fit
// the d x n training matrix and form a tree below the root.
#pragma once

#include "frame.h"
#include "record.h"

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

    balltree::Record t{pivots.data, mxGetPr(fields[RADIUS]), mxGetPr(fields[JUMPINDEX]), mxGetPr(fields[KIDS]), m};
    switch (balltree::check(t, n)) {
        case balltree::Fault::none: break;
        case balltree::Fault::positions: gw::fail(msg::tree_positions);
        case balltree::Fault::kids: gw::fail(msg::tree_kids);
        case balltree::Fault::memory: gw::fail(msg::out_of_memory);
    }
    return t;
}
