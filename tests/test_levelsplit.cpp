// The five layer split searches through the in-process host: hand-made
// layers for the worked cases, the balance limit, a brute-force oracle of
// the best split per node on random layers, the threaded searches against
// one thread bit for bit, and our refusals of every argument a caller can
// get wrong.
#include "messages.h"
#include "support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const char* const single_output[] = {"levelsplit", "levelsplitpar", "levelsplitcols", "levelsplitmany"};
const char* const all_five[] = {"levelsplit", "levelsplitpar", "levelsplitcols", "levelsplitmany",
                                "levelsplitmanycap"};

bool several_columns(const std::string& name) { return name != "levelsplit"; }

// A layer as the caller keeps it. Each column is the scan order: values and
// 1-based point numbers. Counts, sums and means follow from the targets and
// node numbers unless a test overrides them.
struct Layer {
    int o = 1;
    std::vector<double> targets;  // o per point
    std::vector<double> nodes;    // 1-based, one per point
    int n = 1;
    std::vector<std::vector<double>> values, points;  // one vector per column, equal lengths
    std::vector<double> features;                     // one per column
    std::vector<double> offsets{0.0};
    std::vector<double> counts, sums, means;  // filled by finish() when empty

    void finish() {
        if (!counts.empty()) return;
        counts.assign(n, 0);
        sums.assign(size_t(o) * n, 0);
        for (size_t q = 0; q < nodes.size(); ++q) {
            int j = int(nodes[q]) - 1;
            counts[j] += 1;
            for (int k = 0; k < o; ++k) sums[size_t(o) * j + k] += targets[size_t(o) * q + k];
        }
        means.assign(size_t(o) * n, 0);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < o; ++k)
                means[size_t(o) * j + k] = counts[j] ? sums[size_t(o) * j + k] / counts[j] : 0;
    }
    int m() const { return values.empty() ? 0 : int(values[0].size()); }
    int g() const { return int(values.size()); }

    Array values_arg() const { return flat(values); }
    Array points_arg() const { return flat(points); }
    Array state() const {
        return cell_row(doubles(1, n, counts), doubles(o, n, sums), doubles(o, n, means), column(offsets));
    }
    static Array flat(const std::vector<std::vector<double>>& cols) {
        std::vector<double> all;
        for (auto& c : cols) all.insert(all.end(), c.begin(), c.end());
        return doubles(cols.empty() ? 0 : cols[0].size(), cols.size(), all);
    }
};

struct Result {
    std::vector<double> thresholds, impurities, children;  // column-major, g rows
};

Outcome run_outcome(const char* name, Layer& L, int nlhs = 3) {
    L.finish();
    auto feats = column(L.features);
    auto targets = doubles(L.o, L.nodes.size(), L.targets);
    return call(name, nlhs, L.values_arg(), L.points_arg(), targets, row(L.nodes), feats, L.state());
}

Result run(const char* name, Layer& L) {
    auto o = run_outcome(name, L);
    expect_ok(o);
    if (o.failed || !o.fault.empty()) return {};
    Result r{values(o.results[0].get()), values(o.results[1].get()), values(o.results[2].get())};
    EXPECT_EQ(mxGetM(o.results[0].get()), size_t(L.g()));
    EXPECT_EQ(mxGetN(o.results[0].get()), size_t(L.n));
    EXPECT_EQ(mxGetM(o.results[1].get()), size_t(L.g()));
    EXPECT_EQ(mxGetN(o.results[1].get()), size_t(L.n));
    EXPECT_EQ(mxGetM(o.results[2].get()), size_t(L.g()));
    EXPECT_EQ(mxGetN(o.results[2].get()), size_t(2) * L.o * L.n);
    return r;
}

// One column, one output: node numbers and targets per point, the scan
// order given by the values (points in their own order).
Layer one_column(std::vector<double> nodes, std::vector<double> targets, std::vector<double> vals, int n) {
    Layer L;
    L.n = n;
    L.nodes = nodes;
    L.targets = targets;
    std::vector<double> pts(vals.size());
    std::iota(pts.begin(), pts.end(), 1.0);
    L.values = {vals};
    L.points = {pts};
    L.features = {1};
    return L;
}

// The impurity a node without a candidate reports.
double no_candidate(const std::string& name, double off) {
    if (name == "levelsplit") return 1.0 + off;
    if (name == "levelsplitcols") return 1.0;
    return DBL_MAX;
}

class SingleOutput : public ::testing::TestWithParam<const char*> {};

TEST_P(SingleOutput, NodesWithoutCandidate) {
    // Node 1: one point; node 2: no point in the column; node 3: all values equal.
    auto L = one_column({1, 3, 3, 3}, {5, 1, 2, 6}, {0.5, 2, 2, 2}, 3);
    L.counts = {1, 0, 3};
    L.sums = {5, 0, 9};
    L.means = {5, 7, 3};
    auto r = run(GetParam(), L);
    EXPECT_EQ(r.thresholds, (std::vector<double>{0, 0, 0}));
    double none = no_candidate(GetParam(), 0.0);
    EXPECT_EQ(r.impurities, (std::vector<double>{none, none, none}));
    EXPECT_EQ(r.children, (std::vector<double>{5, 5, 7, 7, 3, 3}));
}

TEST_P(SingleOutput, WorkedSplits) {
    struct Case {
        const char* what;
        std::vector<double> targets, vals;
        double threshold, left, right, impurity;  // impurity with offset 0
    };
    Case cases[] = {
        // Two points: the one candidate, at the midpoint.
        {"two points", {1, 3}, {2, 5}, 3.5, 1, 3, -(1.0 + 9.0)},
        // Values 1, 1, 2: the only candidate has two points on the left.
        {"1, 1, 2", {1, 3, 8}, {1, 1, 2}, 1.5, 2, 8, -(16.0 / 2 + 64.0)},
        // Targets 0 5 5 0: left counts 1 and 3 tie exactly; the earliest stays.
        {"tie", {0, 5, 5, 0}, {1, 2, 3, 4}, 1.5, 0, 10.0 / 3, -(100.0 / 3)},
        // A NaN value: no candidate at its own position (after 1) nor at the
        // next (after the NaN); its target joins the left side all the same.
        {"NaN value", {10, 0, 0, 0, 4}, {1, 2, nan, 3, 4}, 1.5, 10, 1, -(100.0 + 16.0 / 4)},
    };
    for (auto& c : cases) {
        std::vector<double> nodes(c.targets.size(), 1.0);
        auto L = one_column(nodes, c.targets, c.vals, 1);
        auto r = run(GetParam(), L);
        EXPECT_EQ(r.thresholds, (std::vector<double>{c.threshold})) << c.what;
        EXPECT_EQ(r.children, (std::vector<double>{c.left, c.right})) << c.what;
        EXPECT_DOUBLE_EQ(r.impurities[0], c.impurity) << c.what;
    }
}

