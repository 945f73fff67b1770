// Ball trees for the tests of the tree plug-ins: grown by ballgrow through
// the in-process host, or made by hand, and the training matrix put into
// tree order.
#pragma once

#include "arith.h"
#include "support.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// The five results of ballgrow, as arrays (for passing back) and values.
struct Tree {
    std::vector<mexhost::Array> arrays;  // order, pivots, radius, jumpindex, kids
    std::vector<double> order, pivots, radius, jumpindex, kids;
    int m = 0;
};

inline Tree grow(const std::vector<double>& X, int d, int n, double a) {
    auto o = mexhost::call("ballgrow", 5, mexhost::doubles(d, n, X), mexhost::scalar(a));
    expect_ok(o);
    Tree t;
    if (o.failed) return t;
    t.arrays = std::move(o.results);
    t.order = mexhost::values(t.arrays[0].get());
    t.pivots = mexhost::values(t.arrays[1].get());
    t.radius = mexhost::values(t.arrays[2].get());
    t.jumpindex = mexhost::values(t.arrays[3].get());
    t.kids = mexhost::values(t.arrays[4].get());
    t.m = int(mxGetN(t.arrays[2].get()));
    EXPECT_EQ(mxGetM(t.arrays[0].get()), 1u);
    EXPECT_EQ(mxGetN(t.arrays[0].get()), size_t(n));
    EXPECT_EQ(mxGetM(t.arrays[1].get()), size_t(d));
    for (int r = 1; r < 5; ++r) EXPECT_EQ(mxGetN(t.arrays[r].get()), size_t(t.m)) << "result " << r + 1;
    return t;
}

// The training matrix in tree order: column j is column order(j) of X.
inline std::vector<double> tree_order(const std::vector<double>& X, int d, const Tree& t) {
    std::vector<double> x(X.size());
    for (size_t j = 0; j < t.order.size(); ++j)
        for (int r = 0; r < d; ++r) x[j * d + r] = X[size_t(t.order[j] - 1) * d + r];
    return x;
}

// A record made by hand over the n points of x (d x n, taken as the tree
// order): every run of two or more positions is split, into halves (first
// half first) or, with `chain`, into its first position and the rest, which
// makes the tree n - 1 splits deep. Nodes are numbered as the builder numbers
// them, children taking the next two free numbers (here breadth first);
// centres are means and radii the largest distances to them.
inline Tree split_tree(const std::vector<double>& x, int d, int n, bool chain) {
    std::vector<std::pair<int, int>> runs{{0, n - 1}};
    Tree t;
    for (size_t e = 0; e < runs.size(); ++e) {
        auto [f, l] = runs[e];
        std::vector<double> mu(d, 0.0);
        for (int p = f; p <= l; ++p)
            for (int r = 0; r < d; ++r) mu[r] += x[size_t(p) * d + r];
        for (double& v : mu) v /= l - f + 1;
        double far = 0;
        for (int p = f; p <= l; ++p) far = std::max(far, gw::sqdist(d, mu.data(), &x[size_t(p) * d]));
        t.pivots.insert(t.pivots.end(), mu.begin(), mu.end());
        t.radius.push_back(std::sqrt(far));
        t.jumpindex.insert(t.jumpindex.end(), {double(f + 1), double(l + 1)});
        if (f == l) {
            t.kids.insert(t.kids.end(), {-1, -1});
            continue;
        }
        int split = chain ? f : f + (l - f) / 2;
        t.kids.insert(t.kids.end(), {double(runs.size() + 1), double(runs.size() + 2)});
        runs.push_back({f, split});
        runs.push_back({split + 1, l});
    }
    t.m = int(runs.size());
    std::vector<double> identity(n);
    std::iota(identity.begin(), identity.end(), 1.0);
    t.order = identity;
    t.arrays.push_back(mexhost::row(identity));
    t.arrays.push_back(mexhost::doubles(d, t.m, t.pivots));
    t.arrays.push_back(mexhost::row(t.radius));
    t.arrays.push_back(mexhost::doubles(2, t.m, t.jumpindex));
    t.arrays.push_back(mexhost::doubles(2, t.m, t.kids));
    return t;
}

}  // namespace
