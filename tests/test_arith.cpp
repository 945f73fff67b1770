// The shared arithmetic helpers on hand-made data, where their grouping and
// early stop show in the result.
#include "arith.h"
#include "index.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(Arith, BoundedDistanceStopsAfterTheFirstGroupAboveTheBound) {
    // Squared differences 1,1,1,1 | 4,4,4,4 | 9 (a coordinate after the groups).
    std::vector<double> a = {1, 1, 1, 1, 2, 2, 2, 2, 3}, b(9, 0.0);
    EXPECT_EQ(gw::sqdist(9, a.data(), b.data()), 29);
    EXPECT_EQ(gw::sqdist_bounded(9, a.data(), b.data(), 3.9), 4);    // stops after one group
    EXPECT_EQ(gw::sqdist_bounded(9, a.data(), b.data(), 4.0), 20);   // 4 is not above 4
    EXPECT_EQ(gw::sqdist_bounded(9, a.data(), b.data(), 19.0), 20);  // stops after the second
    EXPECT_EQ(gw::sqdist_bounded(9, a.data(), b.data(), 20.0), 29);  // the tail is never tested
    EXPECT_EQ(gw::sqdist_bounded(3, a.data(), b.data(), 0.0), 3);    // no full group: no test
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(gw::sqdist_bounded(9, a.data(), b.data(), nan), 29);   // a NaN bound never stops
}

TEST(Arith, BoundedDistanceRunToTheEndEqualsTheFullOne) {
    std::vector<double> a(37), b(37);
    for (int i = 0; i < 37; ++i) a[i] = std::sin(i + 0.1), b[i] = std::cos(3.0 * i);
    double full = gw::sqdist(37, a.data(), b.data());
    EXPECT_EQ(gw::sqdist_bounded(37, a.data(), b.data(), full), full);
}

TEST(Arith, DotpGroupsEightLanesThenTheTail) {
    // Ones next to 1e16 vanish in one running sum but survive when the lanes
    // are combined pairwise; the tail element comes after the lanes.
    std::vector<double> a = {1e16, 1, 1, 1, 1, 1, 1, 1, 1}, b(9, 1.0);
    volatile double big = 1e16;  // keeps the compiler from folding the sums differently
    double lanes = ((big + 1.0) + (1.0 + 1.0)) + ((1.0 + 1.0) + (1.0 + 1.0));
    double running = big;
    for (int i = 1; i < 8; ++i) running += 1.0;
    ASSERT_NE(lanes, running);
    EXPECT_EQ(gw::dotp(8, a.data(), b.data()), lanes);
    EXPECT_EQ(gw::dotp(9, a.data(), b.data()), lanes + 1.0);
    double running7 = big;
    for (int i = 1; i < 7; ++i) running7 += 1.0;
    EXPECT_EQ(gw::dotp(7, a.data(), b.data()), running7);  // shorter than a block: one running sum
    EXPECT_EQ(gw::dotp(0, a.data(), b.data()), 0);
    EXPECT_EQ(gw::dotp(-3, a.data(), b.data()), 0);
}

TEST(Index, ValueMinusOneTruncatedTowardZero) {
    struct Case {
        double v;
        bool ok;
        int i;
    } cases[] = {
        {1, true, 0}, {2.9, true, 1}, {0.5, true, 0}, {3.999, true, 2}, {3, true, 2},
        {4, false, 0}, {0, false, 0}, {-0.5, false, 0}, {1e300, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {-std::numeric_limits<double>::infinity(), false, 0},
    };
    for (const auto& c : cases) {
        int i = -7;
        EXPECT_EQ(gw::to_index(c.v, 3, i), c.ok) << c.v;
        EXPECT_EQ(i, c.ok ? c.i : -7) << c.v;
    }
    // No element: even 0.5, whose whole part is the first, names nothing.
    for (double v : {0.5, 1.0, -0.5}) {
        int i = -7;
        EXPECT_FALSE(gw::to_index(v, 0, i)) << v;
        EXPECT_EQ(i, -7);
    }
    EXPECT_EQ(gw::to_number(0), 1.0);
}

// The one policy for counts given as doubles (k, leaf sizes, node counts).
TEST(Index, CountIsTheWholePartWithinThe32BitRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        bool ok;
        int c;
    } cases[] = {
        {3, true, 3}, {3.7, true, 3}, {0, true, 0}, {-0.5, true, 0}, {-2.5, true, -2},
        {2147483647.0, true, 2147483647}, {2147483647.9, true, 2147483647},
        {-2147483648.0, true, -2147483647 - 1}, {-2147483648.9, true, -2147483647 - 1},
        {2147483648.0, false, 0}, {-2147483649.0, false, 0}, {1e300, false, 0},
        {inf, false, 0}, {-inf, false, 0}, {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (const auto& c : cases) {
        int k = -7;
        EXPECT_EQ(gw::to_count(c.v, k), c.ok) << c.v;
        EXPECT_EQ(k, c.ok ? c.c : -7) << c.v;
    }
}

// The plug-ins are built so that no product is fused into an add: the
// squared distances of many random pairs equal, bit for bit, the same
// arithmetic done here without fusing (this file is built so too). A build
// that fuses, where the machine has the instruction, changes the last bits
// of some of them: the inner products have 17 terms, so every lane of
// dotp adds a product to a partial sum, and the tail adds one more.
TEST(Build, ProductsAreNeverFusedIntoAdds) {
    const int d = 17, n = 40, m = 200;
    auto x = uniform(size_t(d) * n, 21);
    auto a = numbers(m, n, 22), b = numbers(m, n, 23);
    auto o = mexhost::call("pairgap", 1, mexhost::doubles(d, n, x), mexhost::row(a), mexhost::row(b));
    expect_ok(o);
    auto got = mexhost::values(o.results[0].get());
    for (int j = 0; j < m; ++j) {
        const double *p = gw::col(x.data(), d, int(a[j]) - 1), *q = gw::col(x.data(), d, int(b[j]) - 1);
        double s = gw::dotp(d, p, q);
        EXPECT_EQ(got[j], ((gw::dotp(d, p, p) + gw::dotp(d, q, q)) - s) - s) << "pair " << j;
    }
}

}  // namespace
