// The best squared-error split of every node of a regression-tree layer,
// found in one pass over each presorted feature column. Five searches share
// one scan (split_scan.h); they differ in their starting impurity, candidate
// formula, replacement test, reported impurity, number of outputs, the
// balance limit and whether feature columns are shared among threads.
//
// The data, column-major doubles as the host holds them (host numbers are
// 1-based; gw::to_index turns them into 0-based indices):
//   values    m x g  column i: feature column i, ascending within every node
//   points    m x g  host number of the point whose value stands at the same place
//   targets   o values per point, point q's (0-based) at o*q .. o*q + o - 1
//   nodes     host node number of every point
//   features  g host numbers into `offsets`, one per feature column
//   counts    n node point counts; sums, means: o x n, column j for node j
//   offsets   added to every impurity of a feature column
// Results, row i for feature column i and node j (0-based):
//   thresholds (i, j), impurities (i, j)                 g x n
//   children   (i, 2oj + k) left mean of output k,
//              (i, 2oj + o + k) right mean of output k   g x 2on
#pragma once

#include "interrupt.h"
#include "status.h"

namespace layers {

struct Layer {
    const double* values;
    const double* points;
    int m;  // scan positions per feature column
    int g;  // feature columns
    const double* targets;
    const double* nodes;
    int npoints;  // point numbers 1..npoints have o targets and a node number
    const double* features;
    const double* counts;
    const double* sums;
    const double* means;
    int n;  // nodes in the layer
    int o;  // outputs per point (1 for the single-output searches)
    const double* offsets;
    int noffsets;
    // Looked at between feature columns, every millisecond or so of work;
    // once raised, the search returns interrupted.
    gw::Interrupt* interrupt = &gw::no_interrupt();
};

struct Splits {
    double* thresholds;
    double* impurities;
    double* children;
};

// Each search returns ok, or what stopped it: bad_count (a node count whose
// whole part is no 32-bit integer), bad_feature (a feature number naming no
// offset), bad_point (a point number naming no point), bad_node (a node
// number naming no node), no_memory (no room for the split records),
// interrupted (the layer's interrupt was raised).

// One feature column (g = 1), single output; reports offset + best.
gw::Status levelsplit(const Layer& in, const Splits& out);
// Several columns, single output, in order; first candidate always taken.
gw::Status levelsplitcols(const Layer& in, const Splits& out);
// Several columns shared among threads, single output; strictly lower only.
gw::Status levelsplitpar(const Layer& in, const Splits& out);
// Several columns shared among threads, o outputs.
gw::Status levelsplitmany(const Layer& in, const Splits& out);
// The same, with candidates only where the left side holds 1/10 to 9/10 of the node.
gw::Status levelsplitmanycap(const Layer& in, const Splits& out);

}  // namespace layers
