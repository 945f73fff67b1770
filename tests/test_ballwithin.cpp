// ballwithin through the in-process host: the pairs and their order against
// a plain transcription of the walk and against brute force (integer grids,
// so that cutoffs tie with distances exactly), the dots of the growing result
// against the room rule, the edge cases of the cutoffs, the checks and our
// own refusals; and the kernel itself with a vector for its sink, for the
// room it asks for.
#include "memory_cap.h"
#include "messages.h"
#include "support.h"
#include "tree_support.h"
#include "within.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

using PairList = std::vector<std::pair<int, int>>;  // (test point, position), 1-based

struct Found {
    PairList pairs;
    size_t dots = 0;
};

Found within(const std::vector<double>& x, int d, int n, const std::vector<double>& cutoffs,
             const std::vector<double>& testx, int nt, const std::vector<double>& testcutoffs, const Tree& t) {
    auto o = call("ballwithin", 1, doubles(d, n, x), doubles(d, nt, testx), row(cutoffs), row(testcutoffs), t.arrays[1],
                  t.arrays[2], t.arrays[3], t.arrays[4]);
    expect_ok(o);
    Found f;
    if (o.failed) return f;
    const mxArray* P = o.results[0].get();
    EXPECT_EQ(mxGetM(P), 2u);
    auto v = values(P);
    for (size_t j = 0; j + 1 < v.size(); j += 2) f.pairs.push_back({int(v[j]), int(v[j + 1])});
    f.dots = size_t(std::count(o.printed.begin(), o.printed.end(), '.'));
    EXPECT_EQ(o.printed, std::string(f.dots, '.')) << "only dots are printed";
    return f;
}

// The walk transcribed plainly from the record's host values: a node tested
// when pushed, first child pushed before the second, every leaf point
// measured alone under its pair's own threshold.
PairList reference(const std::vector<double>& x, int d, const std::vector<double>& cutoffs,
                   const std::vector<double>& testx, int nt, const std::vector<double>& testcutoffs, const Tree& t) {
    std::vector<double> most(t.m);
    for (int e = t.m - 1; e >= 0; --e) {
        double v = 0;
        if (t.kids[2 * e] < 1) {
            for (int p = int(t.jumpindex[2 * e]) - 1; p <= int(t.jumpindex[2 * e + 1]) - 1; ++p)
                if (cutoffs[p] > v) v = cutoffs[p];
        } else {
            double a = most[int(t.kids[2 * e]) - 1], b = most[int(t.kids[2 * e + 1]) - 1];
            v = b > a ? b : a;
        }
        most[e] = v;
    }
    PairList out;
    for (int i = 0; i < nt; ++i) {
        const double* q = &testx[size_t(i) * d];
        double tau = testcutoffs[i], rho = std::sqrt(tau);
        auto admitted = [&](int e) {
            double beta = std::fmax(std::sqrt(gw::sqdist(d, q, &t.pivots[size_t(e) * d])) - t.radius[e], 0.0);
            return rho > beta || most[e] > beta * beta;
        };
        std::vector<int> stack;
        if (t.m > 0 && admitted(0)) stack.push_back(0);
        while (!stack.empty()) {
            int e = stack.back();
            stack.pop_back();
            if (t.kids[2 * e] < 1) {
                for (int p = int(t.jumpindex[2 * e]) - 1; p <= int(t.jumpindex[2 * e + 1]) - 1; ++p) {
                    double E = cutoffs[p] > tau ? cutoffs[p] : tau;
                    if (gw::sqdist(d, &x[size_t(p) * d], q) < E) out.push_back({i + 1, p + 1});
                }
                continue;
            }
            for (int c : {int(t.kids[2 * e]) - 1, int(t.kids[2 * e + 1]) - 1})
                if (admitted(c)) stack.push_back(c);
        }
    }
    return out;
}

// Every qualifying pair, by test point and then position.
PairList brute(const std::vector<double>& x, int d, int n, const std::vector<double>& cutoffs,
               const std::vector<double>& testx, int nt, const std::vector<double>& testcutoffs) {
    PairList out;
    for (int i = 0; i < nt; ++i)
        for (int p = 0; p < n; ++p)
            if (gw::sqdist(d, &x[size_t(p) * d], &testx[size_t(i) * d]) < std::max(cutoffs[p], testcutoffs[i]))
                out.push_back({i + 1, p + 1});
    return out;
}

