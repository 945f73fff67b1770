// The ball tree builder: splits nodes top-down, depth first, into the record
// of record.h.
//
// A node whose run has fewer than `a` points, or whose radius is below
// 0.0001, is a leaf. Any other node is cut across the direction between two
// far-apart points, A and B: A is the point farthest from a random start
// point, B the point farthest from A. Points whose projection on A - B lies
// strictly above the mean projection go to the first child (A's side), the
// rest to the second, each keeping its order. The start point takes one draw
// of the C library's generator per split, in processing order.
#pragma once

#include <cstdint>

namespace balltree {

enum class GrowStatus {
    ok,
    empty_child,  // a split left one side empty (only through rounding)
    no_room,      // more nodes than `room`; not reached with grow_room's count
};

// Working storage of a build over n points of dimension d.
struct GrowScratch {
    double* points;     // d x n: the points in the current tree order
    int* order;         // n: 0-based data column of each position
    int* spare;         // n: the second side of a split
    double* projection; // n
    double* direction;  // d
    int* stack;         // 3 x room: (node, first, last) per pending node
};

// Minimum leaf size a as the builder takes it: any a <= 2 acts as 2, since a
// single point is always a leaf.
inline int grow_leaf_size(int a) { return a < 2 ? 2 : a; }

// The most nodes a tree over n points can have with leaf size b (from
// grow_leaf_size): one when n < b, else 2n - 2b + 3, which is 2n - 1 for
// b = 2. No node when n = 0.
inline std::int64_t grow_room(int n, int b) {
    if (n == 0) return 0;
    if (n < b) return 1;
    return 2 * std::int64_t(n) - 2 * std::int64_t(b) + 3;
}

// Builds the tree over the n columns of x (d rows) with leaf size a. The node
// arrays have `room` columns (pivots d x room, radius 1 x room, jumpindex and
// kids 2 x room); `m` receives the number of nodes written and `order` the
// 1-based data column of each position (n entries).
GrowStatus grow(const double* x, int d, int n, int a, int room, const GrowScratch& s, double* order,
                double* pivots, double* radius, double* jumpindex, double* kids, int& m);

}  // namespace balltree
