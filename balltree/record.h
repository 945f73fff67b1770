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
// contiguous run of positions, and the searchers read the point at position
// p from column p of a training matrix already put into this order.
#pragma once

#include "index.h"

#include <cstddef>
#include <new>
#include <vector>

namespace balltree {

// The four node fields as the searchers read them; m = number of nodes.
struct Record {
    const double* pivots;
    const double* radius;
    const double* jumpindex;
    const double* kids;
    int m;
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

enum class Fault { none, kids, positions, memory };

// What a searcher needs of a record it did not build itself, over n training
// points: every position names one of them, and the kids form a tree below
// the root: every child number of an internal node exceeds the node's own
// and is at most m, and no node is named as a child twice. Children above
// their parents rule out cycles; a node with one parent only rules out
// shared subtrees, whose walks would multiply at every level. A walk from
// the root then visits each node at most once.
inline Fault check(const Record& t, int n) {
    for (int e = 0; e < t.m; ++e) {
        int f, l;
        if (!gw::to_index(t.jumpindex[2 * std::ptrdiff_t(e)], n, f) ||
            !gw::to_index(t.jumpindex[2 * std::ptrdiff_t(e) + 1], n, l))
            return Fault::positions;
    }
    try {
        std::vector<bool> named(std::size_t(t.m), false);
        for (int e = 0; e < t.m; ++e) {
            if (is_leaf(t, e)) continue;
            for (std::ptrdiff_t j = 2 * std::ptrdiff_t(e); j < 2 * std::ptrdiff_t(e) + 2; ++j) {
                int c;
                if (!gw::to_index(t.kids[j], t.m, c) || c <= e || named[c]) return Fault::kids;
                named[c] = true;
            }
        }
    } catch (const std::bad_alloc&) {
        return Fault::memory;
    }
    return Fault::none;
}

}  // namespace balltree
