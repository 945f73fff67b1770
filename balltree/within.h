// Cutoff search over a ball tree (record.h): every pair of a test point and a
// training point whose squared distance lies strictly below the larger of
// their two cutoffs (squared distances too), found by walking the tree once
// per test point and entering only nodes that can hold such a pair.
//
// Pairs leave through a sink, two values each: the 1-based test point number,
// then the 1-based tree-order position of the training point. They come by
// test point, and within one test point in the order of the walk (the second
// child of a node before the first). The sink's storage grows while the
// search runs, by the room rule below, so that the number of growths, each
// of which a caller may show, is part of the behaviour.
#pragma once

#include "interrupt.h"
#include "record.h"
#include "status.h"

#include <cstddef>
#include <cstdint>

namespace balltree {

// Where the pairs go: a block of 2 x columns doubles that the kernel fills
// from the start. Each call hands out the block in `data` and returns true,
// or returns false when storage for that many columns cannot be had (the
// kernel then stops with no_memory). A sink never ends the call itself.
class PairSink {
public:
    // The first block, before any pair.
    virtual bool start(std::size_t columns, double*& data) = 0;
    // A growth: a block of `columns` columns (never fewer than the last one
    // had) that begins with the `written` values written so far.
    virtual bool grow(std::size_t columns, std::size_t written, double*& data) = 0;

protected:
    ~PairSink() = default;
};

// The room rule, in columns. The room starts at 20 nt; once the values
// written reach the room less one, it becomes
//     2 ceil(((room * 0.5) * (nt + 1)) / i * 1.1)
// evaluated in double in this order, with i the 1-based number of the test
// point being searched: the pairs so far extrapolated to all test points,
// a tenth added, doubled. The room is kept as a double, which holds every
// value the rule can reach, so that it never overflows. A block never takes
// more columns than the nt x n pairs there can be: the sink is asked for
// min(room, nt x n) columns (at a growth, never fewer than the last block
// had, so that such a growth keeps its block).
double first_room(int nt);
double next_room(double room, int nt, int i);

// x: d x n training points in tree order, with `cutoffs` their n cutoffs in
// the same order; testx: d x nt test points, `testcutoffs` their nt cutoffs;
// the record must have passed `check` over the n points, with its height.
// On ok, `pairs` pairs have been written. The status is ok, no_memory
// (the search's own storage or the sink's block could not be had; `pairs`
// then counts what was written) or interrupted (`interrupt` was raised; it
// is looked at every millisecond or so of the walk, within a test point's
// walk too).
gw::Status within(const double* x, int d, int n, const double* cutoffs, const Record& t, const double* testx, int nt,
                  const double* testcutoffs, PairSink& sink, std::size_t& pairs,
                  gw::Interrupt& interrupt = gw::no_interrupt());

}  // namespace balltree
