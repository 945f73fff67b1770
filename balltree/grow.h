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

#include "cpu.h"
#include "interrupt.h"
#include "status.h"

#include <vector>

namespace balltree {

// The node arrays of a built tree, column e for node e (0-based): pivots
// d x m, radius 1 x m, jumpindex 2 x m, kids 2 x m, as the host sees them.
// They grow with the tree: up to 2n - 1 nodes for n distinct points.
struct Nodes {
    int m = 0;
    std::vector<double> pivots, radius, jumpindex, kids;
};

// Builds the tree over the n columns of x (d rows) with minimum leaf size a;
// any a <= 2 acts as 2, since a single point is always a leaf. `order`
// receives the 1-based data column of each position (n entries), `nodes`
// the node arrays. With n = 0 there is no node. All working storage is
// released before the call returns, whatever its status: ok, empty_child (a
// split left one side empty, only through rounding; no tree), no_memory
// (working storage could not be had; no tree) or interrupted (`interrupt`
// was raised; it is looked at between nodes, every millisecond or so of
// work; no tree). `simd` bounds the instruction sets the passes may use
// (tests name each one): every one gives the same tree.
gw::Status grow(const double* x, int d, int n, int a, double* order, Nodes& nodes,
                gw::Interrupt& interrupt = gw::no_interrupt(), gw::Simd simd = gw::widest_simd());

// The same build with the passes over every large node's points shared
// among a team of threads (gateway/team.h, where compiled with it): the same
// tree, bit for bit, from the same draws, at any number of threads. The
// nodes themselves are split one after another: each split's draw follows
// every draw of the subtrees processed before it.
// Its passes run to their end: the calling thread looks between nodes.
gw::Status grow_threaded(const double* x, int d, int n, int a, double* order, Nodes& nodes,
                         gw::Interrupt& interrupt = gw::no_interrupt(), gw::Simd simd = gw::widest_simd());

}  // namespace balltree
