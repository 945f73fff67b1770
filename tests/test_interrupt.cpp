// Ctrl-C during a long call. The in-process host tells the plug-ins that the
// user interrupted as MATLAB does, through the pending-interrupt query, from
// the query's n-th time in a call on (mexhost::interrupt_after). A plug-in
// with long loops asks on the calling thread every millisecond or so of work,
// within a single long search too, and once told ends the call at once: the
// interrupt message, no result, its storage given back (the sanitizer build
// checks leaks), its threads back from the loop (the host faults a query
// from any other thread). Without an interrupt the calls return as ever.
#include "messages.h"
#include "mutants.h"
#include "tree_support.h"

#include <functional>

using namespace mexhost;

namespace {

// The host's interrupt from the n-th query on, for the life of the guard.
class InterruptAfter {
public:
    explicit InterruptAfter(long long n) { interrupt_after(n); }
    ~InterruptAfter() { interrupt_after(0); }
    InterruptAfter(const InterruptAfter&) = delete;
    InterruptAfter& operator=(const InterruptAfter&) = delete;
};

// The arguments of a search over the tree of X (d x n), the training points
// in tree order, for the test points T (d x nt) with `third` (k, or the
// cutoffs) after them.
std::vector<Array> search_call(const std::vector<double>& X, int d, int n, double leaf, const std::vector<double>& T,
                               int nt, std::vector<Array> third) {
    Tree t = grow(X, d, n, leaf);
    std::vector<Array> a;
    a.push_back(doubles(d, n, tree_order(X, d, t)));
    a.push_back(doubles(d, nt, T));
    for (auto& b : third) a.push_back(std::move(b));
    for (int f = 1; f < 5; ++f) a.push_back(std::move(t.arrays[f]));
    return a;
}

// A layer of m points in three nodes, one target each, searched in g
// feature columns, each holding the points in their own order.
std::vector<Array> layer_call(int m, int g) {
    std::vector<double> values(size_t(m) * g), points(size_t(m) * g), nodes(m), targets = uniform(m, 26);
    std::vector<double> counts(3), sums(3), means(3);
    for (int p = 0; p < m; ++p) {
        for (int f = 0; f < g; ++f) values[size_t(f) * m + p] = p, points[size_t(f) * m + p] = p + 1;
        nodes[p] = 1 + p % 3;
        counts[p % 3] += 1;
        sums[p % 3] += targets[p];
    }
    for (int j = 0; j < 3; ++j) means[j] = sums[j] / counts[j];
    std::vector<double> features(g, 1.0);
    return arguments(doubles(m, g, values), doubles(m, g, points), row(targets), row(nodes), column(features),
                     cell_row(row(counts), row(sums), row(means), doubles(1, 1)));
}

// A call of some tens of millions of operations, some tens of looks.
struct Case {
    const char* what;
    const char* name;
    int nlhs;
    std::function<std::vector<Array>()> args;
};

const int big = 1 << 20;  // points of one leaf: 2^20 in 8 dimensions, one search

const std::vector<Case>& cases() {
    static const std::vector<Case> table = [] {
        std::vector<Case> t;
        for (const char* name : {"ballnear", "ballnearpar"}) {
            // A root that is a leaf of every point: one test point, one scan.
            t.push_back({"one long scan", name, 2, [] {
                             return search_call(uniform(8 * size_t(big), 1), 8, big, big + 1.0, uniform(8, 2), 1,
                                                arguments(scalar(3)));
                         }});
            // Many short searches of a tree of 4,096 points.
            t.push_back({"many searches", name, 2, [] {
                             const int nt = 1 << 17;
                             return search_call(uniform(2 * 4096, 3), 2, 4096, 4, uniform(2 * size_t(nt), 4), nt,
                                                arguments(scalar(5)));
                         }});
        }
        t.push_back({"one long scan", "ballwithin", 1, [] {
                         return search_call(uniform(8 * size_t(big), 5), 8, big, big + 1.0, uniform(8, 6), 1,
                                            arguments(row(std::vector<double>(big, 0.0)), scalar(0.01)));
                     }});
        for (const char* name : {"ballgrow", "ballgrowpar"})
            t.push_back({"a deep tree", name, 5, [] {
                             const int n = 1 << 18;
                             return arguments(doubles(4, n, uniform(4 * size_t(n), 7)), scalar(1));
                         }});
        // Pairs of columns of 64 coordinates.
        for (const char* name : {"pairgap", "pairgappar"})
            t.push_back({"many pairs", name, 1, [] {
                             const int m = 500000;
                             return arguments(doubles(64, 1000, uniform(64000, 10)), row(numbers(m, 1000, 11)),
                                              row(numbers(m, 1000, 12)));
                         }});
        for (const char* name : {"spreadfull", "spreaddiag", "spreadweighted"}) {
            const bool weighted = std::string(name) == "spreadweighted";
            const int m = std::string(name) == "spreaddiag" ? 500000 : 20000;
            t.push_back({"many pairs", name, 1, [weighted, m] {
                             auto a = arguments(doubles(64, 100, uniform(6400, 13)), row(numbers(m, 100, 14)),
                                                row(numbers(m, 100, 15)));
                             if (weighted) a.push_back(row(uniform(m, 16)));
                             return a;
                         }});
        }
        t.push_back({"every pair of two sets", "weightedpairsum", 1, [] {
                         return arguments(doubles(32, 1000, uniform(32000, 17)), doubles(32, 1000, uniform(32000, 18)),
                                          doubles(1000, 1000, uniform(1000000, 19)), scalar(0.5),
                                          row(uniform(1000, 20)));
                     }});
        // 2,000 threshold columns against 1,000 row numbers of 8 values each.
        for (const char* name : {"overshoot", "overshootalt"}) {
            const int values = std::string(name) == "overshoot" ? 1000 : 2000;
            t.push_back({"many thresholds", name, 1, [values] {
                             return arguments(doubles(4, 2000, uniform(8000, 21)),
                                              doubles(8, size_t(values), uniform(8 * size_t(values), 22)),
                                              row(numbers(1000, 4, 23)));
                         }});
        }
        for (const char* name : {"levelsplitpar", "levelsplitcols", "levelsplitmany", "levelsplitmanycap"})
            t.push_back({"many feature columns", name, 3, [] { return layer_call(20000, 128); }});
        t.push_back({"many impostors", "marginloss", 2, [] {
                         const int n = 2000, kt = 10, ki = 50;
                         std::vector<int16_t> T(size_t(kt) * n), I(size_t(ki) * n);
                         auto pick = numbers(T.size() + I.size(), n, 24);
                         for (size_t e = 0; e < T.size(); ++e) T[e] = int16_t(pick[e]);
                         for (size_t e = 0; e < I.size(); ++e) I[e] = int16_t(pick[T.size() + e]);
                         return arguments(doubles(32, n, uniform(32 * size_t(n), 25)), int16s(kt, n, T),
                                          int16s(ki, n, I));
                     }});
        return t;
    }();
    return table;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << ", " << c.what; }

class Interrupted : public ::testing::TestWithParam<Case> {};

TEST_P(Interrupted, EndsAtTheLookThatHearsOfIt) {
    const Case& c = GetParam();
    TeamSize threads(4);
    auto args = c.args();
    // Never interrupted: the call returns, having asked along the way.
    {
        InterruptAfter never(0);
        Outcome o = call(c.name, c.nlhs, raw(args));
        expect_ok(o);
        EXPECT_GE(o.interrupt_queries, 3) << c.what << ": the host was not asked while the call ran";
    }
    // Interrupted at the third question: the call ends there, asking no more.
    InterruptAfter third(3);
    Outcome o = call(c.name, c.nlhs, raw(args));
    expect_error(o, msg::interrupted);
    EXPECT_EQ(o.interrupt_queries, 3) << c.what;
    // Interrupted before the call: a call too short to look returns, a long
    // one stops at its first look.
    InterruptAfter first(1);
    expect_error(call(c.name, c.nlhs, raw(args)), msg::interrupted);
}

INSTANTIATE_TEST_SUITE_P(LongCalls, Interrupted, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string s = std::string(info.param.name) + "_" + info.param.what;
    for (char& ch : s)
        if (ch == ' ') ch = '_';
    return s;
});

// A short call never asks: it returns as it always did, interrupt or not.
TEST(Interrupted, ShortCallsDoNotAsk) {
    InterruptAfter first(1);
    auto a = search_call(uniform(2 * 60, 8), 2, 60, 4, uniform(2 * 30, 9), 30, arguments(scalar(5)));
    for (const char* name : {"ballnear", "ballnearpar"}) {
        Outcome o = call(name, 2, raw(a));
        expect_ok(o);
        EXPECT_EQ(o.interrupt_queries, 0) << name;
    }
}

}  // namespace
