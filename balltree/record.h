// The ball tree record, shared by the builder and the searchers.
//
// A tree over n points of dimension d has m nodes. The host sees five double
// arrays; nodes and positions are 1-based there and 0-based here:
//   order      1 x n   entry j: the data column of the point at position j
//   pivots     d x m   column e: the centre of node e, the mean of its points
//   radius     1 x m   entry e: the largest distance from that centre to a point of e
//   jumpindex  2 x m   column e: first and last position of e's points
//   kids       2 x m   column e: first and second child of e; -1 -1 for a leaf
// Node 1 is the root. A split gives its children the next two free numbers,
// so a child's number always exceeds its parent's. Every node owns a
// contiguous run of at least one position, the root all n, and a split
// gives the first part of its run to its first child, the rest to its
// second. The searchers read the point at position p from column p of a
// training matrix already put into this order.
#pragma once

#include "index.h"
#include "status.h"

#include <cstddef>
#include <new>
#include <vector>

namespace balltree {

// The four node fields as the searchers read them; m = number of nodes,
// height as `check` finds it.
struct Record {
    const double* pivots;
    const double* radius;
    const double* jumpindex;
    const double* kids;
    int m;
    int height;
};

// A node is a leaf when its first kids entry, truncated toward zero, is below
// 1 (that is, the value itself is below 1); a leaf's second entry is not read.
inline bool is_leaf(const Record& t, int e) { return t.kids[2 * std::ptrdiff_t(e)] < 1.0; }

// 0-based children of an internal node and 0-based first and last position of
// a node, converted as gw::to_index converts every host number. Only for a
// record that passed `check`: then every value names a node or a position.
inline int first_child(const Record& t, int e) { return int(t.kids[2 * std::ptrdiff_t(e)] - 1.0); }
inline int second_child(const Record& t, int e) { return int(t.kids[2 * std::ptrdiff_t(e) + 1] - 1.0); }
inline int first_position(const Record& t, int e) { return int(t.jumpindex[2 * std::ptrdiff_t(e)] - 1.0); }
inline int last_position(const Record& t, int e) { return int(t.jumpindex[2 * std::ptrdiff_t(e) + 1] - 1.0); }

// What a searcher needs of a record it did not build itself, over n training
// points, in the order the statuses are given:
//  - bad_positions: every position names one of the n points;
//  - bad_kids: the kids form a tree below the root: every child number of an
//    internal node exceeds the node's own and is at most m, and no node is
//    named as a child twice. Children above their parents rule out cycles; a
//    node with one parent only rules out shared subtrees, whose walks would
//    multiply at every level;
//  - bad_runs: the runs split as the builder splits them: the root's run is
//    0..n-1 (no nodes only when there are no points), every run holds at
//    least one position, and the runs of a node's children are the first and
//    the second part of its own run. The leaves reached from the root then
//    partition the positions, so a walk from the root visits each node at
//    most once and each position in one leaf only;
//  - no_memory: the check's own storage (one int per node) could not be had.
// On ok, `height` is the largest number of splits between the root and a node
// reached from it (0 for a lone root or no nodes): a walk that keeps one
// pending sibling per level never holds more than height + 1 entries.
// Otherwise `where` (when given) receives the 0-based element at fault, of
// jumpindex (bad_positions, bad_runs) or of kids (bad_kids); -1 when none is
// (no nodes for points to be in).
inline gw::Status check(const Record& t, int n, int& height, std::ptrdiff_t* where = nullptr) {
    auto at = [where](std::ptrdiff_t j, gw::Status s) {
        if (where) *where = j;
        return s;
    };
    for (std::ptrdiff_t j = 0; j < 2 * std::ptrdiff_t(t.m); ++j) {
        int p;
        if (!gw::to_index(t.jumpindex[j], n, p)) return at(j, gw::Status::bad_positions);
    }

    // depth[e]: splits from the root down to e; -1 while no node names e,
    // -2 once a node that the root does not reach names it.
    height = 0;
    try {
        std::vector<int> depth(std::size_t(t.m), -1);
        if (t.m > 0) depth[0] = 0;
        for (int e = 0; e < t.m; ++e) {
            if (is_leaf(t, e)) continue;
            for (std::ptrdiff_t j = 2 * std::ptrdiff_t(e); j < 2 * std::ptrdiff_t(e) + 2; ++j) {
                int c;
                if (!gw::to_index(t.kids[j], t.m, c) || c <= e || depth[c] != -1) return at(j, gw::Status::bad_kids);
                depth[c] = depth[e] >= 0 ? depth[e] + 1 : -2;
                if (depth[c] > height) height = depth[c];
            }
        }
    } catch (const std::bad_alloc&) {
        return gw::Status::no_memory;
    }

    // Positions and children are known to be in range: the conversions below
    // are those of first_position and its kin.
    const gw::Status runs = gw::Status::bad_runs;
    if (t.m == 0) return n == 0 ? gw::Status::ok : at(-1, runs);
    if (first_position(t, 0) != 0) return at(0, runs);
    if (last_position(t, 0) != n - 1) return at(1, runs);
    for (int e = 0; e < t.m; ++e) {
        if (first_position(t, e) > last_position(t, e)) return at(2 * std::ptrdiff_t(e), runs);
        if (is_leaf(t, e)) continue;
        int a = first_child(t, e), b = second_child(t, e);
        if (first_position(t, a) != first_position(t, e)) return at(2 * std::ptrdiff_t(a), runs);
        if (first_position(t, b) != last_position(t, a) + 1) return at(2 * std::ptrdiff_t(b), runs);
        if (last_position(t, b) != last_position(t, e)) return at(2 * std::ptrdiff_t(b) + 1, runs);
    }
    return gw::Status::ok;
}

}  // namespace balltree
