// k-nearest-neighbour search over a ball tree (record.h): for every test
// point, the k training points nearest to it, walking the tree depth first,
// nearer child first, and passing over every node whose distance bound
// cannot beat the k-th best distance found so far.
//
// Results are k x nt, column i for test point i: I holds 1-based tree-order
// positions and D their Euclidean distances, ascending down the column. With
// fewer than k candidates (u of them, u > 0) the nearest fills rows 1 to
// k - u + 1 and the others follow in ascending order; with none, every row
// holds position 0 and distance Inf.
#pragma once

#include "interrupt.h"
#include "record.h"

namespace balltree {

// x: d x n training points in tree order; testx: d x nt; the record must
// have passed `check` over these n points, and its height be the one `check`
// found. k <= 0 writes nothing. The status is ok or no_memory (working
// storage could not be had; the results are then incomplete).
//
// near_all makes one stack and one heap and searches the test points with
// them in turn. near_threaded shares the test points among a team of
// gw::team_size(nt) threads (gateway/team.h, where compiled with it), in
// contiguous blocks of the searches, each thread with a stack and a heap of
// its own, all made before the searches begin for the threads the team has:
// no_memory then means that no search ran.
// Both give the same results, bit for bit, at any number of threads.
// Both look at `interrupt` every millisecond or so of searching, within a
// search too (between forks and every few thousand points of a leaf), and
// return interrupted, the results incomplete, once it is raised.
gw::Status near_all(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k,
                    double* I, double* D, gw::Interrupt& interrupt = gw::no_interrupt());
gw::Status near_threaded(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k,
                         double* I, double* D, gw::Interrupt& interrupt = gw::no_interrupt());

}  // namespace balltree
