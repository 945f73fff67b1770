// ballgrow, ballnear and ballnearpar through the in-process host: the tree's
// invariants on random and degenerate data, one small tree checked exactly
// from known draws of the C generator, every tree bit for bit against a plain
// transcription of the build rules, searches against brute force and
// against a plain transcription of the search rules (ties on integer grids),
// the twins against each other, the checks and our own refusals.
#include "arith.h"
#include "grow.h"
#include "lanes.h"
#include "memory_cap.h"
#include "messages.h"
#include "support.h"
#include "team.h"
#include "tree_support.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Every invariant of the record, and the leaf rule of the builder: a node is
// a leaf exactly when it has fewer than a points or a radius below 0.0001.
// Centres and radii are compared with a tolerance (NaN data: see the caller).
void expect_invariants(const std::vector<double>& X, int d, int n, double a, const Tree& t) {
    std::vector<double> sorted = t.order;
    std::sort(sorted.begin(), sorted.end());
    for (int j = 0; j < n; ++j) ASSERT_EQ(sorted[j], j + 1) << "order is not a permutation";
    if (n == 0) {
        EXPECT_EQ(t.m, 0);
        return;
    }
    ASSERT_EQ(t.m % 2, 1);
    EXPECT_EQ(t.jumpindex[0], 1);
    EXPECT_EQ(t.jumpindex[1], n);
    auto x = tree_order(X, d, t);
    std::vector<int> covered(n, 0), firsts;
    for (int e = 0; e < t.m; ++e) {
        int f = int(t.jumpindex[2 * e]) - 1, l = int(t.jumpindex[2 * e + 1]) - 1, cnt = l - f + 1;
        ASSERT_TRUE(f >= 0 && f <= l && l < n) << "node " << e + 1;
        double far = 0;
        for (int r = 0; r < d; ++r) {
            double mean = 0;
            for (int p = f; p <= l; ++p) mean += x[size_t(p) * d + r];
            mean /= cnt;
            EXPECT_NEAR(t.pivots[size_t(e) * d + r], mean, 1e-9 * (1 + std::fabs(mean))) << "node " << e + 1;
        }
        for (int p = f; p <= l; ++p)
            far = std::max(far, gw::sqdist(d, t.pivots.data() + size_t(e) * d, x.data() + size_t(p) * d));
        EXPECT_GE(t.radius[e], 0);
        EXPECT_NEAR(t.radius[e], std::sqrt(far), 1e-9 * (1 + std::sqrt(far))) << "node " << e + 1;
        bool leaf = t.kids[2 * e] == -1;
        EXPECT_EQ(leaf, cnt < a || t.radius[e] < 0.0001) << "node " << e + 1;
        if (leaf) {
            EXPECT_EQ(t.kids[2 * e + 1], -1);
            for (int p = f; p <= l; ++p) ++covered[p];
            continue;
        }
        int ca = int(t.kids[2 * e]) - 1, cb = int(t.kids[2 * e + 1]) - 1;
        ASSERT_TRUE(ca > e && cb == ca + 1 && cb < t.m) << "node " << e + 1;
        firsts.push_back(ca + 1);
        EXPECT_EQ(t.jumpindex[2 * ca], f + 1);
        EXPECT_EQ(t.jumpindex[2 * ca + 1] + 1, t.jumpindex[2 * cb]);
        EXPECT_EQ(t.jumpindex[2 * cb + 1], l + 1);
    }
    for (int p = 0; p < n; ++p) EXPECT_EQ(covered[p], 1) << "leaves must partition the positions";
    // Split k creates nodes 2k and 2k + 1.
    std::sort(firsts.begin(), firsts.end());
    for (size_t s = 0; s < firsts.size(); ++s) EXPECT_EQ(firsts[s], 2 * int(s) + 2);
}

