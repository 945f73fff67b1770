// The search of one test point, shared by near_all and near_each.
//
// Candidates sit in a binary max-heap on two parallel arrays (distance and
// 1-based position), entry 0 the farthest; the children of entry i are 2i + 1
// and 2i + 2. The node stack holds (node, bound) entries; an entry is pruned
// when it is popped, against the heap at that moment. The heap never holds
// more than min(k, n) entries: with k > n it fills only once every training
// point is in it, and then nothing is left to find.
#include "near.h"

#include "arith.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace balltree {

namespace {

const double inf = std::numeric_limits<double>::infinity();

struct Pending {
    int node;
    double bound;
};

struct Heap {
    double* dist;
    int* pos;
    int cap;  // min(k, n): full when u reaches it
    int u;
};

// Moves the entry (v, p) down from entry 0 of a heap of u entries: the larger
// child is the left one only if strictly greater than the right; it swaps
// up while strictly greater than v.
void sift_down(Heap& h, double v, int p) {
    int i = 0;
    for (;;) {
        int c = 2 * i + 1;
        if (c >= h.u) break;
        if (c + 1 < h.u && !(h.dist[c] > h.dist[c + 1])) ++c;
        if (!(h.dist[c] > v)) break;
        h.dist[i] = h.dist[c];
        h.pos[i] = h.pos[c];
        i = c;
    }
    h.dist[i] = v;
    h.pos[i] = p;
}

// Adds (v, p) at entry u and moves it up while strictly greater than its parent.
void sift_up(Heap& h, double v, int p) {
    int i = h.u++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!(v > h.dist[parent])) break;
        h.dist[i] = h.dist[parent];
        h.pos[i] = h.pos[parent];
        i = parent;
    }
    h.dist[i] = v;
    h.pos[i] = p;
}

// The squared bound of the leaf scan: the k-th best distance squared once the
// heap is full, else infinity.
double scan_bound(const Heap& h) { return h.u == h.cap ? gw::square(h.dist[0]) : inf; }

void scan_leaf(const double* x, int d, const double* q, int f, int l, Heap& h) {
    double L = scan_bound(h);
    for (int p = f; p <= l; ++p) {
        double s = gw::sqdist_bounded(d, gw::col(x, d, p), q, L);
        if (!(s < L)) continue;
        double delta = std::sqrt(s);
        if (h.u < h.cap) sift_up(h, delta, p + 1);
        else if (delta < h.dist[0]) sift_down(h, delta, p + 1);
        else continue;
        L = scan_bound(h);
    }
}

// Distance bound of node e: no point of e lies closer to q.
double bound(double delta, double radius) { return std::max(delta - radius, 0.0); }

void search(const double* x, int d, const Record& t, const double* q, Pending* stack, Heap& h) {
    h.u = 0;
    if (t.m == 0 || h.cap == 0) return;
    int top = 0;
    auto push = [&](int node, double b) {
        if (top < t.m) stack[top++] = {node, b};  // a valid record never fills it
    };
    push(0, 0.0);
    while (top > 0) {
        Pending e = stack[--top];
        if (h.u == h.cap && e.bound > h.dist[0]) continue;
        if (is_leaf(t, e.node)) {
            scan_leaf(x, d, q, first_position(t, e.node), last_position(t, e.node), h);
            continue;
        }
        int a = first_child(t, e.node), b = second_child(t, e.node);
        double da = std::sqrt(gw::sqdist(d, q, gw::col(t.pivots, d, a)));
        double db = std::sqrt(gw::sqdist(d, q, gw::col(t.pivots, d, b)));
        // The nearer child is pushed last, so visited first; on a tie (or a
        // NaN) the second child goes first.
        if (da < db) {
            push(b, bound(db, t.radius[b]));
            push(a, bound(da, t.radius[a]));
        } else {
            push(a, bound(da, t.radius[a]));
            push(b, bound(db, t.radius[b]));
        }
    }
}

// Rows k..1 of the column take the heap's top in turn, the heap giving up its
// last entry after each; once it is down to one entry, that entry (the
// nearest) fills the remaining rows.
void write_column(Heap& h, int k, double* I, double* D) {
    if (h.u == 0) {
        for (int r = 0; r < k; ++r) {
            I[r] = 0.0;
            D[r] = inf;
        }
        return;
    }
    for (int r = k - 1; r >= 0; --r) {
        I[r] = h.pos[0];
        D[r] = h.dist[0];
        if (h.u > 0) {
            --h.u;
            sift_down(h, h.dist[h.u], h.pos[h.u]);
        }
    }
}

// The stack (room for every node) and the heap of one search.
struct Workspace {
    std::vector<Pending> stack;
    std::vector<double> dist;
    std::vector<int> pos;
    Heap heap;
    Workspace(const Record& t, int cap)
        : stack(std::size_t(std::max(t.m, 1))), dist(std::size_t(std::max(cap, 1))), pos(dist.size()),
          heap{dist.data(), pos.data(), cap, 0} {}
};

// Searches test point i and writes column i of both results.
void search_column(const double* x, int d, const Record& t, const double* testx, int k, int i, Workspace& w,
                   double* I, double* D) {
    search(x, d, t, gw::col(testx, d, i), w.stack.data(), w.heap);
    write_column(w.heap, k, gw::col(I, k, i), gw::col(D, k, i));
}

}  // namespace

NearStatus near_all(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k,
                    double* I, double* D) {
    if (k <= 0 || nt == 0) return NearStatus::ok;
    try {
        Workspace w(t, std::min(k, n));
        for (int i = 0; i < nt; ++i) search_column(x, d, t, testx, k, i, w, I, D);
    } catch (const std::bad_alloc&) {
        return NearStatus::no_memory;
    }
    return NearStatus::ok;
}

NearStatus near_each(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k,
                     double* I, double* D) {
    if (k <= 0) return NearStatus::ok;
    try {
        for (int i = 0; i < nt; ++i) {
            Workspace w(t, std::min(k, n));
            search_column(x, d, t, testx, k, i, w, I, D);
        }
    } catch (const std::bad_alloc&) {
        return NearStatus::no_memory;
    }
    return NearStatus::ok;
}

}  // namespace balltree
