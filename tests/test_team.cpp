// The team of the threaded plug-ins (gateway/team.h) where not every thread
// can be made: each threaded plug-in against its serial twin, bit for bit,
// in a child process whose address space has room for none, one or three of
// the seven workers a team of eight asks for; a child forked from a process
// whose plug-in has workers; unloading a plug-in whose workers wait; and the
// size of a team as OMP_NUM_THREADS asks for it.
#include "memory_cap.h"
#include "team.h"
#include "tree_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>

using namespace mexhost;

namespace {

// A layer of n points in three nodes with o targets each and nine feature
// columns, each sorted from values of its own.
std::vector<Array> layer(int o) {
    const int n = 40, g = 9, nodes = 3;
    std::vector<double> values(size_t(n) * g), points(size_t(n) * g), node(n);
    for (int f = 0; f < g; ++f) {
        auto v = uniform(n, 100 + f);
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return v[a] < v[b]; });
        for (int j = 0; j < n; ++j) values[size_t(f) * n + j] = v[order[j]], points[size_t(f) * n + j] = order[j] + 1;
    }
    auto targets = uniform(size_t(o) * n, 7, -5, 5);
    std::vector<double> counts(nodes), sums(size_t(o) * nodes), means(size_t(o) * nodes), features(g);
    for (int p = 0; p < n; ++p) {
        node[p] = 1 + p % nodes;
        counts[p % nodes] += 1;
        for (int r = 0; r < o; ++r) sums[size_t(p % nodes) * o + r] += targets[size_t(p) * o + r];
    }
    for (size_t e = 0; e < means.size(); ++e) means[e] = sums[e] / counts[e / o];
    std::iota(features.begin(), features.end(), 1.0);
    std::vector<Array> a;
    a.push_back(doubles(n, g, values));
    a.push_back(doubles(n, g, points));
    a.push_back(doubles(o, n, targets));
    a.push_back(row(node));
    a.push_back(column(features));
    a.push_back(cell_row(row(counts), doubles(o, nodes, sums), doubles(o, nodes, means), doubles(1, g)));
    return a;
}

// Twenty test points over a tree of sixty training points.
std::vector<Array> search() {
    auto X = uniform(120, 3);
    Tree t = grow(X, 2, 60, 4);
    std::vector<Array> a;
    a.push_back(doubles(2, 60, tree_order(X, 2, t)));
    a.push_back(doubles(2, 20, uniform(40, 4)));
    a.push_back(scalar(5));
    for (int f = 1; f < 5; ++f) a.push_back(std::move(t.arrays[f]));
    return a;
}

std::vector<Array> pairs() {
    std::vector<Array> a;
    a.push_back(doubles(3, 30, uniform(90, 5)));
    a.push_back(row(numbers(50, 30, 6)));
    a.push_back(row(numbers(50, 30, 7)));
    return a;
}

std::vector<Array> columns() {
    std::vector<Array> a;
    a.push_back(doubles(5, 50, numbers(250, 4, 8)));  // ties
    a.push_back(scalar(3));
    return a;
}

// A threaded plug-in, a call with work for eight threads, and the plug-in
// whose results it must give: its serial twin, or itself at one thread.
struct Twins {
    const char* name;
    const char* twin;
    int nlhs;
    std::vector<Array> (*args)();
};

const Twins twins[] = {
    {"pairgappar", "pairgap", 1, pairs},
    {"lowestsetpar", "lowestset", 2, columns},
    {"levelsplitpar", "levelsplitcols", 3, [] { return layer(1); }},
    {"levelsplitmany", "levelsplitmany", 3, [] { return layer(2); }},
    {"levelsplitmanycap", "levelsplitmanycap", 3, [] { return layer(3); }},
    {"ballnearpar", "ballnear", 2, search},
};

std::vector<const mxArray*> raw(const std::vector<Array>& a) {
    std::vector<const mxArray*> r;
    for (const auto& x : a) r.push_back(x.get());
    return r;
}

bool same_bits(const Outcome& a, const Outcome& b) {
    if (!a.fault.empty() || !b.fault.empty() || a.failed || b.failed || a.results.size() != b.results.size())
        return false;
    for (size_t s = 0; s < a.results.size(); ++s) {
        auto x = values(a.results[s].get()), y = values(b.results[s].get());
        if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) != 0) return false;
    }
    return true;
}

// Threads of this process now.
int threads_now() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// How a capped call ended: the child's exit code.
enum Ending { same = 0, failed = 1, bits_differ = 2, workers_differ = 3 };