TEST(BallGrow, InvariantsOnRandomAndDegenerateData) {
    struct Case {
        const char* what;
        int d, n;
        double a;
        std::vector<double> X;
        int nodes;  // expected node count, or 0 for any
    };
    auto copies = [](int d, int n, int distinct) {
        auto base = uniform(size_t(d) * distinct, 5);
        std::vector<double> X(size_t(d) * n);
        for (int j = 0; j < n; ++j)
            for (int r = 0; r < d; ++r) X[size_t(j) * d + r] = base[size_t(j % distinct) * d + r];
        return X;
    };
    std::vector<double> same(3 * 40);
    for (int j = 0; j < 40; ++j) same[3 * j] = 7, same[3 * j + 1] = -2, same[3 * j + 2] = 0.5;
    Case cases[] = {
        {"random, a = 15", 3, 2000, 15, uniform(3 * 2000, 1), 0},
        {"random, a = 1: one point per leaf", 5, 300, 1, uniform(5 * 300, 2), 599},
        {"random, wide", 37, 500, 4, uniform(37 * 500, 3), 0},
        {"duplicates", 2, 600, 2, copies(2, 600, 7), 13},
        {"one point", 4, 1, 15, uniform(4, 4), 1},
        {"a > n", 3, 50, 51, uniform(3 * 50, 6), 1},
        {"a = n splits", 3, 50, 50, uniform(3 * 50, 7), 0},
        {"all columns identical", 3, 40, 1, same, 1},
        {"no rows", 0, 30, 1, {}, 1},
        {"no columns", 3, 0, 1, {}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = grow(c.X, c.d, c.n, c.a);
        expect_invariants(c.X, c.d, c.n, c.a, t);
        if (c.nodes) {
            EXPECT_EQ(t.m, c.nodes);
        }
    }
    // The one-point tree, exactly.
    Tree t = grow({1.5, -2}, 2, 1, 15);
    EXPECT_EQ(t.order, (std::vector<double>{1}));
    EXPECT_EQ(t.pivots, (std::vector<double>{1.5, -2}));
    EXPECT_EQ(t.radius, (std::vector<double>{0}));
    EXPECT_EQ(t.jumpindex, (std::vector<double>{1, 1}));
    EXPECT_EQ(t.kids, (std::vector<double>{-1, -1}));
}

TEST(BallGrow, NaNMakesTheRootALeaf) {
    auto X = uniform(3 * 100, 8);
    X[3 * 40 + 1] = nan;
    Tree t = grow(X, 3, 100, 1);
    ASSERT_EQ(t.m, 1);
    EXPECT_TRUE(std::isnan(t.pivots[1]));
    EXPECT_EQ(t.radius[0], 0);
    EXPECT_EQ(t.jumpindex, (std::vector<double>{1, 100}));
    EXPECT_EQ(t.kids, (std::vector<double>{-1, -1}));
    std::vector<double> identity(100);
    std::iota(identity.begin(), identity.end(), 1.0);
    EXPECT_EQ(t.order, identity);
}

// The next three draws of the generator after seeding it with s, as the
// builder takes them.
std::vector<int> draws(unsigned s, int count) {
    std::srand(s);
    std::vector<int> r(count);
    for (int& v : r) v = std::rand() & 0x7FFF;
    return r;
}

TEST(BallGrow, SmallTreeFromKnownDraws) {
    // Points 0, 1, 5, 6 on a line, a = 1: three splits, seven nodes. The
    // root's start point decides which pair becomes the first child (the
    // side of the point farthest from the start); each pair's start point
    // becomes its second child.
    const std::vector<double> X = {0, 1, 5, 6};
    bool low_start = false, high_start = false;
    for (unsigned s : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
        SCOPED_TRACE(s);
        auto R = draws(s, 3);
        int start = int(std::floor(R[0] * 0x1p-15 * 4));
        (start < 2 ? low_start : high_start) = true;
        // Columns (1-based) of the pairs, in the order of the root's run after the split.
        std::vector<int> first = start < 2 ? std::vector<int>{3, 4} : std::vector<int>{1, 2};
        std::vector<int> second = start < 2 ? std::vector<int>{1, 2} : std::vector<int>{3, 4};
        // A pair split by draw R: the start is position floor(R * 2^-15 * 2);
        // the other point is farther from it, so it comes first.
        auto split = [](const std::vector<int>& pair, int R) {
            int s = int(std::floor(R * 0x1p-15 * 2));
            return std::vector<int>{pair[1 - s], pair[s]};
        };
        auto second_split = split(second, R[1]);  // node 3 is split before node 2
        auto first_split = split(first, R[2]);
        auto value = [&](int column) { return X[column - 1]; };

        mexhost::seed(s);
        Tree t = grow(X, 1, 4, 1);
        ASSERT_EQ(t.m, 7);
        EXPECT_EQ(t.order, (std::vector<double>{double(first_split[0]), double(first_split[1]),
                                                double(second_split[0]), double(second_split[1])}));
        double mid_first = (value(first[0]) + value(first[1])) / 2;
        double mid_second = (value(second[0]) + value(second[1])) / 2;
        EXPECT_EQ(t.pivots, (std::vector<double>{3, mid_first, mid_second, value(second_split[0]),
                                                 value(second_split[1]), value(first_split[0]),
                                                 value(first_split[1])}));
        EXPECT_EQ(t.radius, (std::vector<double>{3, 0.5, 0.5, 0, 0, 0, 0}));
        EXPECT_EQ(t.jumpindex, (std::vector<double>{1, 4, 1, 2, 3, 4, 3, 3, 4, 4, 1, 1, 2, 2}));
        EXPECT_EQ(t.kids, (std::vector<double>{2, 3, 6, 7, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1}));
    }
    EXPECT_TRUE(low_start && high_start) << "choose seeds that start the root on both sides";
}

// The build rules transcribed plainly, one point at a time, with the
// arithmetic of arith.h: the centre summed coordinate by coordinate in
// position order, every distance gw::sqdist, every projection gw::dotp, the
// threshold summed in position order. Draws as the builder takes them, one
// per split. Returns false where a split leaves a side empty.
bool plain_tree(const std::vector<double>& X, int d, int n, int a, Tree& t) {
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto point = [&](int p) { return &X[size_t(order[p]) * d]; };
    auto farthest = [&](int f, int l, const double* ref) {
        int best = f;
        double far = 0;
        for (int p = f; p <= l; ++p) {
            double s = gw::sqdist(d, ref, point(p));
            if (s > far) far = s, best = p;
        }
        return std::make_pair(best, far);
    };
    t.m = 1;
    const size_t room = 2 * size_t(n);  // nodes
    t.pivots.assign(d * room, 0);
    t.radius.assign(room, 0);
    t.jumpindex.assign(2 * room, 0);
    t.kids.assign(2 * room, 0);
    std::vector<std::array<int, 3>> stack{{0, 0, n - 1}};
    while (!stack.empty()) {
        auto [e, f, l] = stack.back();
        stack.pop_back();
        int cnt = l - f + 1;
        double* mu = &t.pivots[size_t(e) * d];
        for (int r = 0; r < d; ++r) {
            double s = 0;
            for (int p = f; p <= l; ++p) s += point(p)[r];
            mu[r] = s / cnt;
        }
        t.radius[e] = std::sqrt(farthest(f, l, mu).second);
        t.jumpindex[2 * e] = f + 1, t.jumpindex[2 * e + 1] = l + 1;
        if (cnt < a || t.radius[e] < 0.0001) {
            t.kids[2 * e] = t.kids[2 * e + 1] = -1;
            continue;
        }
        t.kids[2 * e] = t.m + 1, t.kids[2 * e + 1] = t.m + 2;
        int start = f + int(std::floor((std::rand() & 0x7FFF) * 0x1p-15 * cnt));
        int pa = farthest(f, l, point(start)).first;
        int pb = farthest(f, l, point(pa)).first;
        std::vector<double> v(d), proj;
        for (int r = 0; r < d; ++r) v[r] = point(pa)[r] - point(pb)[r];
        double sum = 0;
        for (int p = f; p <= l; ++p) sum += proj.emplace_back(gw::dotp(d, point(p), v.data()));
        double tau = sum / cnt;
        std::vector<int> first, second;
        for (int p = f; p <= l; ++p) (tau < proj[p - f] ? first : second).push_back(order[p]);
        if (first.empty() || second.empty()) return false;
        std::copy(first.begin(), first.end(), order.begin() + f);
        std::copy(second.begin(), second.end(), order.begin() + f + first.size());
        int K = int(first.size());
        stack.push_back({t.m, f, f + K - 1});
        stack.push_back({t.m + 1, f + K, l});
        t.m += 2;
    }
    t.order.assign(order.begin(), order.end());
    for (double& o : t.order) ++o;
    t.pivots.resize(size_t(d) * t.m);
    for (auto* v : {&t.radius, &t.jumpindex, &t.kids}) v->resize(v->size() / room * t.m);
    return true;
}

// d x n whole numbers from -2 to 1: exact ties among distances, and
// projections on the threshold.
std::vector<double> grid(int d, int n, unsigned seed) {
    auto v = numbers(size_t(d) * n, 4, seed);
    for (double& x : v) x -= 2;
    return v;
}

TEST(BallGrow, SameBitsAsThePlainRules) {
    // Small whole numbers give exact ties among distances and projections on
    // the threshold; the dimensions take every fixed instance, tails after
    // groups of four and of eight, and wide points. The plug-in, and the
    // kernel called directly on every instruction set the processor has
    // (its passes have wider forms: AVX2 at run-time dimensions, AVX-512
    // eight points at a time at d = 3), serial and threaded.
    struct Case {
        const char* what;
        int d, n, a;
        std::vector<double> X;
    };
    Case cases[] = {
        {"d = 1", 1, 400, 1, uniform(400, 41)},
        {"d = 3", 3, 3000, 15, uniform(3 * 3000, 42)},
        {"d = 3 on a grid", 3, 803, 2, grid(3, 803, 62)},
        {"d = 3, fewer points than a block of eight", 3, 7, 1, uniform(3 * 7, 63)},
        {"d = 8 on a grid", 8, 600, 2, grid(8, 600, 43)},
        {"d = 9", 9, 700, 5, uniform(9 * 700, 44)},
        {"d = 16", 16, 2000, 15, uniform(16 * 2000, 45)},
        {"d = 16 on a grid", 16, 800, 1, grid(16, 800, 46)},
        {"d = 37", 37, 900, 7, uniform(37 * 900, 47)},
        {"d = 64", 64, 1500, 15, uniform(64 * 1500, 48)},
        {"d = 64 on a grid", 64, 500, 3, grid(64, 500, 49)},
        {"d = 66, wide values", 66, 400, 4, uniform(66 * 400, 50, -1e8, 1e8)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned s : {7u, 8u}) {
            std::srand(s);
            Tree want;
            ASSERT_TRUE(plain_tree(c.X, c.d, c.n, c.a, want));
            mexhost::seed(s);
            Tree t = grow(c.X, c.d, c.n, c.a);
            ASSERT_EQ(t.m, want.m);
            EXPECT_EQ(t.order, want.order);
            EXPECT_EQ(t.pivots, want.pivots);
            EXPECT_EQ(t.radius, want.radius);
            EXPECT_EQ(t.jumpindex, want.jumpindex);
            EXPECT_EQ(t.kids, want.kids);
            for (auto simd : {gw::Simd::plain, gw::Simd::sse2, gw::Simd::avx2, gw::Simd::avx512}) {
                if (!gw::simd_available(simd)) continue;
                for (auto build : {balltree::grow, balltree::grow_threaded}) {
                    SCOPED_TRACE(testing::Message() << "kernel, instruction set " << int(simd)
                                                    << (build == balltree::grow ? "" : ", threaded"));
                    std::srand(s);
                    balltree::Nodes k;
                    std::vector<double> order(size_t(c.n));
                    ASSERT_EQ(build(c.X.data(), c.d, c.n, c.a, order.data(), k, gw::no_interrupt(), simd), gw::Status::ok);
                    ASSERT_EQ(k.m, want.m);
                    EXPECT_TRUE(order == want.order && k.pivots == want.pivots && k.radius == want.radius &&
                                k.jumpindex == want.jumpindex && k.kids == want.kids);
                }
            }
        }
    }
}

TEST(BallGrow, ProjectionOnTheThresholdGoesToTheSecondChild) {
    // 0, 1, 2: the middle point projects exactly onto the mean projection.
    for (unsigned s : {1u, 2u, 3u, 4u, 5u, 6u}) {
        mexhost::seed(s);
        Tree t = grow({0, 1, 2}, 1, 3, 1);
        ASSERT_EQ(t.m, 5);
        int f = int(t.jumpindex[4]), l = int(t.jumpindex[5]);  // node 3, the second child
        ASSERT_EQ(l - f, 1);
        EXPECT_TRUE(t.order[f - 1] == 2 || t.order[l - 1] == 2) << "seed " << s;
    }
}

TEST(BallGrow, EveryLeafSizeUpToTwoActsAsTwo) {
    auto X = uniform(3 * 200, 9);
    mexhost::seed(3);
    Tree want = grow(X, 3, 200, 2);
    for (double a : {1.0, 0.0, -5.0, 2.9, -2147483648.0}) {
        mexhost::seed(3);
        Tree t = grow(X, 3, 200, a);
        EXPECT_EQ(t.order, want.order) << a;
        EXPECT_EQ(t.pivots, want.pivots) << a;
        EXPECT_EQ(t.kids, want.kids) << a;
    }
    // The largest leaf size makes the root a leaf; beyond it sizes are refused.
    EXPECT_EQ(grow(X, 3, 200, 2147483647.0).m, 1);
}

TEST(BallGrow, SubtreeWithoutPointsEndsTheCall) {
    // Copies of one point so large that their computed mean misses them:
    // the radius is not small, but every projection is 0, and the split
    // leaves the first side empty.
    double v = 0;
    for (int i = 1; i < 100 && v == 0; ++i) {
        double c = 1e12 + 0.1 * i;
        if (std::fabs(((c + c) + c) / 3 - c) >= 0.0001) v = c;
    }
    ASSERT_NE(v, 0);
    for (const char* name : {"ballgrow", "ballgrowpar"})
        expect_error(call(name, 5, doubles(1, 3, {v, v, v}), scalar(1)),
                     "A subtree with 0 elements was created. This should never happen!");
}

TEST(BallGrow, ChecksInOrderWithExactMessages) {
    // ballgrowpar refuses what ballgrow refuses, with the same messages.
    for (const char* name : {"ballgrow", "ballgrowpar"}) {
        SCOPED_TRACE(name);
        auto X = doubles(2, 3, {0, 0, 3, 4, 6, 8});
        auto a = scalar(2);
        expect_error(call(name, 5, X), msg::tree_inputs);
        expect_error(call(name, 1, X, a, a), msg::tree_inputs);
        expect_error(call(name, 1, X, a), "Needs 5 output arguments!");
        expect_error(call(name, 6, X, a), "Needs 5 output arguments!");
        expect_error(call(name, 4, singles(1, 1, {1}), a), "Needs 5 output arguments!");
        struct Case {
            Array X, a;
            const char* text;
        };
        Case cases[] = {
            {singles(2, 1, {1, 2}), scalar(2), msg::not_double},
            {int32s(1, 1, {1}), scalar(2), msg::not_double},
            {cell_row(scalar(1)), scalar(2), msg::not_double},
            {function_handle(), scalar(2), msg::not_double},
            {sparse(2, 3), scalar(2),
             "argument 1 (X) is sparse double 2x3; it must be a full (not sparse) double array."},
            {doubles(2, 1), int32s(1, 1, {2}),
             "argument 2 (a) is int32 1x1; the minimum leaf size must be a double number."},
            {doubles(2, 1), doubles(0, 0),
             "argument 2 (a) is double 0x0; the minimum leaf size must be a double number."},
            {doubles(2, 1), scalar(nan),
             "argument 2 (a) is NaN; the minimum leaf size must be a number whose whole part fits a 32-bit integer "
             "(not NaN or infinite)."},
            {doubles(2, 1), scalar(inf),
             "argument 2 (a) is Inf; the minimum leaf size must be a number whose whole part fits a 32-bit integer "
             "(not NaN or infinite)."},
            {doubles(2, 1), row({-2147483649.0, 1}),
             "argument 2 (a) holds -2147483649 at element 1; the minimum leaf size must be a number whose whole part "
             "fits a 32-bit integer (not NaN or infinite)."},
            {doubles(2, 1), cell_row(scalar(2)),
             "argument 2 (a) is cell 1x1; the minimum leaf size must be a double number."},
            {doubles(2, 1), function_handle(),
             "argument 2 (a) is function_handle 1x1; the minimum leaf size must be a double number."},
            {doubles(2, 1), sparse(1, 1),
             "argument 2 (a) is sparse double 1x1; the minimum leaf size must be a double number."},
        };
        for (auto& c : cases) expect_error(call(name, 5, c.X, c.a), c.text);
        // A leaf size given as a vector: its first element counts.
        expect_ok(call(name, 5, X, row({5, nan})));
    }
}

TEST(BallGrow, OutOfMemoryEndsTheCall) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    // 2^17 points on a line, far enough apart to be split down to one point
    // per leaf: the 4 MiB of working storage for the splits fit in the 8 MiB
    // left, the 2^18 - 1 nodes (12 MiB) do not.
    const int n = 1 << 17;
    auto X = doubles(1, n, uniform(n, 31, -1e6, 1e6)), a = scalar(1);
    for (const char* name : {"ballgrow", "ballgrowpar"})
        memory_cap::expect_refused_when_capped(name, 5, {X.get(), a.get()}, msg::out_of_memory, 8 << 20);
}