// The number of growths of the room rule while `pairs` are recorded in
// order: room 20 nt, and after each pair, once the values written reach
// the room less one, 2 ceil(((room * 0.5) * (nt + 1)) / i * 1.1).
size_t growths(const PairList& pairs, int nt) {
    double room = 20.0 * nt;
    size_t w = 0, count = 0;
    for (auto [i, p] : pairs) {
        (void)p;
        w += 2;
        if (double(w) >= room - 1) {
            room = 2 * std::ceil(((room * 0.5) * (nt + 1)) / i * 1.1);
            ++count;
        }
    }
    return count;
}

// Points on an integer grid, from `levels` values per coordinate, in
// clusters of all sizes, so that distances and cutoffs tie exactly.
std::vector<double> grid(size_t count, int levels, unsigned seed) {
    auto v = numbers(count, levels, seed);
    for (double& c : v) c -= levels / 2;
    return v;
}

TEST(BallWithin, PairsInWalkOrderAndTheirDotsOnRandomData) {
    struct Case {
        const char* what;
        int d, n, nt;
        double leaf;
        int levels;  // 0: uniform values in (-1, 1), cutoffs in (-0.1, reach / 10)
        int reach;   // grid: cutoffs drawn from 0..reach (whole squared distances)
        int nan_at = -1;  // a training point whose first coordinate is NaN
    };
    Case cases[] = {
        {"grid d=2, ties on the cutoffs", 2, 400, 60, 3, 12, 9},
        {"grid d=5, one point per leaf", 5, 300, 40, 1, 6, 12},
        {"grid d=16, lanes and tails", 16, 500, 30, 15, 3, 20},
        {"grid d=7, large leaves", 7, 200, 50, 40, 3, 10},
        {"uniform d=3", 3, 2000, 200, 15, 0, 4},
        {"uniform d=9", 9, 1000, 100, 8, 0, 25},
        // Every centre above the NaN point is NaN: such nodes are searched,
        // and the NaN point is never listed.
        {"uniform d=1, one NaN point", 1, 500, 50, 15, 0, 1, 137},
        {"grid d=3, one NaN point", 3, 400, 40, 5, 8, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned seed = unsigned(c.d * 100 + c.n);
        std::vector<double> X, T, cut, tcut;
        if (c.levels) {
            X = grid(size_t(c.d) * c.n, c.levels, seed);
            T = grid(size_t(c.d) * c.nt, c.levels, seed + 1);
            cut = numbers(c.n, c.reach + 1, seed + 2);
            tcut = numbers(c.nt, c.reach + 1, seed + 3);
            for (double& v : cut) v -= 1;  // 0..reach
            for (double& v : tcut) v -= 1;
        } else {
            X = uniform(size_t(c.d) * c.n, seed);
            T = uniform(size_t(c.d) * c.nt, seed + 1);
            cut = uniform(c.n, seed + 2, -0.1, c.reach / 10.0);
            tcut = uniform(c.nt, seed + 3, -0.1, c.reach / 10.0);
        }
        if (c.nan_at >= 0) X[size_t(c.nan_at) * c.d] = nan;
        Tree t = grow(X, c.d, c.n, c.leaf);
        auto x = tree_order(X, c.d, t);
        std::vector<double> cx(c.n);
        for (int j = 0; j < c.n; ++j) cx[j] = cut[size_t(t.order[j]) - 1];

        Found f = within(x, c.d, c.n, cx, T, c.nt, tcut, t);
        auto want = reference(x, c.d, cx, T, c.nt, tcut, t);
        EXPECT_EQ(f.pairs, want);
        auto sorted = f.pairs;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, brute(x, c.d, c.n, cx, T, c.nt, tcut));
        EXPECT_EQ(f.dots, growths(want, c.nt));
        EXPECT_GT(f.pairs.size(), size_t(c.nt)) << "choose cutoffs that give pairs";
    }
}

TEST(BallWithin, ManyGrowths) {
    // Test points far from the data until the last ones, which take every
    // training point: the room, extrapolated from few pairs, grows again and
    // again.
    const int d = 2, n = 600, nt = 50;
    auto X = uniform(size_t(d) * n, 61);
    Tree t = grow(X, d, n, 10);
    auto x = tree_order(X, d, t);
    std::vector<double> T(size_t(d) * nt, 100.0), tcut(nt, 1.0), cut(n, 0.0);
    for (int i = 40; i < nt; ++i) T[size_t(i) * d] = T[size_t(i) * d + 1] = 0, tcut[i] = 9;
    T[0] = T[1] = 0.5, tcut[0] = 0.05;  // a few pairs for the first
    Found f = within(x, d, n, cut, T, nt, tcut, t);
    auto want = reference(x, d, cut, T, nt, tcut, t);
    EXPECT_EQ(f.pairs, want);
    EXPECT_GT(want.size(), size_t(10 * n));
    EXPECT_EQ(f.dots, growths(want, nt));
    EXPECT_GE(f.dots, 3u);
}

