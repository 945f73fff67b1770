// The team of the threaded plug-ins (gateway/team.h) where not every thread
// can be made: each threaded plug-in against its serial twin, bit for bit,
// in a child process whose address space has room for none, one or three of
// the seven workers a team of eight asks for, or for the per-thread records
// of a few threads only; a child forked from a process whose plug-in has
// workers; unloading a plug-in whose workers wait; the size of a team as
// OMP_NUM_THREADS and the processors ask for it, also after the process is
// moved to one processor; and what the workers spend waiting, after a short
// loop and on a machine whose processors are all busy.
#include "memory_cap.h"
#include "team.h"
#include "tree_support.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <thread>

using namespace mexhost;

namespace {

// Every call below has work enough for a team of eight (gw::grain per
// thread): a smaller one runs on the calling thread alone.

// A layer of n points in three nodes with o targets each and nine feature
// columns, each sorted from values of its own.
std::vector<Array> layer(int o) {
    const int n = 16000, g = 9, nodes = 3;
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

// Three hundred test points over a tree of sixty training points.
std::vector<Array> search() {
    auto X = uniform(120, 3);
    Tree t = grow(X, 2, 60, 4);
    std::vector<Array> a;
    a.push_back(doubles(2, 60, tree_order(X, 2, t)));
    a.push_back(doubles(2, 300, uniform(600, 4)));
    a.push_back(scalar(5));
    for (int f = 1; f < 5; ++f) a.push_back(std::move(t.arrays[f]));
    return a;
}

std::vector<Array> pairs() {
    std::vector<Array> a;
    a.push_back(doubles(3, 30, uniform(90, 5)));
    a.push_back(row(numbers(60000, 30, 6)));
    a.push_back(row(numbers(60000, 30, 7)));
    return a;
}

std::vector<Array> columns() {
    std::vector<Array> a;
    a.push_back(doubles(80, 13000, numbers(80 * 13000, 4, 8)));  // ties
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

// The threads of this process.
std::vector<int> tasks() {
    std::vector<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ids.push_back(std::atoi(e->d_name));
        closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Threads in `now` and not in `before`.
std::vector<int> added(const std::vector<int>& before, const std::vector<int>& now) {
    std::vector<int> out;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(out));
    return out;
}

// Processor time the threads `ids` have had, in ns (the first field of
// their schedstat).
long long cpu_ns(const std::vector<int>& ids) {
    long long sum = 0;
    for (int id : ids) {
        std::ifstream f("/proc/self/task/" + std::to_string(id) + "/schedstat");
        long long ns = 0;
        if (f >> ns) sum += ns;
    }
    return sum;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A layer of 10^6 nodes, 8 columns of two positions that name one node of
// two points: each thread's records take 88 MB, the results 256 MB.
std::vector<Array> wide_layer() {
    const int nodes = 1000000, g = 8;
    std::vector<double> values, points, counts(nodes), sums(nodes);
    for (int f = 0; f < g; ++f) values.insert(values.end(), {0.1, 0.2}), points.insert(points.end(), {1, 2});
    counts[0] = 2, sums[0] = 4;
    std::vector<double> means(sums);
    for (double& m : means) m /= 2;
    std::vector<Array> a;
    a.push_back(doubles(2, g, values));
    a.push_back(doubles(2, g, points));
    a.push_back(row({1, 3}));
    a.push_back(row({1, 1}));
    a.push_back(column(std::vector<double>(g, 1.0)));
    a.push_back(cell_row(row(counts), row(sums), row(means), row({0})));
    return a;
}

// In a child process: the search at one thread, then at eight with the
// workers made and the address space capped so that the results, the
// records of three threads and 64 MB for the host fit, and not the records
// of four.
int records_capped(const char* name) {
    auto args = wide_layer();
    TeamSize team(1);
    Outcome want = call(name, 3, raw(args));
    team.set(8);
    if (call(name, 3, raw(args)).failed) return failed;  // makes the workers, uncapped
    const size_t results = size_t(4) * 8 * 1000000 * sizeof(double), records = size_t(88) * 1000000;
    rlimit cap;
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = memory_cap::address_space() + results + 3 * records + (64 << 20);
    if (setrlimit(RLIMIT_AS, &cap) != 0) return failed;
    Outcome got = call(name, 3, raw(args));
    if (got.failed || !got.fault.empty()) {
        std::fprintf(stderr, "%s: %s%s\n", name, got.error.c_str(), got.fault.c_str());
        return failed;
    }
    return same_bits(got, want) ? same : bits_differ;
}

TEST(TeamLimits, LayerSearchesRunOnTheThreadsWhoseRecordsFit) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"levelsplitpar", "levelsplitmany", "levelsplitmanycap"})
        EXPECT_EXIT(std::_Exit(records_capped(name)), ::testing::ExitedWithCode(same), "") << name;
}

// Moves every thread of this process to its first processor, as
// taskset -a -p does.
bool pin_to_one() {
    cpu_set_t all, one;
    if (sched_getaffinity(0, sizeof all, &all) != 0) return false;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    for (int id : tasks())
        if (sched_setaffinity(id, sizeof one, &one) != 0) return false;
    return true;
}

// In a child process: the workers of a first call, then twenty calls after
// the process is moved to one processor, which must run on the calling
// thread and leave the workers asleep.
int pinned() {
    unsetenv("OMP_NUM_THREADS");
    auto args = pairs();
    const auto before = tasks();
    if (call("pairgappar", 1, raw(args)).failed) return failed;
    const auto workers = added(before, tasks());
    if (workers.empty() || !pin_to_one()) return failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past any spin
    const long long spent = cpu_ns(workers);
    if (gw::team_size(1 << 20) != 1) return workers_differ;
    for (int i = 0; i < 20; ++i)
        if (call("pairgappar", 1, raw(args)).failed) return failed;
    const long long woken = cpu_ns(workers) - spent;
    std::fprintf(stderr, "workers ran %.2f ms in 20 calls on one processor\n", woken / 1e6);
    return woken < 2000000 ? same : workers_differ;
}

TEST(TeamLimits, ProcessorsReadAtEveryCall) {
    if (gw::team_size(1 << 20) < 2 && !std::getenv("OMP_NUM_THREADS")) GTEST_SKIP() << "one processor";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(pinned()), ::testing::ExitedWithCode(same), "");
}