// ---- the searches ----------------------------------------------------------

struct Found {
    std::vector<double> I, D;
    size_t rows = 0, cols = 0;
};

Found near(const char* name, const std::vector<double>& x, int d, int n, const std::vector<double>& testx, int nt,
           double k, const Tree& t) {
    auto o = call(name, 2, doubles(d, n, x), doubles(d, nt, testx), scalar(k), t.arrays[1], t.arrays[2],
                  t.arrays[3], t.arrays[4]);
    expect_ok(o);
    Found f;
    if (o.failed) return f;
    f.I = values(o.results[0].get());
    f.D = values(o.results[1].get());
    f.rows = mxGetM(o.results[0].get());
    f.cols = mxGetN(o.results[0].get());
    EXPECT_EQ(mxGetM(o.results[1].get()), f.rows);
    EXPECT_EQ(mxGetN(o.results[1].get()), f.cols);
    return f;
}

// The search rules transcribed plainly: one bounded distance per point, every
// child pushed and pruned only when popped. The oracle for the tie rules.
Found reference(const std::vector<double>& x, int d, const std::vector<double>& testx, int nt, int k,
                const Tree& t) {
    Found out;
    out.rows = k;
    out.cols = nt;
    for (int i = 0; i < nt; ++i) {
        const double* q = &testx[size_t(i) * d];
        std::vector<double> dist(k);
        std::vector<int> pos(k);
        int u = 0;
        auto sift_down = [&](double v, int p) {
            int j = 0;
            for (;;) {
                int c = 2 * j + 1;
                if (c >= u) break;
                if (c + 1 < u && !(dist[c] > dist[c + 1])) ++c;
                if (!(dist[c] > v)) break;
                dist[j] = dist[c], pos[j] = pos[c], j = c;
            }
            dist[j] = v, pos[j] = p;
        };
        std::vector<std::pair<int, double>> stack{{0, 0.0}};
        while (!stack.empty()) {
            auto [e, b] = stack.back();
            stack.pop_back();
            if (u == k && b > dist[0]) continue;
            if (t.kids[2 * e] < 1) {
                double L = u == k ? dist[0] * dist[0] : inf;
                for (int p = int(t.jumpindex[2 * e]) - 1; p <= int(t.jumpindex[2 * e + 1]) - 1; ++p) {
                    double s = gw::sqdist_bounded(d, &x[size_t(p) * d], q, L);
                    if (!(s < L)) continue;
                    double delta = std::sqrt(s);
                    if (u < k) {
                        int j = u++;
                        while (j > 0 && delta > dist[(j - 1) / 2]) dist[j] = dist[(j - 1) / 2], pos[j] = pos[(j - 1) / 2], j = (j - 1) / 2;
                        dist[j] = delta, pos[j] = p + 1;
                    } else if (delta < dist[0]) {
                        sift_down(delta, p + 1);
                    } else {
                        continue;
                    }
                    L = u == k ? dist[0] * dist[0] : inf;
                }
                continue;
            }
            int a = int(t.kids[2 * e]) - 1, c = int(t.kids[2 * e + 1]) - 1;
            double da = std::sqrt(gw::sqdist(d, q, &t.pivots[size_t(a) * d]));
            double dc = std::sqrt(gw::sqdist(d, q, &t.pivots[size_t(c) * d]));
            double ba = std::max(da - t.radius[a], 0.0), bc = std::max(dc - t.radius[c], 0.0);
            if (da < dc) {
                stack.push_back({c, bc});
                stack.push_back({a, ba});
            } else {
                stack.push_back({a, ba});
                stack.push_back({c, bc});
            }
        }
        for (int r = k - 1; r >= 0; --r) {
            out.I.push_back(u ? pos[0] : 0);
            out.D.push_back(u ? dist[0] : inf);
            if (u > 0) {
                --u;
                sift_down(dist[u], pos[u]);
            }
        }
        std::reverse(out.I.end() - k, out.I.end());
        std::reverse(out.D.end() - k, out.D.end());
    }
    return out;
}

