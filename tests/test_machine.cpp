// Results larger than the machine. The system grants storage far beyond its
// free memory and finds the pages only as they are written; when they run out
// its out-of-memory killer ends the host with no message. So every plug-in
// whose result size comes from its arguments (a count, or the sizes of two
// arguments together) refuses a call whose results would take more than the
// machine's physical memory, with its out-of-memory message, before it asks
// the host for any of them. A call just inside the machine gets past that
// check and asks the host, whose own limit (4 GiB an array) refuses it with
// the host's message: the line lies where the machine ends. Sizes are taken
// from the machine the test runs on.
#include "messages.h"
#include "mutants.h"
#include "tree_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace mexhost;

namespace {

const std::string host_refusal = "out of memory or dimension too large";

double machine() { return double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)); }

// "...would take <bytes> GB, more than this machine's memory (<machine> GB)."
std::string sizes(const char* format, double bytes) {
    char text[512];
    std::snprintf(text, sizeof text, format, bytes / 1e9, machine() / 1e9);
    return text;
}

// The five fields of a tree over 50 points in 3 dimensions, with the points
// in tree order in front: the first arguments of a search.
std::vector<Array> tree_call() {
    auto X = uniform(150, 11);
    Tree t = grow(X, 3, 50, 5);
    std::vector<Array> a;
    a.push_back(doubles(3, 50, tree_order(X, 3, t)));
    for (int f = 1; f < 5; ++f) a.push_back(std::move(t.arrays[f]));
    return a;
}

std::vector<Array> near_call(double k, int nt) {
    std::vector<Array> tree = tree_call(), a;
    a.push_back(std::move(tree[0]));
    a.push_back(doubles(3, nt, uniform(3 * size_t(nt), 12)));
    a.push_back(scalar(k));
    for (int f = 1; f < 5; ++f) a.push_back(std::move(tree[f]));
    return a;
}

// A plug-in, and the largest size that keeps its results inside the
// machine: `call(size)` makes the arguments of a call whose results take
// `bytes(size)` bytes, and `refusal(size)` is what a call beyond the machine
// must get. `fits` is false where no call the plug-in takes can pass the
// machine (a machine larger than its results can ever be).
struct Case {
    const char* name;
    int nlhs;
    std::function<std::vector<Array>(long long size)> call;
    std::function<double(long long size)> bytes;
    std::function<std::string(long long size)> refusal;
};

// Test points for k-by-nt results of at most 2^31 - 1 rows.
int test_points() { return std::max(2, int(std::ceil(machine() / 16 / 2e9))); }

const std::vector<Case>& cases() {
    static const std::vector<Case> table = [] {
        std::vector<Case> t;
        for (const char* name : {"ballnear", "ballnearpar"})
            t.push_back({name, 2, [](long long k) { return near_call(double(k), test_points()); },
                         [](long long k) { return 16.0 * double(k) * test_points(); },
                         [](long long) { return std::string(msg::out_of_memory); }});
        for (const char* name : {"lowestset", "lowestsetpar"})
            t.push_back({name, 2, [](long long k) { return arguments(doubles(1, 2, {2, 1}), scalar(double(k))); },
                         [](long long k) { return 32.0 * double(k); },
                         [](long long k) {
                             return "argument 2 (k) is " + std::to_string(k) + "; " +
                                    sizes(msg::k_results_memory, 32.0 * double(k));
                         }});
        // X with no columns: a d-by-d result from no data at all.
        for (const char* name : {"spreadfull", "spreaddiag", "spreadweighted"}) {
            const bool weighted = std::string(name) == "spreadweighted";
            t.push_back({name, 1,
                         [weighted](long long d) {
                             auto a = arguments(doubles(size_t(d), 0), doubles(1, 0), doubles(1, 0));
                             if (weighted) a.push_back(doubles(1, 0));
                             return a;
                         },
                         [](long long d) { return 8.0 * double(d) * double(d); },
                         [](long long d) {
                             return "argument 1 (X) is double " + std::to_string(d) + "x0; " +
                                    sizes(msg::square_result_memory, 8.0 * double(d) * double(d));
                         }});
        }
        // A layer of no points over 50,000 nodes, searched for as many
        // feature columns as the size says: three g-by-n results (the third
        // has two columns a node), from arguments of some hundred KB.
        const int nodes = 50000;
        for (const char* name : {"levelsplitpar", "levelsplitcols", "levelsplitmany", "levelsplitmanycap"})
            t.push_back({name, 3,
                         [](long long g) {
                             std::vector<double> features(size_t(g), 1.0);
                             return arguments(doubles(0, 1), doubles(0, 1), doubles(1, 1), doubles(1, 1),
                                              column(features),
                                              cell_row(doubles(1, nodes), doubles(1, nodes), doubles(1, nodes),
                                                       doubles(1, 1)));
                         },
                         [](long long g) { return 32.0 * double(g) * nodes; },
                         [](long long g) {
                             char counts[256];
                             std::snprintf(counts, sizeof counts,
                                           "argument 6 (node state), cell 1 (counts) is double 1x%d; ", nodes);
                             char text[512];
                             std::snprintf(text, sizeof text, msg::layer_results_memory, nodes, int(g),
                                           32.0 * double(g) * nodes / 1e9, machine() / 1e9);
                             return counts + std::string(text);
                         }});
        return t;
    }();
    return table;
}

// The largest size whose results fit the machine, by bisection on bytes().
long long largest_inside(const Case& c) {
    long long lo = 0, hi = 1;
    while (c.bytes(hi) <= machine()) hi *= 2;
    while (hi - lo > 1) {
        const long long mid = lo + (hi - lo) / 2;
        (c.bytes(mid) <= machine() ? lo : hi) = mid;
    }
    return lo;
}

class Machine : public ::testing::TestWithParam<std::string> {};

TEST_P(Machine, ResultsLargerThanTheMachineAreRefusedBeforeAnyIsMade) {
    const Case* c = nullptr;
    for (const Case& row : cases())
        if (GetParam() == row.name) c = &row;
    ASSERT_NE(c, nullptr);
    const long long inside = largest_inside(*c);
    // Beyond the host's counts (k and 32-bit sizes): nothing can pass the
    // machine here.
    if (inside >= 2147483647LL / 2) GTEST_SKIP() << "a machine larger than any result of " << c->name;
    ASSERT_GT(c->bytes(inside), 4.0 * 1024 * 1024 * 1024) << "the machine is smaller than one host array";

    auto beyond = c->call(inside + 1);
    expect_error(call(c->name, c->nlhs, raw(beyond)), c->refusal(inside + 1));
    auto within = c->call(inside);
    expect_error(call(c->name, c->nlhs, raw(within)), host_refusal);
}

INSTANTIATE_TEST_SUITE_P(Sized, Machine,
                         ::testing::Values("ballnear", "ballnearpar", "lowestset", "lowestsetpar", "spreadfull",
                                           "spreaddiag", "spreadweighted", "levelsplitpar", "levelsplitcols",
                                           "levelsplitmany", "levelsplitmanycap"),
                         [](const auto& info) { return info.param; });

// The call that ended the session: two test points with a billion
// neighbours each, two 1e9-by-2 results of 16 GB.
TEST(Machine, TwoTestPointsWithABillionNeighboursEach) {
    if (machine() >= 32e9) GTEST_SKIP() << "this machine holds both results";
    auto a = near_call(1e9, 2);
    for (const char* name : {"ballnear", "ballnearpar"})
        for (int nlhs : {0, 1, 2}) expect_error(call(name, nlhs, raw(a)), msg::out_of_memory);
}

}  // namespace