TEST(BallWithin, EdgeCasesOfTheCutoffs) {
    // Points 0..29 on a line, one test point at -0.5: a test cutoff of k^2
    // takes the k points nearest, at squared distances 0.25, 2.25, ...
    const int n = 30;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = j;
    Tree t = split_tree(x, 1, n, false);
    std::vector<double> zero(n, 0.0);
    struct Count {
        int k;
        size_t dots;
    };
    // The 10th pair makes w = 20 >= 19: a dot, and the room grows from 20 to
    // 2 ceil(10 * 2 / 1 * 1.1) = 44 columns; the 22nd pair (w = 44 >= 43)
    // makes the next.
    for (Count c : {Count{0, 0}, Count{9, 0}, Count{10, 1}, Count{21, 1}, Count{22, 2}, Count{30, 2}}) {
        Found f = within(x, 1, n, zero, {-0.5}, 1, {double(c.k) * c.k}, t);
        PairList want;
        for (int p = 1; p <= c.k; ++p) want.push_back({1, p});
        auto sorted = f.pairs;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, want) << c.k;
        EXPECT_EQ(f.dots, c.dots) << c.k;
    }

    // All cutoffs 0: no pair (s < 0 never holds).
    Found f = within(x, 1, n, zero, {-0.5, 3, 3}, 3, {0, 0, 0}, t);
    EXPECT_TRUE(f.pairs.empty());
    // No test points: 2 x 0, nothing printed.
    auto o = call("ballwithin", 1, doubles(1, n, x), doubles(1, 0), row(zero), doubles(1, 0), t.arrays[1], t.arrays[2],
                  t.arrays[3], t.arrays[4]);
    expect_ok(o);
    EXPECT_EQ(mxGetM(o.results[0].get()), 2u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 0u);
    EXPECT_EQ(o.printed, "");

    // A training point equal to the test point (position 4, value 3)
    // qualifies exactly when the larger cutoff is positive.
    struct Tie {
        double cutoff, testcutoff;
        bool pair;
    };
    for (Tie c : {Tie{0, 0, false}, Tie{0, 1e-300, true}, Tie{1e-300, 0, true}, Tie{-1, -1, false}, Tie{nan, 0, false},
                  Tie{0.5, nan, false}}) {
        auto cut = zero;
        cut[3] = c.cutoff;
        f = within(x, 1, n, cut, {3}, 1, {c.testcutoff}, t);
        EXPECT_EQ(f.pairs, (c.pair ? PairList{{1, 4}} : PairList{})) << c.cutoff << " " << c.testcutoff;
    }

    // From 10.5: the test cutoff 4 takes 9, 10, 11, 12 (squared distances
    // 2.25 and 0.25); position 3 (value 2, squared distance 72.25) comes in
    // only by its own cutoff 73, and stays out with 72.25. A negative test
    // cutoff admits nodes by the training cutoffs alone.
    auto cut = zero;
    cut[2] = 73;
    auto set = [](PairList v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(set(within(x, 1, n, cut, {10.5}, 1, {4}, t).pairs),
              (PairList{{1, 3}, {1, 10}, {1, 11}, {1, 12}, {1, 13}}));
    EXPECT_EQ(set(within(x, 1, n, cut, {10.5}, 1, {-4}, t).pairs), (PairList{{1, 3}}));
    cut[2] = 72.25;
    EXPECT_EQ(set(within(x, 1, n, cut, {10.5}, 1, {4}, t).pairs), (PairList{{1, 10}, {1, 11}, {1, 12}, {1, 13}}));
    // The test cutoff takes what the training cutoffs refuse: position 12
    // (value 11) has cutoff 0.1 below its squared distance 0.25.
    cut = zero;
    cut[11] = 0.1;
    EXPECT_EQ(set(within(x, 1, n, cut, {10.5}, 1, {0.3}, t).pairs), (PairList{{1, 11}, {1, 12}}));
    EXPECT_EQ(set(within(x, 1, n, cut, {10.5}, 1, {0.2}, t).pairs), PairList{});
}