class BallNear : public ::testing::TestWithParam<const char*> {};

TEST_P(BallNear, MatchesBruteForceWithoutTies) {
    struct Case {
        int d, n, nt;
        double k, a;
    };
    Case cases[] = {{1, 300, 40, 5, 1}, {3, 2000, 200, 10, 15}, {4, 500, 50, 1, 3}, {5, 400, 30, 20, 7},
                    {8, 700, 40, 10, 15}, {9, 300, 30, 3, 2}, {16, 1500, 40, 10, 15}, {33, 400, 20, 7, 5}};
    for (auto& c : cases) {
        SCOPED_TRACE("d=" + std::to_string(c.d) + " k=" + std::to_string(int(c.k)));
        auto X = uniform(size_t(c.d) * c.n, c.d + 100, -3, 3);
        auto T = uniform(size_t(c.d) * c.nt, c.d + 200, -3.5, 3.5);
        Tree t = grow(X, c.d, c.n, c.a);
        auto x = tree_order(X, c.d, t);
        Found f = near(GetParam(), x, c.d, c.n, T, c.nt, c.k, t);
        int k = int(c.k);
        ASSERT_EQ(f.rows, size_t(k));
        ASSERT_EQ(f.cols, size_t(c.nt));
        for (int i = 0; i < c.nt; ++i) {
            std::vector<std::pair<double, int>> all(c.n);
            for (int p = 0; p < c.n; ++p) all[p] = {gw::sqdist(c.d, &x[size_t(p) * c.d], &T[size_t(i) * c.d]), p + 1};
            std::sort(all.begin(), all.end());
            for (int r = 0; r < k; ++r) {
                EXPECT_EQ(f.I[size_t(i) * k + r], all[r].second) << "test point " << i << " row " << r;
                EXPECT_EQ(f.D[size_t(i) * k + r], std::sqrt(all[r].first)) << "test point " << i << " row " << r;
            }
        }
    }
}

TEST_P(BallNear, TieRulesOnIntegerGrids) {
    // Whole coordinates on small grids: many equal distances, all exact.
    for (int d : {1, 2, 3, 5, 8}) {
        for (double a : {1.0, 4.0, 15.0}) {
            SCOPED_TRACE("d=" + std::to_string(d) + " a=" + std::to_string(a));
            const int n = 400, nt = 60;
            auto X = uniform(size_t(d) * n, d, 0, 4), T = uniform(size_t(d) * nt, d + 7, 0, 4);
            for (double& v : X) v = std::floor(v);
            for (double& v : T) v = std::floor(v);
            mexhost::seed(d);
            Tree t = grow(X, d, n, a);
            auto x = tree_order(X, d, t);
            for (int k : {1, 6, 25}) {
                Found f = near(GetParam(), x, d, n, T, nt, k, t);
                Found want = reference(x, d, T, nt, k, t);
                EXPECT_EQ(f.I, want.I) << "k=" << k;
                EXPECT_EQ(f.D, want.D) << "k=" << k;
            }
        }
    }
    // Two points at distance 1 from the test point, pivots equally far: the
    // second child is searched first, and the first child's point, found
    // later at the same distance, does not displace it.
    for (unsigned s : {1u, 2u, 3u, 4u}) {
        mexhost::seed(s);
        Tree t = grow({-1, 1}, 1, 2, 1);
        auto x = tree_order({-1, 1}, 1, t);
        double second = t.jumpindex[4];  // the position of node 3
        Found f = near(GetParam(), x, 1, 2, {0}, 1, 1, t);
        EXPECT_EQ(f.I, (std::vector<double>{second}));
        EXPECT_EQ(f.D, (std::vector<double>{1}));
        // With room for both, the later one ends in row 1.
        f = near(GetParam(), x, 1, 2, {0}, 1, 2, t);
        EXPECT_EQ(f.I, (std::vector<double>{3 - second, second}));
    }
}