TEST_P(SingleOutput, InterleavedNodesAsIfAlone) {
    // Node 1 at 1 3 5 7, node 2 at 2 4 6: each gets what it gets alone.
    auto both = one_column({1, 2, 1, 2, 1, 2, 1}, {0, 9, 1, 2, 7, 2, 8}, {1, 2, 3, 4, 5, 6, 7}, 2);
    auto first = one_column({1, 1, 1, 1}, {0, 1, 7, 8}, {1, 3, 5, 7}, 1);
    auto second = one_column({1, 1, 1}, {9, 2, 2}, {2, 4, 6}, 1);
    auto r = run(GetParam(), both), a = run(GetParam(), first), b = run(GetParam(), second);
    EXPECT_EQ(r.thresholds, (std::vector<double>{a.thresholds[0], b.thresholds[0]}));
    EXPECT_EQ(r.impurities, (std::vector<double>{a.impurities[0], b.impurities[0]}));
    EXPECT_EQ(r.children, (std::vector<double>{a.children[0], a.children[1], b.children[0], b.children[1]}));
    EXPECT_EQ(a.thresholds[0], 4.0);
}

TEST_P(SingleOutput, OffsetOfTheFeatureColumn) {
    // Feature number 2.9 names the second offset.
    auto L = one_column({1, 1, 2}, {1, 3, 4}, {2, 5, 1}, 2);
    L.offsets = {100, -7};
    L.features = {2.9};
    auto r = run(GetParam(), L);
    EXPECT_EQ(r.thresholds[0], 3.5);
    EXPECT_EQ(r.impurities[0], -7.0 - 10.0);
    EXPECT_EQ(r.impurities[1], no_candidate(GetParam(), -7.0));
}

INSTANTIATE_TEST_SUITE_P(Searches, SingleOutput, ::testing::ValuesIn(single_output));

// A node of three points whose stated count is 1: the candidate after the
// first point divides 0 by 0 (NaN), the one after the second is finite.
TEST(LevelSplit, NaNCandidatesByReplacementRule) {
    auto L = one_column({1, 1, 1}, {2, 4, 9}, {1, 2, 3}, 1);
    L.counts = {1};
    L.sums = {2};
    L.means = {5};
    // The first candidate is taken whatever it is, and nothing replaces a NaN.
    for (const char* name : {"levelsplit", "levelsplitcols"}) {
        auto r = run(name, L);
        EXPECT_EQ(r.thresholds[0], 1.5) << name;
        EXPECT_TRUE(std::isnan(r.impurities[0])) << name;
        EXPECT_EQ(r.children[0], 2.0) << name;
        EXPECT_TRUE(std::isnan(r.children[1])) << name;  // 0 / 0
    }
    // Strictly lower only: the NaN candidate never enters.
    for (const char* name : {"levelsplitpar", "levelsplitmany"}) {
        auto r = run(name, L);
        EXPECT_EQ(r.thresholds[0], 2.5) << name;
        EXPECT_EQ(r.impurities[0], -(16.0 / -1 + 36.0 / 2)) << name;
        EXPECT_EQ(r.children, (std::vector<double>{3, 4})) << name;
    }
}

TEST(LevelSplitCols, LargeOffsetKeepsTheLastCandidate) {
    // Targets 0 0 5 5: the candidates are off - 33.3, off - 50, off - 33.3.
    // With every candidate positive each replaces the best; the last stays.
    auto L = one_column({1, 1, 1, 1}, {0, 0, 5, 5}, {1, 2, 3, 4}, 1);
    L.offsets = {1e6};
    auto r = run("levelsplitcols", L);
    EXPECT_EQ(r.thresholds[0], 3.5);
    EXPECT_EQ(r.impurities[0], 1e6 - (25.0 / 1 + 25.0 / 3));
    EXPECT_EQ(r.children, (std::vector<double>{5.0 / 3, 5}));
    EXPECT_EQ(run("levelsplitpar", L).thresholds[0], 2.5);
    // Offset 40: the second (negative) replaces the positive first; the
    // third, positive again, does not replace a best at or below zero.
    L.offsets = {40};
    r = run("levelsplitcols", L);
    EXPECT_EQ(r.thresholds[0], 2.5);
    EXPECT_EQ(r.impurities[0], 40 - (100.0 / 2 + 0.0 / 2));
}

TEST(LevelSplitCols, EveryColumnStartsAfresh) {
    // Three columns in one call give what three one-column calls give.
    Layer L;
    L.n = 3;
    L.nodes = numbers(40, 3, 5);
    L.targets = uniform(40, 6);
    L.offsets = {0.5, -2, 0};
    for (int i = 0; i < 3; ++i) {
        auto v = uniform(40, 10 + i);
        std::vector<double> p(40);
        std::iota(p.begin(), p.end(), 1.0);
        std::sort(p.begin(), p.end(),
                  [&](double a, double b) { return v[size_t(a) - 1] < v[size_t(b) - 1]; });
        std::vector<double> sv(40);
        for (int r = 0; r < 40; ++r) sv[r] = v[size_t(p[r]) - 1];
        L.values.push_back(sv);
        L.points.push_back(p);
        L.features.push_back(3 - i);
    }
    auto all = run("levelsplitcols", L);
    for (int i = 0; i < 3; ++i) {
        Layer one = L;
        one.values = {L.values[i]};
        one.points = {L.points[i]};
        one.features = {L.features[i]};
        auto r = run("levelsplitcols", one);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(r.thresholds[j], all.thresholds[i + 3 * j]);
            EXPECT_EQ(r.impurities[j], all.impurities[i + 3 * j]);
            EXPECT_EQ(r.children[2 * j], all.children[i + 3 * 2 * j]);
            EXPECT_EQ(r.children[2 * j + 1], all.children[i + 3 * (2 * j + 1)]);
        }
    }
}