// In a child process: the twin's results, then the plug-in's at a team of
// eight with the address space capped `headroom` bytes above its size, and
// the number of workers the call made, which must be `workers`.
int capped(const Twins& t, size_t headroom, int workers) {
    auto args = t.args();
    TeamSize team(1);
    Outcome want = call(t.twin, t.nlhs, raw(args));
    team.set(8);
    call(t.name, 1, std::vector<const mxArray*>{});  // loads it: refused, no team
    const int before = threads_now();
    rlimit cap;
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = memory_cap::address_space() + headroom;
    if (setrlimit(RLIMIT_AS, &cap) != 0) return failed;
    Outcome got = call(t.name, t.nlhs, raw(args));
    if (got.failed || !got.fault.empty()) {
        std::fprintf(stderr, "%s: %s%s\n", t.name, got.error.c_str(), got.fault.c_str());
        return failed;
    }
    if (!same_bits(got, want)) return bits_differ;
    const int made = threads_now() - before;
    if (made != workers) std::fprintf(stderr, "%s: %d workers made, %d expected\n", t.name, made, workers);
    return made == workers ? same : workers_differ;
}

TEST(TeamLimits, EveryThreadedPlugInGivesItsTwinsBitsWithTheWorkersThatStart) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // each child starts afresh, without workers
    // Room for the host's reserve and half a stack: no worker. Then for one
    // and for three stacks beside the reserve, with half a stack to spare
    // for the call's own storage.
    struct Room {
        size_t headroom;
        int workers;
    };
    const Room rooms[] = {{gw::host_reserve - (8 << 20), 0},
                          {gw::host_reserve + gw::worker_stack + gw::worker_stack / 2, 1},
                          {gw::host_reserve + 3 * gw::worker_stack + gw::worker_stack / 2, 3}};
    for (const Twins& t : twins)
        for (const Room& r : rooms)
            EXPECT_EXIT(std::_Exit(capped(t, r.headroom, r.workers)), ::testing::ExitedWithCode(same), "")
                << t.name << " with room for " << r.workers << " workers";
}

TEST(TeamLimits, ForkedChildMakesWorkersOfItsOwn) {
    // A child has only the forking thread: waiting on the parent's workers
    // would hang it (the alarm ends it then).
    TeamSize team(4);
    auto args = columns();
    Outcome want = call("lowestset", 2, raw(args));
    ASSERT_TRUE(same_bits(call("lowestsetpar", 2, raw(args)), want));
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            alarm(60);
            std::_Exit(same_bits(call("lowestsetpar", 2, raw(args)), want) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(same_bits(call("lowestsetpar", 2, raw(args)), want)) << "the parent's workers after the fork";
}

TEST(Team, UnloadingStopsTheWorkersAndAReloadMakesThemAgain) {
    TeamSize team(4);
    auto args = columns();
    Outcome want = call("lowestset", 2, raw(args));
    unload("lowestsetpar");
    const int before = threads_now();
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(same_bits(call("lowestsetpar", 2, raw(args)), want)) << "round " << round;
        EXPECT_EQ(threads_now(), before + 3) << "round " << round;
        unload("lowestsetpar");
        EXPECT_EQ(threads_now(), before) << "round " << round;
    }
}

TEST(Team, SizeFromOmpNumThreads) {
    struct Case {
        const char* value;  // null: not set
        long long iterations;
        int size;           // 0: the processors this process may run on, at most the iterations
    };
    const Case cases[] = {
        {"3", 100, 3},    {"3,2", 100, 3},  {" 5 ", 100, 5},   {"64", 10, 10},   {"8", 1, 1},
        {"8", 0, 1},      {"8", -4, 1},     {"0", 100, 0},     {"-2", 100, 0},   {"two", 100, 0},
        {"", 100, 0},     {"4x", 100, 0},   {nullptr, 100, 0}, {"99999999999", 7, 7},
    };
    TeamSize team(1);
    unsetenv("OMP_NUM_THREADS");
    const int processors = gw::team_size(1LL << 40);
    EXPECT_GE(processors, 1);
    for (const Case& c : cases) {
        if (c.value) setenv("OMP_NUM_THREADS", c.value, 1);
        else unsetenv("OMP_NUM_THREADS");
        const int want = c.size ? c.size : int(std::min<long long>(processors, std::max(c.iterations, 1LL)));
        EXPECT_EQ(gw::team_size(c.iterations), want) << (c.value ? c.value : "unset") << ", " << c.iterations;
    }
}

}  // namespace