TEST_P(BallNear, FewerCandidatesThanK) {
    // Four points 0, 1, 3, 7 and a test point at 0: k = 6 > n.
    const std::vector<double> X = {7, 0, 3, 1};
    Tree t = grow(X, 1, 4, 1);
    auto x = tree_order(X, 1, t);
    Found f = near(GetParam(), x, 1, 4, {0}, 1, 6.7, t);
    ASSERT_EQ(f.rows, 6u);
    auto pos = [&](double v) {
        for (int j = 0; j < 4; ++j)
            if (x[j] == v) return double(j + 1);
        return 0.0;
    };
    EXPECT_EQ(f.I, (std::vector<double>{pos(0), pos(0), pos(0), pos(1), pos(3), pos(7)}));
    EXPECT_EQ(f.D, (std::vector<double>{0, 0, 0, 1, 3, 7}));

    // A NaN point is never returned; with only NaN there is no candidate.
    std::vector<double> Y = {0, nan, 2};
    Tree u = grow(Y, 1, 3, 1);
    auto y = tree_order(Y, 1, u);
    f = near(GetParam(), y, 1, 3, {0.25}, 1, 3, u);
    for (double p : f.I) EXPECT_FALSE(std::isnan(y[size_t(p) - 1]));
    Tree v = grow({nan, nan}, 1, 2, 1);
    f = near(GetParam(), {nan, nan}, 1, 2, {0, 1}, 2, 2, v);
    EXPECT_EQ(f.I, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(f.D, (std::vector<double>(4, inf)));
    // A tree over no points: no candidate either.
    Tree none = grow({}, 2, 0, 1);
    f = near(GetParam(), {}, 2, 0, {0, 0, 1, 1, 2, 2}, 3, 2, none);
    EXPECT_EQ(f.I, (std::vector<double>(6, 0)));
    EXPECT_EQ(f.D, (std::vector<double>(6, inf)));
}

TEST_P(BallNear, ShapesAndCounts) {
    auto X = uniform(3 * 50, 11);
    Tree t = grow(X, 3, 50, 5);
    auto x = tree_order(X, 3, t);
    auto T = uniform(3 * 4, 12);
    struct Case {
        double k;
        int nt;
        size_t rows;
    };
    for (Case c : {Case{3, 0, 3}, Case{0, 4, 0}, Case{-2, 4, 0}, Case{-2147483648.0, 4, 0}, Case{0.9, 4, 0}, Case{2.9, 4, 2}}) {
        Found f = near(GetParam(), x, 3, 50, {T.begin(), T.begin() + 3 * c.nt}, c.nt, c.k, t);
        EXPECT_EQ(f.rows, c.rows) << c.k;
        EXPECT_EQ(f.cols, size_t(c.nt)) << c.k;
    }
    // A test point equal to a training point: distance 0 in row 1.
    Found f = near(GetParam(), x, 3, 50, {x.begin() + 3 * 17, x.begin() + 3 * 18}, 1, 4, t);
    EXPECT_EQ(f.I[0], 18);
    EXPECT_EQ(f.D[0], 0);

    // Result counts: slot 1 always, slot 2 on request; a third is empty.
    auto xa = doubles(3, 50, x), Ta = doubles(3, 4, T), k = scalar(2);
    for (int nlhs : {0, 1, 2, 3}) {
        auto o = call(GetParam(), nlhs, xa, Ta, k, t.arrays[1], t.arrays[2], t.arrays[3], t.arrays[4]);
        expect_ok(o);
        EXPECT_EQ(mxGetM(o.results[0].get()), 2u);
        if (nlhs >= 2) {
            EXPECT_EQ(mxGetN(o.results[1].get()), 4u);
        }
        if (nlhs == 3) {
            EXPECT_EQ(mxGetNumberOfElements(o.results[2].get()), 0u);
        }
    }
}

TEST_P(BallNear, ChecksAndRefusals) {
    const char* name = GetParam();
    auto X = uniform(2 * 20, 13);
    Tree t = grow(X, 2, 20, 3);
    auto x = doubles(2, 20, tree_order(X, 2, t));
    auto T = doubles(2, 3, uniform(6, 14));
    auto k = scalar(2);
    const mxArray* P = t.arrays[1].get();
    const mxArray* R = t.arrays[2].get();
    const mxArray* J = t.arrays[3].get();
    const mxArray* K = t.arrays[4].get();
    auto with = [&](int slot, const mxArray* a) {
        std::vector<const mxArray*> args{x.get(), T.get(), k.get(), P, R, J, K};
        args[slot] = a;
        return call(name, 2, args);
    };
    // Argument count first, then the result count.
    expect_error(call(name, 4, x, T, k, t.arrays[1], t.arrays[2], t.arrays[3]), msg::tree_inputs);
    expect_error(call(name, 1, std::vector<const mxArray*>{}), msg::tree_inputs);
    expect_error(call(name, 4, x, T, k, t.arrays[1], t.arrays[2], t.arrays[3], t.arrays[4]),
                 "Too many output arguments.");

    struct Case {
        int slot;
        Array a;
        std::string text;
    };
    int m = t.m;
    auto kids = t.kids, jump = t.jumpindex;
    auto changed = [](std::vector<double> v, size_t i, double value) {
        v[i] = value;
        return v;
    };
    // The root's children, 1-based, and a leaf.
    int ca = int(kids[0]), cb = int(kids[1]);
    int leaf = 0;
    while (kids[2 * leaf] != -1) ++leaf;
    auto every_leaf_all = jump;  // every leaf's run 1..20: each leaf scans every point
    for (int e = 0; e < m; ++e)
        if (kids[2 * e] == -1) every_leaf_all[2 * e] = 1, every_leaf_all[2 * e + 1] = 20;
    // What the refusals say after naming the argument and what it holds.
    const std::string M = std::to_string(m), full = "; it must be a full (not sparse) double array.",
                      number = "; it must be a double number.",
                      count = "; it must be a number whose whole part fits a 32-bit integer (not NaN or infinite).",
                      positions = "; each position must name a column of x: at least 1 and below 21 (the number of "
                                  "columns of x plus 1).",
                      children = "; each child number of a node with children (the column) must exceed the node's "
                                 "own number, be at most the number of nodes (" + M + "), and be named once.",
                      runs = "; the runs must split as the tree was built: the root's run is 1 to 20 (the columns "
                             "of x), every run holds at least one position, and a node's first child takes the first "
                             "part of its run and its second child the rest.";
    auto at = [](int r, int c) { return " at (" + std::to_string(r) + ", " + std::to_string(c) + ")"; };
    auto num = [](double v) { return std::to_string(int(v)); };
    const std::string jumps = "argument 6 (jumpindex) holds ", kid = "argument 7 (kids) holds ";
    Case cases[] = {
        {0, singles(2, 20, std::vector<float>(40)), msg::not_double},
        {0, sparse(2, 20), "argument 1 (x) is sparse double 2x20" + full},
        {1, int32s(2, 3, std::vector<int32_t>(6)), "argument 2 (testx) is int32 2x3" + full},
        {2, cell_row(scalar(2)), "argument 3 (k) is cell 1x1" + number},
        {2, function_handle(), "argument 3 (k) is function_handle 1x1" + number},
        {2, doubles(0, 1), "argument 3 (k) is double 0x1" + number},
        {2, scalar(nan), "argument 3 (k) is NaN" + count},
        {2, scalar(inf), "argument 3 (k) is Inf" + count},
        {2, scalar(2147483648.0), "argument 3 (k) is 2147483648" + count},
        {2, scalar(-inf), "argument 3 (k) is -Inf" + count},
        {1, doubles(3, 3), "argument 2 (testx) is double 3x3; it must have as many rows as argument 1 (x): 2."},
        {3, singles(2, 1, {0, 0}), "argument 4 (pivots) is single 2x1" + full},
        {4, sparse(1, 1), "argument 5 (radius) is sparse double 1x1" + full},
        {6, logicals(2, 1, {false, false}), "argument 7 (kids) is logical 2x1" + full},
        {3, doubles(3, m), "argument 4 (pivots) is double 3x" + M + "; it must have as many rows as argument 1 (x): 2."},
        {4, doubles(1, m - 1),
         "argument 5 (radius) is double 1x" + std::to_string(m - 1) + "; it must hold one entry per node of pivots: " + M +
             "."},
        {5, doubles(2, m + 1),
         "argument 6 (jumpindex) is double 2x" + std::to_string(m + 1) +
             "; it must have two rows and one column per node of pivots: 2x" + M + "."},
        {5, doubles(2 * m, 1),
         "argument 6 (jumpindex) is double " + std::to_string(2 * m) +
             "x1; it must have two rows and one column per node of pivots: 2x" + M + "."},
        {6, doubles(3, m),
         "argument 7 (kids) is double 3x" + M + "; it must have two rows and one column per node of pivots: 2x" + M +
             "."},
        {5, doubles(2, m, changed(jump, 2 * leaf + 1, 21)), jumps + "21" + at(2, leaf + 1) + positions},
        {5, doubles(2, m, changed(jump, 0, -0.5)), jumps + "-0.5" + at(1, 1) + positions},
        {5, doubles(2, m, changed(jump, 2 * leaf, nan)), jumps + "NaN" + at(1, leaf + 1) + positions},
        {6, doubles(2, m, changed(kids, 0, 1)), kid + "1" + at(1, 1) + children},  // the root its own child
        {6, doubles(2, m, changed(kids, 2 * (ca - 1), 1)), kid + "1" + at(1, ca) + children},  // back to the root
        {6, doubles(2, m, changed(kids, 1, m + 1)), kid + std::to_string(m + 1) + at(2, 1) + children},  // beyond the last
        {6, doubles(2, m, changed(kids, 1, ca)), kid + num(ca) + at(2, 1) + children},  // one child named twice
        {6, doubles(2, m, changed(kids, 0, nan)), kid + "NaN" + at(1, 1) + children},
        {6, doubles(2, m, changed(kids, 2 * (ca - 1) + 1, kids[1])), kid + num(kids[1]) + at(2, ca) + children},  // shared
        {5, doubles(2, m, changed(jump, 1, 19)), jumps + "19" + at(2, 1) + runs},  // position 20 left out
        {5, doubles(2, m, changed(jump, 0, 2)), jumps + "2" + at(1, 1) + runs},    // position 1 left out
        {5, doubles(2, m, changed(jump, 2 * (ca - 1), 2)), jumps + "2" + at(1, ca) + runs},  // first child starts late
        {5, doubles(2, m, changed(jump, 2 * (cb - 1), jump[2 * (cb - 1)] + 1)),
         jumps + num(jump[2 * (cb - 1)] + 1) + at(1, cb) + runs},  // a gap
        {5, doubles(2, m, changed(jump, 2 * (cb - 1), jump[2 * (cb - 1)] - 1)),
         jumps + num(jump[2 * (cb - 1)] - 1) + at(1, cb) + runs},  // an overlap
        {5, doubles(2, m, changed(jump, 2 * (cb - 1) + 1, 19)), jumps + "19" + at(2, cb) + runs},  // ends early
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.slot);
        expect_error(with(c.slot, c.a.get()), c.text);
    }
    // A leaf's empty run is refused at the leaf; every leaf given every point
    // at the first leaf whose run does not fit its parent's split.
    expect_error(with(5, doubles(2, m, changed(changed(jump, 2 * leaf, 20), 2 * leaf + 1, 1)).get()),
                 jumps + "20" + at(1, leaf + 1) + runs);
    auto o = with(5, doubles(2, m, every_leaf_all).get());
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.error.rfind(jumps + "1 at (1, ", 0), 0u) << o.error;
    EXPECT_NE(o.error.find(runs), std::string::npos) << o.error;
    // No nodes at all leave every point out.
    expect_error(call(name, 2, x, T, k, doubles(2, 0), doubles(1, 0), doubles(2, 0), doubles(2, 0)),
                 "argument 6 (jumpindex) is double 2x0" + runs);
    // A leaf's second kids entry is never read; positions are truncated as
    // every host number is.
    expect_ok(with(6, doubles(2, m, changed(kids, 2 * leaf + 1, nan)).get()));
    auto halves = jump;
    for (double& v : halves) v += 0.5;
    expect_ok(with(5, doubles(2, m, halves).get()));
    // Complex arrays: the real part is read.
    auto z = complex_doubles(2, 3, values(T.get()), std::vector<double>(6, 9));
    auto plain = with(1, T.get()), cplx = with(1, z.get());
    expect_ok(cplx);
    EXPECT_EQ(values(plain.results[0].get()), values(cplx.results[0].get()));
}

