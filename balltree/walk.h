// What the searches of a ball tree share besides the record: the distance
// bound of a node; and, as the cutoff search reads them, the record laid out
// node by node and the early request for a leaf's points. (The k-nearest
// walk reads a node's two children at once and lays them out side by side
// itself, near.cpp; asking early for a leaf's points did not pay there.)
#pragma once

#include "arith.h"
#include "record.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace balltree {

// The record as the walk reads it, made once per call: every node's centre
// followed by its radius, d + 1 doubles (a split's two children side by
// side), and four integers, its two children (-1 for a leaf) and its first
// and last position. The walk then never converts a host
// number and touches one stretch of memory per node.
struct Walk {
    int d, m;
    std::vector<double> ball;  // (d + 1) x m
    std::vector<int> link;     // 4 x m
    Walk(const Record& t, int d) : d(d), m(t.m), ball((std::size_t(d) + 1) * t.m), link(4 * std::size_t(t.m)) {
        for (int e = 0; e < m; ++e) {
            double* b = centre(e);
            for (int r = 0; r < d; ++r) b[r] = gw::col(t.pivots, d, e)[r];
            b[d] = t.radius[e];
            int* l = &link[4 * std::size_t(e)];
            bool leaf = is_leaf(t, e);
            l[0] = leaf ? -1 : first_child(t, e);
            l[1] = leaf ? -1 : second_child(t, e);
            l[2] = first_position(t, e);
            l[3] = last_position(t, e);
        }
    }
    double* centre(int e) { return &ball[(std::size_t(d) + 1) * e]; }
    const double* centre(int e) const { return &ball[(std::size_t(d) + 1) * e]; }
    const int* links(int e) const { return &link[4 * std::size_t(e)]; }
};

// Asks the memory system for the points of a leaf child (up to 32 cache
// lines) as soon as its parent is visited. Leaves lie anywhere in x, so a
// scan would otherwise begin with a wait on memory; the hint changes no
// result. Compilers without the hint skip it.
inline void warm(const double* x, int d, const Walk& t, int e) {
#if defined(__GNUC__)
    const int* link = t.links(e);
    if (link[0] >= 0) return;
    const char* from = reinterpret_cast<const char*>(gw::col(x, d, link[2]));
    const char* to = reinterpret_cast<const char*>(gw::col(x, d, link[3] + 1));
    for (int line = 0; line < 32 && from < to; ++line, from += 64) __builtin_prefetch(from);
#else
    (void)x, (void)d, (void)t, (void)e;
#endif
}

// Distance bound of node e: no point of e lies closer to q.
inline double bound(double delta, double radius) { return std::max(delta - radius, 0.0); }

}  // namespace balltree
