// The candidate heap of the k-nearest search on its own (balltree/heap.h):
// its tie rule worked by hand on exact ties, where a heap that let the
// left child win a tie, or let an equal entry pass its parent, or let a
// candidate as far as the farthest displace it, would order the positions
// differently; and on whole-number distances, the held distances against
// a sort.
#include "heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();

struct Offer {
    double dist;
    int pos;
    bool taken;  // whether the heap changes
};

struct Case {
    const char* what;
    int cap, k;
    std::vector<Offer> offers;
    std::vector<double> I, D;  // rows after drain, nearest first
};

TEST(NearHeap, TieRuleOnExactTies) {
    const Case cases[] = {
        // Full of equal distances: another equal one is refused; a nearer
        // one replaces entry 0 and moves down the right child, which wins
        // the tie between children, so position 2 ends before 3.
        {"ties between children", 3, 3, {{2, 1, true}, {2, 2, true}, {2, 3, true}, {2, 4, false}, {1, 5, true}},
         {5, 2, 3}, {1, 2, 2}},
        // An entry equal to its parent stays below it: position 2, found
        // first, keeps entry 0 and is written last.
        {"equal to its parent", 3, 3, {{1, 1, true}, {3, 2, true}, {3, 3, true}}, {1, 3, 2}, {1, 3, 3}},
        // Fewer candidates than rows: the nearest fills the first rows.
        {"fewer than k", 2, 4, {{2, 1, true}, {1, 2, true}}, {2, 2, 2, 1}, {1, 1, 1, 2}},
        // A candidate exactly as far as the farthest held does not displace it.
        {"as far as the farthest", 2, 2, {{1, 7, true}, {4, 8, true}, {4, 9, false}, {0, 10, true}}, {10, 7}, {0, 1}},
        // NaN never passes the farthest, and is never farther than another.
        {"NaN refused when full", 1, 1, {{3, 1, true}, {std::numeric_limits<double>::quiet_NaN(), 2, false}}, {1},
         {3}},
        {"no candidate", 3, 2, {}, {0, 0}, {inf, inf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> dist(static_cast<size_t>(c.cap));
        std::vector<int> pos(static_cast<size_t>(c.cap));
        balltree::Heap h{dist.data(), pos.data(), c.cap, 0};
        for (const Offer& o : c.offers) EXPECT_EQ(balltree::offer(h, o.dist, o.pos), o.taken) << o.pos;
        std::vector<double> I(static_cast<size_t>(c.k), -1), D(static_cast<size_t>(c.k), -1);
        balltree::drain(h, c.k, I.data(), D.data());
        EXPECT_EQ(I, c.I);
        EXPECT_EQ(D, c.D);
        EXPECT_EQ(h.u, 0);
    }
}

TEST(NearHeap, HoldsTheNearestOnWholeNumbers) {
    // Many equal distances: the rows hold the cap smallest distances
    // ascending, every position once, each with its own distance; a
    // candidate is taken exactly when the heap is not full or strictly
    // nearer than the farthest held.
    std::mt19937 gen(3);
    for (int trial = 0; trial < 200; ++trial) {
        int cap = 1 + trial % 9, count = trial % 40;
        std::vector<double> all(static_cast<size_t>(count));
        for (double& v : all) v = double(gen() % 6);
        std::vector<double> dist(static_cast<size_t>(cap));
        std::vector<int> pos(static_cast<size_t>(cap));
        balltree::Heap h{dist.data(), pos.data(), cap, 0};
        for (int p = 0; p < count; ++p) {
            bool expected = h.u < cap || all[size_t(p)] < *std::max_element(dist.begin(), dist.begin() + h.u);
            EXPECT_EQ(balltree::offer(h, all[size_t(p)], p + 1), expected);
        }
        int held = std::min(cap, count);
        std::vector<double> I(static_cast<size_t>(held)), D(static_cast<size_t>(held));
        balltree::drain(h, held, I.data(), D.data());
        std::vector<double> want = all;
        std::sort(want.begin(), want.end());
        want.resize(size_t(held));
        EXPECT_EQ(D, want) << "trial " << trial;
        std::vector<double> seen = I;
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "trial " << trial;
        for (int r = 0; r < held; ++r) EXPECT_EQ(all[size_t(I[size_t(r)] - 1)], D[size_t(r)]) << "trial " << trial;
    }
}

}  // namespace