TEST_P(BallNear, RunsThatDoNotSplitTheirNodeAreRefused) {
    // Both children own all four points: the walk would list positions 2,
    // 2, 1, 1 as the four nearest.
    auto x = doubles(2, 4, {0, 0, 1, 0, 5, 0, 6, 0}), T = doubles(2, 2, {0.9, 0, 5.2, 0});
    auto P = doubles(2, 3, {3, 0, 0.5, 0, 5.5, 0}), R = row({3, 0.5, 0.5});
    auto J = doubles(2, 3, {1, 4, 1, 4, 1, 4}), K = doubles(2, 3, {2, 3, -1, -1, -1, -1});
    // Node 1's second child starts where its first child did.
    expect_error(call(GetParam(), 2, x, T, scalar(4), P, R, J, K),
                 "argument 6 (jumpindex) holds 1 at (1, 3); the runs must split as the tree was built: the root's run "
                 "is 1 to 4 (the columns of x), every run holds at least one position, and a node's first child takes "
                 "the first part of its run and its second child the rest.");
    // The same tree with the runs split: the four nearest, each once.
    J = doubles(2, 3, {1, 4, 1, 2, 3, 4});
    auto o = call(GetParam(), 2, x, T, scalar(4), P, R, J, K);
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{2, 1, 3, 4, 3, 4, 2, 1}));

    // Every leaf given every point: each leaf would scan all n of them.
    const int n = 4000;
    auto X = uniform(3 * size_t(n), 21);
    Tree t = grow(X, 3, n, 15);
    auto jump = t.jumpindex;
    for (int e = 0; e < t.m; ++e)
        if (t.kids[2 * e] == -1) jump[2 * e] = 1, jump[2 * e + 1] = n;
    auto all = call(GetParam(), 2, doubles(3, n, tree_order(X, 3, t)), doubles(3, 1), scalar(10), t.arrays[1],
                    t.arrays[2], doubles(2, t.m, jump), t.arrays[4]);
    EXPECT_TRUE(all.failed);
    EXPECT_EQ(all.error.rfind("argument 6 (jumpindex) holds ", 0), 0u) << all.error;
    EXPECT_NE(all.error.find("; the runs must split as the tree was built: the root's run is 1 to 4000 "),
              std::string::npos)
        << all.error;
}

TEST_P(BallNear, DeepTreeWithEveryPointAsked) {
    // Points 0..n-1 on a line, each split taking off the lowest point: from
    // beyond the high end the rest is always nearer, so the walk leaves one
    // leaf pending on every level, n - 1 at once, and with k = n nothing is
    // passed over. Every point must come back, nearest first.
    const int n = 300;
    std::vector<double> x(n);
    std::iota(x.begin(), x.end(), 0.0);
    Tree t = split_tree(x, 1, n, true);
    ASSERT_EQ(t.m, 2 * n - 1);
    std::vector<double> T = {n + 0.5, -0.5, 150.25};
    Found f = near(GetParam(), x, 1, n, T, 3, n, t);
    ASSERT_EQ(f.I.size(), size_t(3 * n));
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(f.I[r], n - r) << r;
        EXPECT_EQ(f.D[r], r + 1.5) << r;
        EXPECT_EQ(f.I[n + r], r + 1) << r;
    }
    for (int k : {1, 7, n}) {
        Found want = reference(x, 1, T, 3, k, t);
        Found got = near(GetParam(), x, 1, n, T, 3, k, t);
        EXPECT_EQ(got.I, want.I) << k;
        EXPECT_EQ(got.D, want.D) << k;
    }
}

TEST_P(BallNear, SpecialValuesAndLooseRadiiAsTheRulesSay) {
    // At small d the search also passes over nodes by the box around their
    // points; that may never change what the rules find. Training points
    // with NaN or infinite coordinates (boxes that leave a NaN out, or reach
    // to infinity), test points with them, exact ties on a grid, and records
    // whose radii are too small, so that the ball test passes over nodes
    // that do hold nearer points: the rules as written decide, and so must
    // the search.
    struct Case {
        int d;
        double a;
        bool hand_made;  // split into halves by hand rather than grown
        double shrink;   // radii scaled by this
    };
    for (Case c : {Case{2, 4, false, 1}, Case{3, 15, false, 1}, Case{8, 3, false, 1}, Case{9, 3, false, 1},
                   Case{16, 5, false, 1}, Case{2, 0, true, 0}, Case{3, 0, true, 0.5}, Case{5, 0, true, 0.9}}) {
        SCOPED_TRACE("d=" + std::to_string(c.d) + " shrink=" + std::to_string(c.shrink));
        const int d = c.d, n = 300, nt = 40;
        auto X = uniform(size_t(d) * n, 50 + d, 0, 3), T = uniform(size_t(d) * nt, 60 + d, -1, 4);
        for (double& v : X) v = std::floor(v);
        for (double& v : T) v = std::floor(v);
        for (size_t i = 5; i < X.size(); i += 37) X[i] = i % 3 == 0 ? nan : i % 3 == 1 ? inf : -inf;
        T[1] = nan, T[size_t(d) * 2] = inf, T[size_t(d) * 3 + 1] = -inf;
        Tree t;
        std::vector<double> x;
        if (c.hand_made) {
            x = X;
            t = split_tree(x, d, n, false);
            for (double& r : t.radius) r *= c.shrink;
            t.arrays[2] = row(t.radius);
        } else {
            t = grow(X, d, n, c.a);
            x = tree_order(X, d, t);
        }
        for (int k : {1, 4, 30}) {
            Found f = near(GetParam(), x, d, n, T, nt, k, t);
            Found want = reference(x, d, T, nt, k, t);
            EXPECT_EQ(f.I, want.I) << "k=" << k;
            ASSERT_EQ(f.D.size(), want.D.size());
            EXPECT_EQ(std::memcmp(f.D.data(), want.D.data(), f.D.size() * sizeof(double)), 0) << "k=" << k;
        }
    }
}

TEST_P(BallNear, OutOfMemoryEndsTheCall) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    // A record of 2^17 - 1 nodes over 2^16 points in 8 dimensions: the
    // search's own copy of it (11 MiB) cannot be had with 4 MiB left.
    const int d = 8, n = 1 << 16;
    auto x = uniform(size_t(d) * n, 32);
    Tree t = split_tree(x, d, n, false);
    auto xa = doubles(d, n, x), T = doubles(d, 1), k = scalar(1);
    std::vector<const mxArray*> args{xa.get(), T.get(), k.get()};
    for (int f = 1; f < 5; ++f) args.push_back(t.arrays[f].get());
    memory_cap::expect_refused_when_capped(GetParam(), 2, args, msg::out_of_memory, 4 << 20);
}

