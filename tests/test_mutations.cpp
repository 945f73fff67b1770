// Every listed plug-in, from one valid call, with one thing changed at a time
// (mutants.h): an argument's class, sparse, complex, N-d, a row or column
// more or fewer, empty, one value set to NaN, -1, 0, 0.5, a count plus one,
// 1e300 or an infinity at a few positions, and the same inside every cell
// item. Each variant must be refused or run, never misuse the host nor change
// an argument (the host checks both); under the sanitized build any access
// outside an array fails the run. Some variants must be refused and some must
// reach the kernel and return, so that the kernels' own reads are exercised
// with values just past their ranges.
//
// A new plug-in needs one row in the table below; a listed plug-in without
// one fails.
#include "mutants.h"

using namespace mexhost;

namespace {

std::vector<Array> pair_arguments() {
    return arguments(doubles(3, 5, uniform(15, 1)), row({1, 2, 5, 3}), row({5, 4, 1, 3}));
}

// A layer of two nodes, node 1 holding points 1 to 4 and node 2 point 5, with
// o targets per point and two feature columns, for the searches that take
// one column per feature number.
std::vector<Array> layer_arguments(int o) {
    auto values = doubles(5, 2, {1, 2, 3, 4, 9, 1, 2, 3, 4, 9});
    auto points = doubles(5, 2, {1, 2, 3, 4, 5, 4, 3, 2, 1, 5});
    auto nodes = row({1, 1, 1, 1, 2});
    if (o == 1)
        return arguments(std::move(values), std::move(points), row({0, 0, 10, 10, 5}), std::move(nodes),
                         column({1, 2}), cell_row(row({4, 1}), row({20, 5}), row({5, 5}), row({0, -2})));
    return arguments(std::move(values), std::move(points), doubles(2, 5, {0, 1, 0, 2, 10, 3, 10, 4, 5, 5}),
                     std::move(nodes), column({1, 2}),
                     cell_row(row({4, 1}), doubles(2, 2, {20, 10, 5, 5}), doubles(2, 2, {5, 2.5, 5, 5}), row({0, -2})));
}

// The arguments of a ball tree search over 8 training points in tree order.
std::vector<Array> search_arguments() {
    mexhost::seed(1);
    auto data = doubles(2, 8, uniform(16, 3));
    auto grown = call("ballgrow", 5, data, scalar(1));
    std::vector<Array> tree;
    for (auto& r : grown.results) tree.push_back(std::move(r));
    if (tree.size() != 5 || !tree[0]) return {};  // the valid call then fails, and says so
    auto order = values(tree[0].get()), d = values(data.get());
    std::vector<double> x;
    for (double j : order) x.insert(x.end(), d.begin() + size_t(j - 1) * 2, d.begin() + size_t(j) * 2);
    return arguments(doubles(2, 8, x), doubles(2, 3, uniform(6, 4)), scalar(3), std::move(tree[1]), std::move(tree[2]),
                     std::move(tree[3]), std::move(tree[4]));
}

// The cutoff search over the same tree: cutoffs that give a few pairs.
std::vector<Array> within_arguments() {
    auto v = search_arguments();
    if (v.size() != 7) return {};
    v[2] = row({0.3, 0, 0.5, 0.1, 0, 0.2, 0.4, 0});
    v.insert(v.begin() + 3, row({0.2, 0.6, 0.1}));
    return v;
}

const std::vector<ValidCall> table = {
    {"pairgap", 1, pair_arguments},
    {"pairgappar", 1, pair_arguments},
    {"marginloss", 2,
     [] {
         return arguments(doubles(2, 4, {0, 0, 1, 0, 0, 2, 3, 0}), int16s(2, 4, {2, 3, 1, 3, 1, 4, 2, 3}),
                          int16s(1, 4, {3, 3, 2, 1}));
     }},
    {"levelsplit", 3,
     [] {
         return arguments(column({1, 2, 3, 4, 9}), column({1, 2, 3, 4, 5}), row({0, 0, 10, 10, 5}),
                          row({1, 1, 1, 1, 2}), scalar(2),
                          cell_row(row({4, 1}), row({20, 5}), row({5, 5}), row({0, -2})));
     }},
    {"levelsplitcols", 3, [] { return layer_arguments(1); }},
    {"levelsplitpar", 3, [] { return layer_arguments(1); }},
    {"levelsplitmany", 3, [] { return layer_arguments(2); }},
    {"levelsplitmanycap", 3, [] { return layer_arguments(2); }},
    {"ballgrow", 5, [] { return arguments(doubles(2, 8, uniform(16, 3)), scalar(2)); }},
    {"ballgrowpar", 5, [] { return arguments(doubles(2, 8, uniform(16, 3)), scalar(2)); }},
    {"ballnear", 2, search_arguments},
    {"ballnearpar", 2, search_arguments},
    {"ballwithin", 1, within_arguments},
    {"lowestset", 2, [] { return arguments(doubles(4, 2, {4, 1, 3, 2, 5, 3, 3, 9}), scalar(2)); }},
    {"lowestsetpar", 2, [] { return arguments(doubles(4, 2, {4, 1, 3, 2, 5, 3, 3, 9}), scalar(2)); }},
    // Seventeen columns: sixteen in vector lanes and one after them.
    {"overshoot", 1, [] { return arguments(doubles(2, 17, uniform(34, 5)), doubles(3, 2, uniform(6, 6)), row({2, 1})); }},
    {"overshootalt", 1,
     [] { return arguments(doubles(2, 2, {1, 3, 2, 4}), doubles(2, 2, {2, 0, 5, 1}), row({1, 2})); }},
    {"spreadfull", 1, pair_arguments},
    {"spreaddiag", 1, pair_arguments},
    {"spreadweighted", 1,
     [] {
         return arguments(doubles(3, 5, uniform(15, 1)), row({1, 2, 5, 3}), row({5, 4, 1, 3}), row({1, -2, 0.5, 3}));
     }},
    {"weightedpairsum", 1,
     [] {
         return arguments(doubles(2, 3, uniform(6, 2)), doubles(2, 2, uniform(4, 3)), doubles(2, 3, uniform(6, 4)),
                          scalar(0.5), row({1, 2, 3}));
     }},
    {"historystore", 0,
     [] { return arguments(row({1, 2}), row({3, 4}), doubles(2, 3), doubles(2, 3), scalar(0), int32s(1, 1, {2})); }},
    {"bothonly", 2, [] { return arguments(row({1, 2, 2, 3, 5}), row({2, 4, 5})); }},
    {"bothonlyidx", 3, [] { return arguments(row({1, 5, 2, 0}), row({2, 4, 3, 1}), row({3, 4})); }},
    {"bothonlyidxalt", 6,
     [] { return arguments(row({1, 5, 2, 0}), row({2, 4, 3, 1}), row({3, 4}), row({0, 6, 0, 0}), row({1, 2})); }},
    {"count", 2, [] { return arguments(doubles(2, 5, {1, 5, 1, 6, 2, 7, 2, 2, 3, 1})); }},
};

class Mutations : public ::testing::TestWithParam<std::string> {};

TEST_P(Mutations, RefusedOrReturnedWithoutFault) {
    const std::string& name = GetParam();
    const ValidCall* valid = valid_call(name);
    ASSERT_NE(valid, nullptr) << name << " has no valid call in the table of test_mutations.cpp";
    const auto args = valid->args();
    auto first = call(name, valid->nlhs, raw(args));  // some plug-ins return nothing: only the outcome counts
    ASSERT_TRUE(first.fault.empty() && !first.failed)
        << "the valid call of " << name << " fails: " << first.fault << first.error;
    mutants::TwoThreads threads;

    int returned = 0, refused = 0;
    std::vector<std::string> faults;
    for (const auto& m : mutants::mutations(raw(args))) {
        auto changed = mutants::mutated(args, m);
        mutants::calling(name + ", " + m.describe());
        auto o = call(name, valid->nlhs, raw(changed));
        if (!o.fault.empty()) faults.push_back(m.describe() + ": " + o.fault);
        else (o.failed ? refused : returned)++;
    }
    for (size_t i = 0; i < std::min<size_t>(faults.size(), 10); ++i) ADD_FAILURE() << name << ", " << faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " variants misused the host";
    EXPECT_GT(refused, 0) << "no variant was refused";
    EXPECT_GT(returned, 0) << "no variant reached the kernel and returned";
}

INSTANTIATE_TEST_SUITE_P(Listed, Mutations, ::testing::ValuesIn(listed_plugins()),
                         [](const auto& info) { return info.param; });

}  // namespace

const ValidCall* valid_call(const std::string& name) {
    for (const auto& v : table)
        if (name == v.name) return &v;
    return nullptr;
}