TEST(BallWithin, WalkOrderSecondChildFirst) {
    // Halves split first half first: from any point the walk takes the
    // second half of every node before the first, so with every point in
    // reach the positions come in descending order.
    const int n = 16;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = j;
    Tree t = split_tree(x, 1, n, false);
    Found f = within(x, 1, n, std::vector<double>(n, 0), {7, 3}, 2, {1000, 1000}, t);
    PairList want;
    for (int i = 1; i <= 2; ++i)
        for (int p = n; p >= 1; --p) want.push_back({i, p});
    EXPECT_EQ(f.pairs, want);
}

TEST(BallWithin, ChecksResultsAndRefusals) {
    auto X = uniform(2 * 20, 13);
    Tree t = grow(X, 2, 20, 3);
    auto x = doubles(2, 20, tree_order(X, 2, t));
    auto T = doubles(2, 3, uniform(6, 14));
    auto c = row(std::vector<double>(20, 0.5)), tc = row({0.5, 0.5, 0.5});
    const mxArray* P = t.arrays[1].get();
    const mxArray* R = t.arrays[2].get();
    const mxArray* J = t.arrays[3].get();
    const mxArray* K = t.arrays[4].get();
    auto with = [&](int slot, const mxArray* a, int nlhs = 1) {
        std::vector<const mxArray*> args{x.get(), T.get(), c.get(), tc.get(), P, R, J, K};
        args[slot] = a;
        return call("ballwithin", nlhs, args);
    };
    // Argument count, result count, then the cutoff counts: test first.
    expect_error(call("ballwithin", 4, x, T, c, tc, t.arrays[1], t.arrays[2], t.arrays[3]), msg::tree_inputs);
    expect_error(call("ballwithin", 4, x, T, c, tc, t.arrays[1], t.arrays[2], t.arrays[3], t.arrays[4]),
                 msg::too_many_outputs);
    auto short_tc = row({0.5, 0.5}), short_c = row(std::vector<double>(19, 0.5));
    std::vector<const mxArray*> both{x.get(), T.get(), short_c.get(), short_tc.get(), P, R, J, K};
    expect_error(call("ballwithin", 1, both), msg::test_cutoffs);

    struct Case {
        int slot;
        Array a;
        std::string text;
    };
    const std::string M = std::to_string(t.m), full = "; it must be a full (not sparse) double array.",
                      no_rows = "; it must hold a value for each of its columns: a cutoff array with no rows has none.";
    Case cases[] = {
        {3, row({1, 1, 1, 1}), msg::test_cutoffs},
        {3, column({1, 1, 1}), msg::test_cutoffs},
        {2, row(std::vector<double>(21)), msg::training_cutoffs},
        {2, int32s(1, 19, std::vector<int32_t>(19)), msg::training_cutoffs},
        {0, singles(2, 20, std::vector<float>(40)), msg::not_double},
        {0, sparse(2, 20), "argument 1 (x) is sparse double 2x20" + full},
        {1, int32s(2, 3, std::vector<int32_t>(6)), "argument 2 (testx) is int32 2x3" + full},
        {2, singles(1, 20, std::vector<float>(20)), "argument 3 (trainingcutoffs) is single 1x20" + full},
        {3, cells(1, 3, {}), "argument 4 (testcutoffs) is cell 1x3" + full},
        {3, sparse(1, 3), "argument 4 (testcutoffs) is sparse double 1x3" + full},
        {1, doubles(3, 3), "argument 2 (testx) is double 3x3; it must have as many rows as argument 1 (x): 2."},
        {2, doubles(0, 20), "argument 3 (trainingcutoffs) is double 0x20" + no_rows},
        {3, doubles(0, 3), "argument 4 (testcutoffs) is double 0x3" + no_rows},
        {4, singles(2, 1, {0, 0}), "argument 5 (pivots) is single 2x1" + full},
        {4, doubles(3, t.m), "argument 5 (pivots) is double 3x" + M + "; it must have as many rows as argument 1 (x): 2."},
        {6, doubles(2, t.m, std::vector<double>(2 * t.m, 99)),
         "argument 7 (jumpindex) holds 99 at (1, 1); each position must name a column of x: at least 1 and below 21 "
         "(the number of columns of x plus 1)."},
        {7, doubles(2, t.m, std::vector<double>(2 * t.m, 1)),
         "argument 8 (kids) holds 1 at (1, 1); each child number of a node with children (the column) must exceed "
         "the node's own number, be at most the number of nodes (" + M + "), and be named once."},
        {6, doubles(2, t.m, std::vector<double>(2 * t.m, 1)),
         "argument 7 (jumpindex) holds 1 at (2, 1); the runs must split as the tree was built: the root's run is 1 "
         "to 20 (the columns of x), every run holds at least one position, and a node's first child takes the first "
         "part of its run and its second child the rest."},
    };
    for (auto& cs : cases) {
        SCOPED_TRACE(cs.slot);
        expect_error(with(cs.slot, cs.a.get()), cs.text);
    }

    // Result counts: one result; a second and third asked for are empty.
    auto plain = with(0, x.get());
    expect_ok(plain);
    for (int nlhs : {0, 2, 3}) {
        auto o = with(0, x.get(), nlhs);
        expect_ok(o);
        EXPECT_EQ(values(o.results[0].get()), values(plain.results[0].get()));
        for (int r = 1; r < nlhs; ++r) EXPECT_EQ(mxGetNumberOfElements(o.results[r].get()), 0u) << nlhs;
    }
    // Cutoffs as 2-row matrices: their first elements in memory are read.
    // Complex arrays: the real part is read.
    auto c2 = doubles(2, 20, std::vector<double>(40, 0.5));
    EXPECT_EQ(values(with(2, c2.get()).results[0].get()), values(plain.results[0].get()));
    auto z = complex_doubles(2, 3, values(T.get()), std::vector<double>(6, 9));
    EXPECT_EQ(values(with(1, z.get()).results[0].get()), values(plain.results[0].get()));
}