TEST(Lanes, FourPointsAsOnePointAtATime) {
    // Every lane that ends at or below the bound holds the one-point full
    // distance bit for bit; a lane past it is past it in full too. Values of
    // very different scale, NaN and infinities, in every dimension instance
    // and at run-time dimensions with and without a tail; the AVX2 form too
    // where the processor has it.
    auto check = [](auto dim, int d, bool wide) {
        constexpr int D = decltype(dim)::value;
        for (int draw = 0; draw < 40; ++draw) {
            for (double special : {nan, inf, -inf})
                for (int trial = 0; trial < 3; ++trial) {
                    auto z = uniform(size_t(d) * 4, 300 + d + 1000 * draw, -2, 2);
                    auto q = uniform(size_t(d), 400 + d + 1000 * draw, -2, 2);
                    if (draw % 4 == 3)
                        for (size_t i = 0; i < z.size(); i += 7) z[i] *= 1e150;
                    if (trial > 0) z[size_t(trial * 5) % z.size()] = special;
                    for (double L : {inf, 0.0, 1.0, 4.0 * d, 1e300, -1.0, nan}) {
                        double s[4];
#ifdef GW_X86_DISPATCH
                        if (wide)
                            balltree::sqdist_bounded4_avx2(d, z.data(), q.data(), L, s);
                        else
#endif
                            balltree::sqdist_bounded4<D>(d, z.data(), q.data(), L, s);
                        for (int i = 0; i < 4; ++i) {
                            double full = gw::sqdist(d, &z[size_t(i) * d], q.data());
                            if (s[i] <= L)
                                EXPECT_EQ(std::memcmp(&s[i], &full, sizeof full), 0)
                                    << "d=" << d << " lane " << i << (wide ? " avx2" : "");
                            else
                                EXPECT_FALSE(full <= L) << "d=" << d << " lane " << i << (wide ? " avx2" : "");
                        }
                    }
                }
        }
    };
    bool avx2 = false;
#ifdef GW_X86_DISPATCH
    avx2 = gw::has_avx2();
#endif
    for (bool wide : {false, avx2}) {
        for (int d = 1; d <= 8; ++d) balltree::with_dims(d, [&](auto dim) { check(dim, d, wide); });
        for (int d : {9, 12, 16, 19, 33, 64}) check(std::integral_constant<int, 0>{}, d, wide);
    }
}

TEST(Lanes, EightPointsWithAvx512AsOnePointAtATime) {
#ifdef GW_X86_DISPATCH
    if (!gw::simd_available(gw::Simd::avx512)) GTEST_SKIP() << "no AVX-512 here";
    // Every lane holds gw::sqdist of its point bit for bit, NaN and
    // infinities included, at dimensions with and without a tail after the
    // groups of four, the points apart from one another in memory.
    for (int d : {4, 5, 9, 16, 19, 64, 66})
        for (int draw = 0; draw < 20; ++draw)
            for (double special : {0.0, nan, inf, -inf}) {
                auto z = uniform(size_t(d) * 9, 700 + d + 1000 * draw, -2, 2);
                auto q = uniform(size_t(d), 800 + d + 1000 * draw, -2, 2);
                if (draw % 4 == 3)
                    for (size_t i = 0; i < z.size(); i += 7) z[i] *= 1e150;
                if (special != 0.0) z[size_t(draw * 5) % z.size()] = special;
                const double* p[8];
                for (int i = 0; i < 8; ++i) p[i] = &z[size_t((i * 5) % 9) * d];  // not in order
                double s[8];
                balltree::sqdist8_avx512(d, p, q.data(), s);
                for (int i = 0; i < 8; ++i) {
                    double one = gw::sqdist(d, p[i], q.data());
                    EXPECT_EQ(std::memcmp(&s[i], &one, sizeof one), 0) << "d=" << d << " point " << i;
                }
            }
#else
    GTEST_SKIP() << "no AVX-512 form in this build";
#endif
}

TEST(Lanes, InnerProductInTwoRegistersAsGwDotp) {
#ifdef GW_X86_DISPATCH
    if (!gw::has_avx2()) GTEST_SKIP() << "no AVX2 here";
    // Lengths below one block, at a block boundary and with tails; values of
    // very different scale, so that any other grouping shows in the bits.
    for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 64, 67}) {
        for (int draw = 0; draw < 20; ++draw) {
            auto a = uniform(size_t(n), 500 + draw, -2, 2), b = uniform(size_t(n), 600 + draw, -2, 2);
            for (size_t i = 0; i < a.size(); i += 3) a[i] *= 1e12;
            if (draw == 19 && n > 5) b[5] = nan;
            double want = gw::dotp(n, a.data(), b.data()), got = balltree::dotp_avx2(n, a.data(), b.data());
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "n=" << n << " draw " << draw;
        }
    }
#else
    GTEST_SKIP() << "no AVX2 form in this build";
#endif
}

TEST(Lanes, TwoPointsAndTwoBoxesAsOneAtATime) {
    // The pair forms against the one-point distance, in every dimension
    // instance and at run-time dimensions with and without a tail: the
    // distances bit for bit (NaN and infinities included), and the box bound
    // equal to the distance of q moved into the box and never above the
    // distance of any point in it: its corners, points on its faces and
    // inside, values of very different scale.
    auto check = [](auto dim, int d) {
        constexpr int D = decltype(dim)::value;
        auto pairs = [&](const std::vector<double>& a, const std::vector<double>& b) {
            std::vector<double> v(2 * size_t(d));
            for (int r = 0; r < d; ++r) v[2 * size_t(r)] = a[r], v[2 * size_t(r) + 1] = b[r];
            return v;
        };
        for (int draw = 0; draw < 60; ++draw) {
            double scale = draw % 3 == 2 ? 1e150 : 1;
            auto a = uniform(size_t(d), 500 + d + 1000 * draw, -2, 2);
            auto b = uniform(size_t(d), 600 + d + 1000 * draw, -2, 2);
            auto q = uniform(size_t(d), 700 + d + 1000 * draw, -3, 3);
            for (int r = 0; r < d; ++r) a[r] *= scale, b[r] *= scale, q[r] *= scale;
            if (draw % 5 == 4) a[size_t(draw) % d] = draw % 2 ? nan : inf;
            double s[2];
            balltree::sqdist_pair<D>(d, q.data(), pairs(a, b).data(), s);
            for (int i = 0; i < 2; ++i) {
                double one = gw::sqdist(d, q.data(), (i ? b : a).data());
                EXPECT_EQ(std::memcmp(&s[i], &one, sizeof one), 0) << "d=" << d << " lane " << i;
            }
            if (draw % 5 == 4) continue;
            // Boxes spanned by a and b, and by b alone (a single point).
            std::vector<double> lo0(d), hi0(d);
            for (int r = 0; r < d; ++r) lo0[r] = std::min(a[r], b[r]), hi0[r] = std::max(a[r], b[r]);
            auto corners = pairs(lo0, b);
            auto upper = pairs(hi0, b);
            corners.insert(corners.end(), upper.begin(), upper.end());
            balltree::box_pair<D>(d, q.data(), corners.data(), s);
            for (int i = 0; i < 2; ++i) {
                const std::vector<double>& lo = i ? b : lo0;
                const std::vector<double>& hi = i ? b : hi0;
                std::vector<double> c(d);
                for (int r = 0; r < d; ++r) c[r] = std::max(lo[r], std::min(q[r], hi[r]));
                double at_c = gw::sqdist(d, c.data(), q.data());
                EXPECT_EQ(std::memcmp(&s[i], &at_c, sizeof at_c), 0) << "d=" << d << " lane " << i;
                auto t = uniform(size_t(d) * 8, 800 + d + 1000 * draw, 0, 1);
                for (int p = 0; p < 8; ++p) {
                    std::vector<double> y(d);
                    for (int r = 0; r < d; ++r) {
                        double u = t[size_t(p) * d + r];
                        // corners first, then points on faces and inside
                        double inside = std::max(lo[r], std::min(lo[r] + (hi[r] - lo[r]) * u, hi[r]));
                        y[r] = p == 0 || u < 0.3 ? lo[r] : p == 1 || u > 0.7 ? hi[r] : inside;
                    }
                    EXPECT_LE(s[i], gw::sqdist(d, y.data(), q.data())) << "d=" << d << " lane " << i;
                }
            }
        }
        // A coordinate where a box holds no point (lo = +inf, hi = -inf).
        std::vector<double> q(d, 0.5), lo(d, 0.0), hi(d, 1.0);
        lo[0] = inf, hi[0] = -inf;
        auto v = pairs(lo, std::vector<double>(d, 0.0));
        auto upper = pairs(hi, std::vector<double>(d, 1.0));
        v.insert(v.end(), upper.begin(), upper.end());
        double s[2];
        balltree::box_pair<D>(d, q.data(), v.data(), s);
        EXPECT_EQ(s[0], inf);
        EXPECT_EQ(s[1], 0.0);
    };
    for (int d = 1; d <= 8; ++d) balltree::with_dims(d, [&](auto dim) { check(dim, d); });
    for (int d : {9, 12, 16, 19, 33}) check(std::integral_constant<int, 0>{}, d);
}