// ---- several outputs ----------------------------------------------------------

TEST(LevelSplitMany, TwoOutputsWorked) {
    // Four points of one node, targets (y, 2y): both outputs add their squares.
    Layer L = one_column({1, 1, 1, 1}, {}, {1, 2, 3, 4}, 1);
    L.o = 2;
    L.targets = {1, 2, 3, 6, 10, 20, 12, 24};
    for (const char* name : {"levelsplitmany", "levelsplitmanycap"}) {
        auto r = run(name, L);
        EXPECT_EQ(r.thresholds[0], 2.5) << name;
        EXPECT_EQ(r.impurities[0], -((22.0 * 22 + 44.0 * 44) / 2 + (4.0 * 4 + 8.0 * 8) / 2)) << name;
        EXPECT_EQ(r.children, (std::vector<double>{2, 4, 11, 22})) << name;
    }
}

TEST(LevelSplitMany, NoOutputsTakesTheFirstCandidate) {
    Layer L = one_column({1, 1, 1, 2, 2}, {}, {1, 1, 2, 3, 7}, 2);
    L.o = 0;
    L.offsets = {4.5};
    for (const char* name : {"levelsplitmany", "levelsplitmanycap"}) {
        auto r = run(name, L);
        EXPECT_EQ(r.thresholds, (std::vector<double>{1.5, 5})) << name;
        EXPECT_EQ(r.impurities, (std::vector<double>{4.5, 4.5})) << name;
        EXPECT_TRUE(r.children.empty()) << name;
    }
}