TEST(BallWithin, ResultThatCannotGrowEndsTheCall) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    // 2^16 copies of one point and 2^10 test points on it: the first test
    // point's pairs make the room grow to about 23 million columns (370 MB).
    const int n = 1 << 16, nt = 1 << 10;
    Tree t = split_tree(std::vector<double>(n, 1.0), 1, n, false);
    auto x = doubles(1, n, std::vector<double>(n, 1.0)), T = doubles(1, nt, std::vector<double>(nt, 1.0));
    auto c = row(std::vector<double>(n, 1.0)), tc = row(std::vector<double>(nt, 1.0));
    std::vector<const mxArray*> args{x.get(), T.get(), c.get(), tc.get()};
    for (int f = 1; f < 5; ++f) args.push_back(t.arrays[f].get());
    memory_cap::expect_refused_when_capped("ballwithin", 1, args, msg::out_of_memory, 64 << 20);
}

// The kernel with a vector for its sink: the columns it asks for.
struct VectorPairs final : balltree::PairSink {
    std::vector<double> values;
    std::vector<size_t> asked;
    bool start(size_t columns, double*& data) override {
        asked.push_back(columns);
        values.assign(2 * columns, 0.0);
        data = values.data();
        return true;
    }
    bool grow(size_t columns, size_t written, double*& data) override {
        EXPECT_GE(columns, values.size() / 2);
        EXPECT_LE(written, values.size());
        asked.push_back(columns);
        values.resize(2 * columns);
        data = values.data();
        return true;
    }
};

TEST(BallWithinKernel, RoomAskedOfTheSink) {
    // Points 0..29 on a line, three test points taking every point each:
    // room 60, then 2 ceil(30 * 4 / 1 * 1.1) = 264 at the 30th pair, which
    // the 90 possible pairs cap; the next growth at the 132nd pair never comes.
    const int n = 30, nt = 3;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = j;
    Tree t = split_tree(x, 1, n, false);
    balltree::Record r{t.pivots.data(), t.radius.data(), t.jumpindex.data(), t.kids.data(), t.m, 0};
    ASSERT_EQ(balltree::check(r, n, r.height), gw::Status::ok);
    std::vector<double> cut(n, 0.0), T = {0, 10, 20}, tcut(nt, 1e6);
    VectorPairs sink;
    size_t pairs = 0;
    ASSERT_EQ(balltree::within(x.data(), 1, n, cut.data(), r, T.data(), nt, tcut.data(), sink, pairs), gw::Status::ok);
    EXPECT_EQ(pairs, size_t(n * nt));
    EXPECT_EQ(sink.asked, (std::vector<size_t>{60, 90}));
    EXPECT_DOUBLE_EQ(balltree::next_room(60, nt, 1), 264);
    // Many test points with one pair each: the room rule alone.
    EXPECT_DOUBLE_EQ(balltree::first_room(1), 20);
    EXPECT_DOUBLE_EQ(balltree::next_room(20, 1, 1), 44);
    // A room far beyond 2^31 columns stays exact in a double.
    EXPECT_DOUBLE_EQ(balltree::next_room(2e9, 2000000000, 1), 2 * std::ceil(1e9 * 2000000001.0 * 1.1));
}

}  // namespace