INSTANTIATE_TEST_SUITE_P(Twins, BallNear, ::testing::Values("ballnear", "ballnearpar"));

TEST(BallNearPar, SameBitsAsBallNearAtOneAndSeveralThreads) {
    // Random points at the dimensions the search handles apart (fixed 3,
    // run-time 16 and 64), whole numbers on a small grid for exact ties, and
    // fewer test points than threads. k = 700 > n leaves heaps part full.
    struct Case {
        int d, n, nt;
        bool grid;
        double k;
    };
    const Case cases[] = {{3, 3000, 300, false, 10}, {16, 3000, 300, false, 10}, {64, 3000, 300, false, 10},
                          {2, 600, 301, true, 7},    {5, 600, 5, true, 3},       {3, 500, 97, false, 700}};
    TeamSize team(1);
    for (const Case& c : cases) {
        auto X = uniform(size_t(c.d) * c.n, 40 + c.d, 0, 4), T = uniform(size_t(c.d) * c.nt, 50 + c.d, 0, 4);
        if (c.grid) {
            for (double& v : X) v = std::floor(v);
            for (double& v : T) v = std::floor(v);
        }
        Tree t = grow(X, c.d, c.n, 15);
        auto x = tree_order(X, c.d, t);
        Found want = near("ballnear", x, c.d, c.n, T, c.nt, c.k, t);
        for (int threads : {1, 3, 8, 64}) {
            team.set(threads);
            Found got = near("ballnearpar", x, c.d, c.n, T, c.nt, c.k, t);
            ASSERT_EQ(got.I.size(), want.I.size());
            ASSERT_EQ(got.D.size(), want.D.size());
            EXPECT_EQ(std::memcmp(got.I.data(), want.I.data(), got.I.size() * sizeof(double)), 0)
                << "d=" << c.d << " nt=" << c.nt << ", " << threads << " threads";
            EXPECT_EQ(std::memcmp(got.D.data(), want.D.data(), got.D.size() * sizeof(double)), 0)
                << "d=" << c.d << " nt=" << c.nt << ", " << threads << " threads";
        }
    }
}

TEST(BallNearPar, StorageForFewerThreadsSearchesOnThoseThreads) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    // k = n = 2^16 points on a line, 8 test points: the results take 8 MiB
    // and every thread's heap 768 KiB. With 11 MiB left, one heap fits and
    // eight do not: at eight threads as at one, the threads whose heaps
    // could be had search, and the call returns. The team is started before
    // the cap (a thread's stack would not fit under it); later calls reuse
    // it.
    const int n = 1 << 16, nt = 8;
    auto X = uniform(n, 60);
    Tree t = grow(X, 1, n, 256);
    auto x = doubles(1, n, tree_order(X, 1, t)), T = doubles(1, nt, uniform(nt, 61)), k = scalar(n);
    std::vector<const mxArray*> args{x.get(), T.get(), k.get()};
    for (int f = 1; f < 5; ++f) args.push_back(t.arrays[f].get());
    TeamSize team(8);
    expect_ok(call("ballnearpar", 2, args));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int threads : {8, 1}) {
        team.set(threads);
        EXPECT_EXIT(std::_Exit(memory_cap::capped_call("ballnearpar", 2, args, msg::out_of_memory, 11 << 20)),
                    ::testing::ExitedWithCode(memory_cap::returned), "")
            << threads << " threads";
    }
}

}  // namespace

namespace {

// ballgrow or ballgrowpar on X from the generator seeded with s: the five
// results, and the generator's next draw after the call.
struct Grown {
    std::vector<std::vector<double>> results;
    int next = -1;
};

Grown grown(const char* name, const std::vector<double>& X, int d, int n, double a, unsigned s) {
    mexhost::seed(s);
    auto o = call(name, 5, doubles(d, n, X), scalar(a));
    expect_ok(o);
    Grown g;
    g.next = std::rand();
    for (const auto& r : o.results) g.results.push_back(values(r.get()));
    return g;
}

bool same_tree(const Grown& a, const Grown& b) {
    if (a.next != b.next || a.results.size() != 5 || b.results.size() != 5) return false;
    for (int r = 0; r < 5; ++r)
        if (a.results[r].size() != b.results[r].size() ||
            (!a.results[r].empty() &&
             std::memcmp(a.results[r].data(), b.results[r].data(), a.results[r].size() * sizeof(double)) != 0))
            return false;
    return true;
}

TEST(BallGrowPar, SameTreeAndDrawsAsBallGrowAtAnyNumberOfThreads) {
    // Sizes where the passes over the largest nodes are shared out (2^18
    // values a thread: at d = 3 and 16 at three threads, at d = 64 at eight
    // too), at fixed and run-time dimensions (the root's centre by
    // coordinates from 16 on), exact ties on a grid, leaf sizes from 1 up,
    // a NaN, and sizes where nothing is shared.
    struct Case {
        const char* what;
        int d, n;
        double a;
        std::vector<double> X;
    };
    Case cases[] = {
        {"d = 1, a = 1", 1, 30000, 1, uniform(30000, 71)},
        {"d = 3", 3, 300000, 15, uniform(3 * 300000, 72)},
        {"d = 8 on a grid", 8, 120000, 2, grid(8, 120000, 73)},
        {"d = 16", 16, 70000, 15, uniform(16 * 70000, 74)},
        {"d = 37", 37, 25000, 7, uniform(37 * 25000, 75)},
        {"d = 64 on a grid", 64, 40000, 15, grid(64, 40000, 76)},
        {"d = 3, a NaN", 3, 20000, 15, [] { auto v = uniform(3 * 20000, 77); v[9000] = nan; return v; }()},
        {"d = 2, few points", 2, 50, 1, uniform(100, 78)},
        {"one point", 5, 1, 1, uniform(5, 79)},
        {"no point", 3, 0, 15, {}},
    };
    TeamSize team(1);
    for (const Case& c : cases) {
        for (unsigned s : {5u, 6u}) {
            team.set(1);
            const Grown want = grown("ballgrow", c.X, c.d, c.n, c.a, s);
            for (int threads : {1, 3, 8, 64}) {
                team.set(threads);
                EXPECT_TRUE(same_tree(grown("ballgrowpar", c.X, c.d, c.n, c.a, s), want))
                    << c.what << ", seed " << s << ", " << threads << " threads";
            }
        }
    }
}

// In a child process: ballgrow's tree, then ballgrowpar's at a team of eight
// with the address space capped `headroom` bytes above its size.
int grown_capped(size_t headroom) {
    const int d = 64, n = 40000;
    auto X = uniform(size_t(d) * n, 80);
    TeamSize team(1);
    const Grown want = grown("ballgrow", X, d, n, 15, 9);
    team.set(8);
    call("ballgrowpar", 1, std::vector<const mxArray*>{});  // loads it: refused, no team
    rlimit cap;
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = memory_cap::address_space() + headroom;
    if (setrlimit(RLIMIT_AS, &cap) != 0) return 2;
    return same_tree(grown("ballgrowpar", X, d, n, 15, 9), want) ? 0 : 1;
}

TEST(BallGrowPar, SameTreeWhereWorkersCannotStart) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Room for the build (some tens of MB) and no worker, then for one and
    // three.
    const size_t build = size_t(96) << 20;
    for (size_t headroom : {gw::host_reserve - (16 << 20), gw::host_reserve + gw::worker_stack + build,
                            gw::host_reserve + 3 * gw::worker_stack + build})
        EXPECT_EXIT(std::_Exit(grown_capped(headroom)), ::testing::ExitedWithCode(0), "")
            << (headroom >> 20) << " MiB left";
}

}  // namespace