// In a child process: a short call, which must make no worker; then a call
// worth a team of eight, after which the workers may spin about as long as
// the call took, and the same call with every processor busy twice over,
// after which they must not spin.
int spinning() {
    TeamSize team(8);
    const auto before = tasks();
    auto args = pairs(), small = pairs();
    small[1] = row(numbers(2000, 30, 6)), small[2] = row(numbers(2000, 30, 7));
    if (call("pairgappar", 1, raw(small)).failed) return failed;
    if (tasks() != before) {
        std::fprintf(stderr, "2,000 pairs made workers\n");
        return workers_differ;
    }
    if (call("pairgappar", 1, raw(args)).failed) return failed;
    const auto workers = added(before, tasks());
    if (workers.size() != 7) return workers_differ;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    auto after = [&] {  // what the workers run in the 40 ms after a call, in ms
        const long long spent = cpu_ns(workers);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return (cpu_ns(workers) - spent) / 1e6;
    };
    const auto start = std::chrono::steady_clock::now();
    call("pairgappar", 1, raw(args));
    const double took = ms_since(start), quiet = after();

    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency(); ++i)
        load.emplace_back([&stop] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end) {
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    call("pairgappar", 1, raw(args));
    const double busy = after();
    stop = true;
    for (auto& t : load) t.join();
    std::fprintf(stderr, "call %.2f ms; the workers ran %.2f ms after it (quiet), %.2f ms (busy)\n", took, quiet, busy);
    return quiet <= 7 * (took + 1.0) && busy <= 7.0 ? same : workers_differ;
}

TEST(TeamLimits, WorkersSpinNoLongerThanTheLoopAndNotOnABusyMachine) {
    SKIP_UNDER_ADDRESS_SANITIZER();  // its timings are too far from a plain build's
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(spinning()), ::testing::ExitedWithCode(same), "");
}

}  // namespace