TEST(LevelSplitManyCap, BalanceLimitAtNodeSizes) {
    // One heavy target at the start makes the smallest allowed left count
    // the best; at the end, the largest. Values 1..N: threshold k + 0.5.
    struct Case {
        int N, lowest, highest;
    };
    Case cases[] = {{10, 1, 9}, {11, 2, 9}, {5, 1, 4}, {2, 1, 1}, {20, 2, 18}};
    for (auto& c : cases) {
        std::vector<double> vals(c.N), nodes(c.N, 1.0), heavy_first(c.N, 0.0), heavy_last(c.N, 0.0);
        std::iota(vals.begin(), vals.end(), 1.0);
        heavy_first[0] = heavy_last[c.N - 1] = 100;
        auto first = one_column(nodes, heavy_first, vals, 1);
        auto last = one_column(nodes, heavy_last, vals, 1);
        EXPECT_EQ(run("levelsplitmanycap", first).thresholds[0], c.lowest + 0.5) << "N=" << c.N;
        EXPECT_EQ(run("levelsplitmanycap", last).thresholds[0], c.highest + 0.5) << "N=" << c.N;
        // Without the limit: the extremes.
        EXPECT_EQ(run("levelsplitmany", first).thresholds[0], 1.5) << "N=" << c.N;
        EXPECT_EQ(run("levelsplitmany", last).thresholds[0], c.N - 0.5) << "N=" << c.N;
    }
    // A stated count of 100 for five points: no left count reaches a tenth.
    auto L = one_column({1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 1);
    L.counts = {100};
    L.sums = {15};
    L.means = {3};
    auto r = run("levelsplitmanycap", L);
    EXPECT_EQ(r.thresholds[0], 0.0);
    EXPECT_EQ(r.impurities[0], DBL_MAX);
    EXPECT_EQ(r.children, (std::vector<double>{3, 3}));
}

// ---- random layers ------------------------------------------------------------------

// A random layer: P points in n nodes, g columns, o outputs; values rounded
// to a few levels so that runs of equal values occur, and a few NaN values.
Layer random_layer(int P, int n, int g, int o, unsigned seed, bool with_nan = false) {
    Layer L;
    L.n = n;
    L.o = o;
    L.nodes = numbers(P, n, seed);
    L.targets = uniform(size_t(o) * P, seed + 1, -5, 5);
    auto offs = uniform(g + 2, seed + 2, -3, 0);
    L.offsets = offs;
    for (int i = 0; i < g; ++i) {
        auto v = uniform(P, seed + 10 + i, 0, 1);
        for (double& x : v) x = std::round(x * 20) / 4;
        std::vector<double> p(P);
        std::iota(p.begin(), p.end(), 1.0);
        std::stable_sort(p.begin(), p.end(),
                         [&](double a, double b) { return v[size_t(a) - 1] < v[size_t(b) - 1]; });
        // A NaN value replaces a sorted one in place.
        if (with_nan)
            for (int q = i; q < P; q += 17) v[q] = nan;
        std::vector<double> sv(P);
        for (int r = 0; r < P; ++r) sv[r] = v[size_t(p[r]) - 1];
        L.values.push_back(sv);
        L.points.push_back(p);
        L.features.push_back(1 + (i * 7) % (g + 2));
    }
    return L;
}

// Brute force: for every column and node, every split between two
// consecutive points of the node with strictly increasing values (and, with
// the limit, a left side of 1/10 to 9/10), its squared error summed over the
// outputs, computed from scratch in long double. The search's choice must be
// one of these splits with the lowest error up to rounding, its threshold the
// midpoint, its children the two sides' means.
void check_against_brute_force(const char* name, Layer& L, bool balanced) {
    auto r = run(name, L);
    const int g = L.g(), n = L.n, o = L.o, m = L.m();
    for (int i = 0; i < g; ++i) {
        for (int j = 0; j < n; ++j) {
            std::vector<int> mine;  // positions of node j in this column
            for (int p = 0; p < m; ++p)
                if (int(L.nodes[size_t(L.points[i][p]) - 1]) - 1 == j) mine.push_back(p);
            const int N = int(mine.size());
            long double best = INFINITY;
            std::vector<int> ties;  // left counts within rounding of the best
            std::vector<long double> err(N + 1, INFINITY);
            for (int k = 1; k < N; ++k) {
                double prev = L.values[i][mine[k - 1]], v = L.values[i][mine[k]];
                if (!(v > prev)) continue;
                if (balanced && !(10 * k >= N && 10 * k <= 9 * N)) continue;
                long double e = 0;
                for (int out = 0; out < o; ++out) {
                    long double ml = 0, mr = 0;
                    for (int t = 0; t < N; ++t)
                        (t < k ? ml : mr) += L.targets[size_t(o) * (size_t(L.points[i][mine[t]]) - 1) + out];
                    ml /= k;
                    mr /= N - k;
                    for (int t = 0; t < N; ++t) {
                        long double y = L.targets[size_t(o) * (size_t(L.points[i][mine[t]]) - 1) + out];
                        e += (y - (t < k ? ml : mr)) * (y - (t < k ? ml : mr));
                    }
                }
                err[k] = e;
                best = std::min(best, e);
            }
            const double off = L.offsets[size_t(L.features[i]) - 1];
            const double thr = r.thresholds[i + size_t(g) * j];
            const double imp = r.impurities[i + size_t(g) * j];
            if (best == INFINITY) {
                EXPECT_EQ(thr, 0.0) << name << " column " << i << " node " << j;
                EXPECT_EQ(imp, no_candidate(name, off));
                continue;
            }
            int chosen = -1;
            for (int k = 1; k < N && chosen < 0; ++k) {
                if (err[k] == INFINITY) continue;
                double mid = (L.values[i][mine[k - 1]] + L.values[i][mine[k]]) * 0.5;
                if (mid == thr && err[k] <= best + 1e-9L * (1 + std::fabs((double)best))) chosen = k;
            }
            ASSERT_GE(chosen, 0) << name << " column " << i << " node " << j << ": threshold " << thr
                                 << " is no best split";
            // The impurity leaves out the squared targets: off - sum(S_l^2 / n_l + S_r^2 / n_r).
            long double want = off;
            for (int out = 0; out < o; ++out) {
                long double ml = 0, mr = 0;
                for (int t = 0; t < N; ++t)
                    (t < chosen ? ml : mr) += L.targets[size_t(o) * (size_t(L.points[i][mine[t]]) - 1) + out];
                want -= ml * ml / chosen + mr * mr / (N - chosen);
                double left = r.children[i + size_t(g) * (2 * size_t(o) * j + out)];
                double right = r.children[i + size_t(g) * (2 * size_t(o) * j + o + out)];
                EXPECT_NEAR(left, double(ml / chosen), 1e-9);
                EXPECT_NEAR(right, double(mr / (N - chosen)), 1e-9);
            }
            EXPECT_NEAR(imp, double(want), 1e-9 * (1 + std::fabs(double(want)))) << name;
        }
    }
}

TEST(LevelSplitRandom, BestSplitOfEveryNodeByBruteForce) {
    for (unsigned seed : {1u, 2u, 3u}) {
        auto one = random_layer(300, 7, 1, 1, seed);
        check_against_brute_force("levelsplit", one, false);
        auto L = random_layer(300, 7, 4, 1, seed);
        for (const char* name : {"levelsplitpar", "levelsplitcols", "levelsplitmany"})
            check_against_brute_force(name, L, false);
        check_against_brute_force("levelsplitmanycap", L, true);
        // Output counts with a scan of their own, and one without (5).
        for (int o : {2, 3, 4, 5}) {
            auto M = random_layer(300, 7, 3, o, seed + 10 * o);
            check_against_brute_force("levelsplitmany", M, false);
            check_against_brute_force("levelsplitmanycap", M, true);
        }
    }
}

TEST(LevelSplitRandom, SameChoiceWithZeroOffsets) {
    // With zero offsets every single-output search picks the same split of a
    // node with a candidate and reports the same impurity for it.
    auto L = random_layer(500, 9, 3, 1, 7, true);
    L.offsets.assign(L.offsets.size(), 0.0);
    auto par = run("levelsplitpar", L), cols = run("levelsplitcols", L);
    for (size_t e = 0; e < par.thresholds.size(); ++e) {
        if (par.impurities[e] == DBL_MAX) {
            EXPECT_EQ(cols.impurities[e], 1.0);
            continue;
        }
        EXPECT_EQ(par.thresholds[e], cols.thresholds[e]);
        EXPECT_EQ(par.impurities[e], cols.impurities[e]);
    }
    for (int i = 0; i < L.g(); ++i) {
        Layer one = L;
        one.values = {L.values[i]};
        one.points = {L.points[i]};
        one.features = {L.features[i]};
        auto r = run("levelsplit", one);
        for (int j = 0; j < L.n; ++j) {
            size_t e = i + size_t(L.g()) * j;
            if (par.impurities[e] == DBL_MAX) continue;
            EXPECT_EQ(r.thresholds[j], par.thresholds[e]);
            EXPECT_DOUBLE_EQ(r.impurities[j], par.impurities[e]);  // another evaluation order
        }
    }
}

bool same_bits(const Result& a, const Result& b) {
    auto eq = [](const std::vector<double>& x, const std::vector<double>& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
    };
    return eq(a.thresholds, b.thresholds) && eq(a.impurities, b.impurities) && eq(a.children, b.children);
}

TEST(LevelSplitMany, OneOutputIsLevelSplitPar) {
    for (bool with_nan : {false, true}) {
        auto L = random_layer(2000, 13, 5, 1, 21, with_nan);
        EXPECT_TRUE(same_bits(run("levelsplitmany", L), run("levelsplitpar", L)));
    }
}

TEST(LevelSplitThreads, SameBitsAtOneAndSeveralThreads) {
    // Teams of fewer threads than asked for where there are fewer columns.
    struct Case {
        const char* name;
        int o, g;
    };
    Case cases[] = {{"levelsplitpar", 1, 17},  {"levelsplitmany", 1, 17},    {"levelsplitmany", 4, 17},
                    {"levelsplitmany", 5, 17}, {"levelsplitmanycap", 2, 17}, {"levelsplitmanycap", 6, 17},
                    {"levelsplitpar", 1, 1},   {"levelsplitmany", 3, 2},     {"levelsplitmanycap", 1, 3}};
    TeamSize team(1);
    for (auto& c : cases) {
        auto L = random_layer(3000, 31, c.g, c.o, 40 + c.o, true);
        team.set(1);
        auto want = run(c.name, L);
        for (int threads : {2, 3, 8, 64}) {
            team.set(threads);
            EXPECT_TRUE(same_bits(run(c.name, L), want))
                << c.name << " o=" << c.o << " g=" << c.g << ", " << threads << " threads";
        }
    }
}

// ---- the scan against a plain transcription ------------------------------------------

// The search written out plainly, one candidate at a time with both divisions,
// as each search is defined: the results every search must give to the bit.
// The scan itself skips the divisions of candidates it proves cannot replace
// the best; near ties, NaN, infinite and tiny sums, counts that disagree with
// the points and large offsets are where a wrong proof would show.
Result plain_search(const std::string& name, const Layer& L) {
    const int g = L.g(), n = L.n, o = L.o, m = L.m();
    const bool one = name == "levelsplit", cols = name == "levelsplitcols", cap = name == "levelsplitmanycap";
    const double start = one || cols ? 1.0 : DBL_MAX;
    Result r;
    r.thresholds.assign(size_t(g) * n, 0.0);
    r.impurities.assign(size_t(g) * n, 0.0);
    r.children.assign(size_t(g) * 2 * o * n, 0.0);
    for (int i = 0; i < g; ++i) {
        const double off = L.offsets[size_t(L.features[i]) - 1];
        std::vector<double> best(n, start), thr(n, 0.0), last(n, 0.0);
        std::vector<int> count(n), left(n, 0);
        std::vector<double> sl(size_t(o) * n, 0.0), lm(L.means), rm(L.means);
        for (int j = 0; j < n; ++j) count[j] = int(L.counts[j]);
        for (int p = 0; p < m; ++p) {
            const int q = int(L.points[i][p]) - 1, j = int(L.nodes[q]) - 1;
            const double v = L.values[i][p];
            const double ratio = double(left[j]) / double(count[j]);
            if (left[j] > 0 && v > last[j] && (!cap || (ratio >= 0.1 && ratio <= 0.9))) {
                const double nl = double(left[j]), nr = double(std::int64_t(count[j]) - left[j]);
                double lsq = 0.0, rsq = 0.0;
                for (int k = 0; k < o; ++k) {
                    const double s = L.sums[size_t(o) * j + k], a = sl[size_t(o) * j + k];
                    lsq += a * a;
                    rsq += (s - a) * (s - a);
                }
                const double cand = one ? (-lsq / nl) - rsq / nr : off - (rsq / nr + lsq / nl);
                const bool replaces = one || cols ? best[j] > 0.0 || best[j] > cand : best[j] > cand;
                if (replaces) {
                    best[j] = cand;
                    thr[j] = (last[j] + v) * 0.5;
                    for (int k = 0; k < o; ++k) {
                        const double s = L.sums[size_t(o) * j + k], a = sl[size_t(o) * j + k];
                        lm[size_t(o) * j + k] = a / nl;
                        rm[size_t(o) * j + k] = (s - a) / nr;
                    }
                }
            }
            left[j] += 1;
            for (int k = 0; k < o; ++k) sl[size_t(o) * j + k] += L.targets[size_t(o) * q + k];
            last[j] = v;
        }
        for (int j = 0; j < n; ++j) {
            r.thresholds[i + size_t(g) * j] = thr[j];
            r.impurities[i + size_t(g) * j] = one ? off + best[j] : best[j];
            for (int k = 0; k < o; ++k) {
                r.children[i + size_t(g) * (2 * size_t(o) * j + k)] = lm[size_t(o) * j + k];
                r.children[i + size_t(g) * (2 * size_t(o) * j + o + k)] = rm[size_t(o) * j + k];
            }
        }
    }
    return r;
}

// A node stated to hold no points holds three (targets 2 1 0 at values
// 1 2 3): N - n_l is -1 and then -2. Both candidates follow the arithmetic
// as written: -3, then the lower -4.5 with a right mean of 0 / -2 = -0. The
// balance limit admits neither (n_l / 0 is infinite).
TEST(LevelSplitRandom, CountBelowThePointsAsStated) {
    auto L = one_column({1, 1, 1}, {2, 1, 0}, {1, 2, 3}, 1);
    L.counts = {0};
    L.sums = {3};
    L.means = {1};
    const Result split{{2.5}, {-4.5}, {1.5, -0.0}}, none{{0}, {DBL_MAX}, {1, 1}};
    for (const char* name : all_five) {
        auto r = run(name, L);
        const Result& want = std::string(name) == "levelsplitmanycap" ? none : split;
        EXPECT_TRUE(same_bits(r, want)) << name << ": " << r.thresholds[0] << " " << r.impurities[0] << " "
                                        << r.children[0] << " " << r.children[1];
        EXPECT_TRUE(same_bits(r, plain_search(name, L))) << name;
    }
}

TEST(LevelSplitRandom, SameBitsAsThePlainSearch) {
    struct Kind {
        const char* what;
        double scale;     // of the targets
        bool whole;       // targets rounded to whole numbers: many exact ties
        double offset;    // added to every offset
        double jitter;    // relative change of whole targets: near ties
    };
    Kind kinds[] = {{"ties", 1, true, 0, 0},
                    {"ties, large offsets", 1, true, 1e9, 0},
                    {"near ties", 1, true, 0, 1e-13},
                    {"near ties, offsets", 1, true, -3, 1e-14},
                    {"plain", 1, false, -2.5, 0},
                    {"tiny sums", 1e-160, false, 0, 0},
                    {"large sums", 1e100, false, 0, 0},
                    {"squares overflow", 1e160, false, 0, 0},
                    {"huge offsets", 1, false, 1e300, 0}};
    // Targets eps 5 5 0: the splits after the first and the third point tie
    // at eps = 0; otherwise the later one is better by about eps / 5 of the
    // impurity, and must replace the earlier one however small eps is.
    for (double eps = 1e-17; eps < 1e-6; eps *= 3) {
        for (double off : {0.0, -3.0}) {
            auto L = one_column({1, 1, 1, 1}, {eps, 5, 5, 0}, {1, 2, 3, 4}, 1);
            L.offsets = {off};
            L.finish();
            for (const char* name : single_output)
                EXPECT_TRUE(same_bits(run(name, L), plain_search(name, L))) << name << ", eps " << eps;
        }
    }
    unsigned seed = 100;
    for (auto& kind : kinds) {
        for (int o : {1, 2, 5}) {
            auto L = random_layer(600, 9, 3, o, ++seed, true);
            // Many more candidates than the few value levels give: values
            // that rise at most positions, NaN values kept.
            for (auto& column : L.values)
                for (size_t p = 0; p < column.size(); ++p)
                    if (!std::isnan(column[p])) column[p] = std::floor(p / 1.25);
            // A few NaN targets, all in node 5.
            for (size_t e = 0; e < L.targets.size(); ++e) {
                double t = kind.whole ? std::round(L.targets[e]) * (1 + kind.jitter * (e % 5)) : L.targets[e];
                L.targets[e] = L.nodes[e / o] == 5 && e % 7 == 0 ? nan : t * kind.scale;
            }
            for (double& off : L.offsets) off += kind.offset;
            L.finish();
            // Stated counts that disagree with the points: N - n_l reaches 0
            // and below in node 2, N is one too many in node 4, 3 in node 6,
            // 0 in node 7 and negative in node 8.
            L.counts[1] -= 40;
            L.counts[3] += 1;
            L.counts[5] = 3;
            L.counts[6] = 0;
            L.counts[7] = -L.counts[7];
            // The latest point of node 9 listed twice, in place of every
            // second point of node 1 after it: n_l passes N in node 9.
            for (auto& column : L.points) {
                double latest = 0;
                int seen = 0;
                for (double& point : column) {
                    const double node = L.nodes[size_t(point) - 1];
                    if (node == 9) latest = point;
                    else if (node == 1 && latest > 0 && ++seen % 2 == 0) point = latest;
                }
            }
            // A candidate at n_l = N divides by zero, and its infinite term
            // ends the node's search (nothing is lower than -infinity). So
            // that candidates with N - n_l < 0 come into play, the values of
            // node j do not rise from its listing `from` to its listing at
            // n_l = N (0-based): node 6 has no candidate at n_l = 3, node 9
            // none before n_l passes N.
            auto hold = [&L](int j, int from) {
                for (int i = 0; i < L.g(); ++i) {
                    int nl = 0;
                    double v = 0;
                    for (int p = 0; p < L.m(); ++p) {
                        if (L.nodes[size_t(L.points[i][p]) - 1] != j) continue;
                        if (nl == from - 1) v = L.values[i][p];
                        if (nl >= from && nl <= int(L.counts[j - 1])) L.values[i][p] = v;
                        ++nl;
                    }
                }
            };
            hold(6, 3);
            hold(9, 1);
            const char* names[] = {"levelsplit", "levelsplitcols", "levelsplitpar", "levelsplitmany",
                                   "levelsplitmanycap"};
            for (const char* name : names) {
                if (o > 1 && std::string(name).find("many") == std::string::npos) continue;
                Layer one = L;
                if (!several_columns(name)) {
                    one.values = {L.values[1]};
                    one.points = {L.points[1]};
                    one.features = {L.features[1]};
                }
                EXPECT_TRUE(same_bits(run(name, one), plain_search(name, one)))
                    << name << ", " << kind.what << ", o=" << o;
            }
        }
    }
}

// ---- shapes and refusals ----------------------------------------------------------------

class AllFive : public ::testing::TestWithParam<const char*> {};

TEST_P(AllFive, ShapesSlotsAndExtraArguments) {
    const char* name = GetParam();
    auto L = random_layer(50, 4, several_columns(name) ? 3 : 1, 1, 3);
    L.finish();
    auto targets = row(L.targets), nodes = row(L.nodes), feats = column(L.features);
    auto vals = L.values_arg(), pts = L.points_arg(), state = L.state();
    // Slot 1 is filled even when no result is requested; a seventh argument is not read.
    auto o = call(name, 0, vals, pts, targets, nodes, feats, state, function_handle());
    expect_ok(o);
    EXPECT_EQ(mxGetM(o.results[0].get()), size_t(L.g()));
    auto full = call(name, 3, vals, pts, targets, nodes, feats, state);
    expect_ok(full);
    EXPECT_EQ(values(o.results[0].get()), values(full.results[0].get()));
    if (several_columns(name)) {
        // Feature numbers as a row: one column.
        auto r = call(name, 3, vals, pts, targets, nodes, row(L.features), state);
        expect_ok(r);
        EXPECT_EQ(mxGetM(r.results[1].get()), 1u);
    }
    // Complex values and targets: only the real parts are read.
    {
        std::vector<double> flat_values;
        for (auto& c : L.values) flat_values.insert(flat_values.end(), c.begin(), c.end());
        std::vector<double> junk(flat_values.size(), 7.0), junk_targets(L.targets.size(), -3.0);
        auto cv = complex_doubles(L.m(), L.g(), flat_values, junk);
        auto ct = complex_doubles(1, L.targets.size(), L.targets, junk_targets);
        auto z = call(name, 3, cv, pts, ct, nodes, feats, state);
        expect_ok(z);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(values(z.results[k].get()), values(full.results[k].get()));
    }
    // An empty layer: no positions, no nodes.
    auto empty = call(name, 3, doubles(0, 1), doubles(0, 1), doubles(0, 0), doubles(0, 0), scalar(1),
                      cell_row(doubles(1, 0), doubles(1, 0), doubles(1, 0), scalar(0)));
    expect_ok(empty);
    EXPECT_EQ(mxGetN(empty.results[2].get()), 0u);
}

TEST_P(AllFive, RefusesWhatWouldLeaveTheArrays) {
    const char* name = GetParam();
    const bool many = std::string(name).find("many") != std::string::npos;
    // Two nodes, one column of three positions, points 1..3.
    auto vals = column({1, 2, 3}), pts = column({1, 2, 3}), targets = row({1, 2, 3}), nodes = row({1, 1, 2});
    auto feats = scalar(1);
    auto state = [] { return cell_row(row({2, 1}), row({3, 3}), row({1.5, 3}), row({0, 0})); };
    auto good = state();
    expect_ok(call(name, 3, vals, pts, targets, nodes, feats, good));

    // Fewer than six arguments.
    const std::string six = "Six input arguments required: sorted values, sorted points, targets, node numbers, "
                            "feature numbers and the node state (got ";
    expect_error(call(name, 1, vals, pts, targets, nodes, feats), six + "5).");
    expect_error(call(name, 1, std::vector<const mxArray*>{}), six + "0).");

    // Arguments 1 to 5 of another class, or sparse.
    const char* names[] = {"sorted values", "sorted points", "targets", "node numbers", "feature numbers"};
    const std::string full = "; it must be a full (not sparse) double array.";
    for (int a = 0; a < 5; ++a) {
        std::pair<Array, const char*> kinds[] = {{singles(3, 1, {1, 2, 3}), "single 3x1"},
                                                 {int32s(3, 1, {1, 2, 3}), "int32 3x1"},
                                                 {cell_row(scalar(1)), "cell 1x1"},
                                                 {function_handle(), "function_handle 1x1"},
                                                 {sparse(3, 1), "sparse double 3x1"}};
        for (auto& [bad, what] : kinds) {
            std::vector<const mxArray*> args{vals.get(),  pts.get(),   targets.get(),
                                             nodes.get(), feats.get(), good.get()};
            args[a] = bad.get();
            expect_error(call(name, 1, args),
                         "argument " + std::to_string(a + 1) + " (" + names[a] + ") is " + what + full);
        }
    }

    // The node state.
    struct StateCase {
        Array state;
        std::string message;
    };
    const std::string cells4 = "; it must be a cell array of at least four cells: counts, sums, means and offsets.",
                      state6 = "argument 6 (node state), ",
                      every_node = "; it must hold a value for every node (and output): ",
                      count_range = "; each node count must be a number whose whole part fits a 32-bit integer (not "
                                    "NaN or infinite).";
    StateCase states[] = {
        {row({2, 1}), "argument 6 (node state) is double 1x2" + cells4},
        {function_handle(), "argument 6 (node state) is function_handle 1x1" + cells4},
        {cell_row(row({2, 1}), row({3, 3}), row({1.5, 3})), "argument 6 (node state) is cell 1x3" + cells4},
        {cells(1, 4, {}), state6 + "cell 1 (counts) is missing" + full},
        {cell_row(row({2, 1}), singles(1, 2, {3, 3}), row({1.5, 3}), row({0})), state6 + "cell 2 (sums) is single 1x2" + full},
        {cell_row(row({2, 1}), row({3, 3}), function_handle(), row({0})),
         state6 + "cell 3 (means) is function_handle 1x1" + full},
        {cell_row(row({2, 1}), row({3, 3}), row({1.5, 3}), cell_row(scalar(0))), state6 + "cell 4 (offsets) is cell 1x1" + full},
        {cell_row(row({2, 1}), row({3, 3}), row({1.5, 3}), sparse(1, 1)),
         state6 + "cell 4 (offsets) is sparse double 1x1" + full},
        {cell_row(doubles(0, 2), row({3, 3}), row({1.5, 3}), row({0})), state6 + "cell 1 (counts) is double 0x2" + every_node + "2."},
        {cell_row(row({2, 1}), row({3}), row({1.5, 3}), row({0})), state6 + "cell 2 (sums) is double 1x1" + every_node + "2."},
        {cell_row(row({2, 1}), row({3, 3}), row({1.5}), row({0})), state6 + "cell 3 (means) is double 1x1" + every_node + "2."},
        {cell_row(row({2, nan}), row({3, 3}), row({1.5, 3}), row({0})), state6 + "cell 1 (counts) holds NaN at element 2" + count_range},
        {cell_row(row({2, -inf}), row({3, 3}), row({1.5, 3}), row({0})), state6 + "cell 1 (counts) holds -Inf at element 2" + count_range},
        {cell_row(row({3e9, 1}), row({3, 3}), row({1.5, 3}), row({0})),
         state6 + "cell 1 (counts) holds 3000000000 at element 1" + count_range},
        {cell_row(row({2, 1}), row({3, 3}), row({1.5, 3}), doubles(0, 0)),
         "argument 5 (feature numbers) is 1; each feature number must name an entry of the offsets (cell 4 of the "
         "node state): at least 1 and below 1 (their number plus 1)."},
    };
    for (auto& c : states) expect_error(call(name, 1, vals, pts, targets, nodes, feats, c.state), c.message);
    auto points = [](const std::string& held, int below) {
        return "argument 2 (sorted points) " + held + "; each point number must name a point with targets and a node "
               "number: at least 1 and below " + std::to_string(below) + " (the number of such points plus 1).";
    };
    if (many) {
        // Two outputs: the sums have two rows, so three points need six targets.
        auto two = cell_row(row({2, 1}), doubles(2, 2, {1, 1, 2, 2}), doubles(2, 2, {1, 1, 2, 2}), row({0}));
        expect_error(call(name, 1, vals, pts, targets, nodes, feats, two), points("holds 2 at element 2", 2));
        expect_ok(call(name, 1, vals, pts, doubles(2, 3), nodes, feats, two));
        auto means_short = cell_row(row({2, 1}), doubles(2, 2), doubles(1, 2), row({0}));
        expect_error(call(name, 1, vals, pts, doubles(2, 3), nodes, feats, means_short),
                     state6 + "cell 3 (means) is double 1x2" + every_node + "4.");
    }

    // Sizes of the columns and feature numbers.
    const std::string per_column = "; it must hold a column of 3 values (the rows of sorted values) per feature "
                                   "column, ";
    expect_error(call(name, 1, doubles(3, 0), pts, targets, nodes, feats, good),
                 "argument 1 (sorted values) is double 3x0" + per_column + "3 values in all.");
    expect_error(call(name, 1, vals, column({1, 2}), targets, nodes, feats, good),
                 "argument 2 (sorted points) is double 2x1" + per_column + "3 values in all.");
    expect_error(call(name, 1, vals, pts, targets, nodes, doubles(1, 0), good),
                 "argument 5 (feature numbers) is double 1x0; it must hold a value for every feature column: 1.");
    if (several_columns(name)) {
        expect_error(call(name, 1, vals, pts, targets, nodes, column({1, 1}), good),
                     "argument 1 (sorted values) is double 3x1" + per_column + "6 values in all.");
        expect_ok(call(name, 1, doubles(3, 2, {1, 2, 3, 1, 2, 3}), row({1, 2, 3, 3, 2, 1}), targets, nodes,
                       column({1, 1}), good));
    }

    // Index values naming nothing: feature, point and node numbers, each
    // named with where it lies.
    auto feature = [](const std::string& held) {
        return "argument 5 (feature numbers) " + held + "; each feature number must name an entry of the offsets "
               "(cell 4 of the node state): at least 1 and below 3 (their number plus 1).";
    };
    auto node = [](const std::string& held) {
        return "argument 4 (node numbers) " + held + "; each node number must name a node of the layer: at least 1 "
               "and below 3 (the number of nodes plus 1).";
    };
    for (auto [v, shown] : {std::pair{nan, "NaN"}, {inf, "Inf"}, {-inf, "-Inf"}, {0.0, "0"}, {-0.5, "-0.5"},
                            {1e300, "1e+300"}}) {
        const std::string s = shown;
        expect_error(call(name, 1, vals, pts, targets, nodes, scalar(v), good), feature("is " + s));
        expect_error(call(name, 1, vals, column({1, v, 3}), targets, nodes, feats, good),
                     points("holds " + s + " at element 2", 4));
        expect_error(call(name, 1, vals, pts, targets, row({1, v, 2}), feats, good), node("holds " + s + " at element 2"));
    }
    expect_error(call(name, 1, vals, pts, targets, nodes, scalar(3), good), feature("is 3"));
    expect_error(call(name, 1, vals, column({1, 4, 3}), targets, nodes, feats, good), points("holds 4 at element 2", 4));
    expect_error(call(name, 1, vals, column({1, 2, 3}), row({1, 2}), nodes, feats, good),
                 points("holds 3 at element 3", 3));
    expect_error(call(name, 1, vals, pts, targets, row({1, 1}), feats, good), points("holds 3 at element 3", 3));
    expect_error(call(name, 1, vals, pts, targets, row({1, 3, 2}), feats, good), node("holds 3 at element 2"));
    // No point at all: 0.5, whose whole part would name the first, names none.
    expect_error(call(name, 1, column({1}), column({0.5}), doubles(1, 0), doubles(1, 0), feats, good),
                 points("is 0.5", 1));
    // Just inside: 2.999 names node 2, point 3.
    expect_ok(call(name, 1, vals, column({1, 2, 3.999}), targets, row({1, 2.999, 2}), scalar(1.5), good));
}

TEST_P(AllFive, BadIndexInALaterColumn) {
    const char* name = GetParam();
    if (!several_columns(name)) GTEST_SKIP();
    auto L = random_layer(400, 5, 12, 1, 9);
    L.points[9][100] = 401;
    auto o = run_outcome(name, L);
    expect_error(o, "argument 2 (sorted points) holds 401 at (101, 10); each point number must name a point with "
                    "targets and a node number: at least 1 and below 401 (the number of such points plus 1).");
    L.points[9][100] = 3;
    // Node numbers are read for every point from the first column on.
    const int q = int(L.points[4][7]);
    L.nodes[q - 1] = 6;
    expect_error(run_outcome(name, L), "argument 4 (node numbers) holds 6 at element " + std::to_string(q) +
                                           "; each node number must name a node of the layer: at least 1 and below 6 "
                                           "(the number of nodes plus 1).");
}

TEST_P(AllFive, FirstBadPositionDecides) {
    // Point and node numbers are checked some way ahead of their use; the
    // first bad one in scan order still decides, near or far apart.
    struct Case {
        int bad_point, bad_node;  // positions; -1: none
        bool point;               // the point number is refused, else the node number
    };
    Case cases[] = {{30, 90, true},  {90, 30, false},  {40, 41, true}, {41, 40, false},
                    {-1, 199, false}, {199, -1, true}, {0, 5, true},   {5, 0, false}};
    for (auto& c : cases) {
        auto L = random_layer(200, 6, 1, 1, 5);
        L.finish();
        const int q = c.bad_node >= 0 ? int(L.points[0][c.bad_node]) : 0;
        if (c.bad_node >= 0) L.nodes[size_t(q) - 1] = 7;
        if (c.bad_point >= 0) L.points[0][c.bad_point] = 201;
        expect_error(run_outcome(GetParam(), L),
                     c.point ? "argument 2 (sorted points) holds 201 at element " + std::to_string(c.bad_point + 1) +
                                   "; each point number must name a point with targets and a node number: at least 1 "
                                   "and below 201 (the number of such points plus 1)."
                             : "argument 4 (node numbers) holds 7 at element " + std::to_string(q) +
                                   "; each node number must name a node of the layer: at least 1 and below 7 (the "
                                   "number of nodes plus 1).");
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, AllFive, ::testing::ValuesIn(all_five));

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit set just above what the process holds.
bool refused_for_memory(const char* name, const mxArray* state) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    rlim_t limit = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (192u << 20);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    auto none = doubles(0, 1), one = scalar(1);
    auto o =
        call(name, 3,
             std::vector<const mxArray*>{none.get(), none.get(), none.get(), none.get(), one.get(), state});
    return o.failed && o.error == msg::split_no_memory;
}

// The results for four million nodes (128 MB) fit under the limit, their
// records (256 MB and more) do not: the call ends with our message. (Not under AddressSanitizer, which
// reserves far more address space than any limit this test could set.)
TEST(LevelSplitMemory, FailedAllocationEndsTheCall) {
    const int n = 4 << 20;
    auto state = cell_row(doubles(1, n), doubles(1, n), doubles(1, n), scalar(0));
    for (const char* name : all_five)
        EXPECT_EXIT(_exit(refused_for_memory(name, state.get()) ? 0 : 1), ::testing::ExitedWithCode(0), "")
            << name;
}
#endif

}  // namespace
