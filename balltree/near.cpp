// The search of one test point, shared by near_all and near_threaded.
//
// Candidates sit in the bounded heap of heap.h, with its tie rule. The node
// stack holds (child, bounds) entries; an entry is pruned when it is popped,
// against the heap at that moment. The heap never holds more than min(k, n)
// entries: with k > n it fills only once every training point is in it, and
// then nothing is left to find.
//
// At small dimensions a ball is a loose fit, so each child also carries the
// smallest box around its points, and an entry is also passed over when its
// box lies no nearer than the k-th distance: no point in it could then pass
// the leaf scan's test, so the walk finds and orders exactly what it would
// find without boxes, in the same order, ties included.
#include "near.h"

#include "arith.h"
#include "dims.h"
#include "heap.h"
#include "lanes.h"
#include "team.h"
#include "walk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace balltree {

namespace {

const double inf = std::numeric_limits<double>::infinity();

// Whether the walk at dimension d keeps boxes: at the dimensions with an
// instance of their own in dims.h, so instance D keeps boxes when
// 0 < D <= 8. A box bound costs about what a ball bound costs, and the pass
// that makes the boxes reads every training point once per call; in return
// boxes pass over many nodes at small d, where a ball fits its points
// loosely. On Gaussian mixtures (50,000 points, k = 10) the query time with
// boxes, against without, is about 0.75 at d = 3 (the pass about 0.2 ms of
// 30), 0.78 at d = 6 and 0.87 at d = 8; about even at d = 10 and 12; 1.1 at
// d = 16 and 1.5 at d = 64, where a child's box is hardly smaller than its
// parent's.
bool boxed(int d) { return d >= 1 && d <= fixed_dims; }

// The dimension instances of the walk: those of with_dims and one more for
// d = 16, a common width, where the leaf scan's four groups of four
// coordinates unroll in full (about 7% off the query time at d = 16).
template <class F>
void with_walk_dims(int d, F&& f) {
    if (d == 16) return f(std::integral_constant<int, 16>{});
    with_dims(d, f);
}

// A child waiting on the stack: `side` names it (Forks), `bound` is its ball
// bound and `box` its box bound (0 without boxes).
struct Pending {
    int side;
    double bound;
    double box;
};

// The tree as the walk reads it, made once per call. Visiting an internal
// node reads both its children, so every internal node gets a fork that holds
// them side by side, field by field in pairs (lanes.h): per child `fields`
// doubles, its centre, its radius and, with boxes, the corners lo and hi of
// the smallest box around its points; and per child three integers, the
// child's own fork (-1 for a leaf) and its first and last position. Side s of
// fork f is number 2f + s. Forks are numbered depth first, first child first.
// A root that is a leaf has no fork; `root` then holds its run.
//
// A box takes its leaf's coordinates through strict comparisons, so a NaN
// coordinate is left out (a point with a NaN never joins the heap, so the
// box need not hold it); an internal child's box joins its fork's two boxes.
struct Forks {
    int d, count = 0;
    bool boxed;
    std::size_t fields;
    int root[2] = {0, -1};
    // Room for every possible fork, left uninitialised: only forks that
    // exist are written, each before it is read.
    std::unique_ptr<double[]> pairs;  // 2 * fields per fork
    std::unique_ptr<int[]> link;      // 6 per fork

    // With a team, the forks' centres and radii and the leaves' boxes are
    // filled in by its threads, each fork's by one: the same values.
    Forks(const Record& t, int d, bool boxed, const double* x, const gw::Team* team = nullptr)
        : d(d), boxed(boxed), fields((boxed ? 3 * std::size_t(d) : std::size_t(d)) + 1) {
        if (t.m == 0) return;
        if (is_leaf(t, 0)) {
            root[0] = first_position(t, 0), root[1] = last_position(t, 0);
            return;
        }
        // A tree of i internal nodes has 2i + 1 nodes: i <= m / 2.
        pairs.reset(new double[std::size_t(t.m / 2) * 2 * fields]);
        link.reset(new int[std::size_t(t.m / 2) * 6]);
        std::vector<int> node;  // the node of each fork
        node.reserve(std::size_t(t.m / 2));
        struct Todo {
            int node, slot;  // slot: the link entry that receives the node's fork
        };
        std::vector<Todo> todo{{0, -1}};
        while (!todo.empty()) {
            Todo e = todo.back();
            todo.pop_back();
            const int f = count++;
            node.push_back(e.node);
            if (e.slot >= 0) link[std::size_t(e.slot)] = f;
            const int child[2] = {first_child(t, e.node), second_child(t, e.node)};
            for (int s = 1; s >= 0; --s) {
                const int c = child[s];
                int* l = &link[6 * std::size_t(f) + 3 * s];
                l[0] = -1, l[1] = first_position(t, c), l[2] = last_position(t, c);
                if (!is_leaf(t, c)) todo.push_back({c, 6 * f + 3 * s});
            }
        }
        auto fill = [&](int f, int) {
            const int child[2] = {first_child(t, node[std::size_t(f)]), second_child(t, node[std::size_t(f)])};
            for (int s = 0; s < 2; ++s) {
                double* v = fork(f) + s;
                const double* centre = gw::col(t.pivots, d, child[s]);
                for (int r = 0; r < d; ++r) v[2 * r] = centre[r];
                v[2 * d] = t.radius[child[s]];
            }
        };
        if (team) gw::share(*team, count, fill);
        else
            for (int f = 0; f < count; ++f) fill(f, 0);
        if (boxed) with_dims(d, [&](auto dim) { fill_boxes<decltype(dim)::value>(x, team); });
    }

    double* fork(int f) { return &pairs[2 * fields * std::size_t(f)]; }
    const double* fork(int f) const { return &pairs[2 * fields * std::size_t(f)]; }
    const int* links(int side) const { return &link[3 * std::size_t(side)]; }

    // Leaves first, forks in order: leaf runs then come mostly in the order
    // of their positions, so x is read nearly front to back. Then the
    // internal children: their forks come after their parents', so filling
    // from the last fork up finds every internal child's fork done.
    template <int D>
    void fill_boxes(const double* x, const gw::Team* team) {
        const int d = dims<D>(this->d);
        auto leaf = [&](int e, int) {
            const int* l = links(e);
            if (l[0] >= 0) return;
            // Kept apart from the forks while the points are read: a write
            // through the fork could change x as far as the compiler knows.
            // Boxes are kept at fixed dimensions only.
            double low[fixed_dims], high[fixed_dims];
            for (int r = 0; r < d; ++r) low[r] = inf, high[r] = -inf;
            for (int p = l[1]; p <= l[2]; ++p) {
                const double* y = gw::col(x, d, p);
                for (int r = 0; r < d; ++r) {
                    low[r] = y[r] < low[r] ? y[r] : low[r];
                    high[r] = y[r] > high[r] ? y[r] : high[r];
                }
            }
            double* lo = fork(e / 2) + 2 * (d + 1) + e % 2;
            for (int r = 0; r < d; ++r) lo[2 * r] = low[r], lo[2 * (d + r)] = high[r];
        };
        if (team) gw::share(*team, 2 * count, leaf);
        else
            for (int e = 0; e < 2 * count; ++e) leaf(e, 0);
        for (int e = 2 * count - 1; e >= 0; --e) {
            const int* l = links(e);
            if (l[0] < 0) continue;
            double* lo = fork(e / 2) + 2 * (d + 1) + e % 2;
            const double* a = fork(l[0]) + 2 * (d + 1);  // both lanes of the child's fork
            for (int r = 0; r < d; ++r) {
                lo[2 * r] = std::min(a[2 * r], a[2 * r + 1]);
                lo[2 * (d + r)] = std::max(a[2 * (d + r)], a[2 * (d + r) + 1]);
            }
        }
    }
};

// The squared bound of the leaf scan: the k-th best distance squared once the
// heap is full, else infinity.
double scan_bound(const Heap& h) { return full(h) ? gw::square(h.dist[0]) : inf; }

// Offers a point at squared distance s < L to the heap, at distance sqrt(s),
// and returns the new bound L, recomputed after an insertion or a replacement.
double admit(Heap& h, double s, int position, double L) {
    return offer(h, std::sqrt(s), position) ? scan_bound(h) : L;
}

// The points of a leaf in order, four at a time and then one by one. A point
// taken in a block of four was measured under the bound at the start of its
// block, which is never smaller than the bound at its turn: the bound only
// shrinks once the heap is full. So the test s < L at its turn decides as if
// it had been measured then.
template <int D>
void scan_leaf(const double* x, int d, const double* q, int f, int l, Heap& h) {
    d = dims<D>(d);
    double L = scan_bound(h);
    int p = f;
    for (; p + 3 <= l; p += 4) {
        double s[4];
        sqdist_bounded4<D>(d, gw::col(x, d, p), q, L, s);
        for (int i = 0; i < 4; ++i)
            if (s[i] < L) L = admit(h, s[i], p + i + 1, L);
    }
    for (; p <= l; ++p) {
        double s = gw::sqdist_bounded(d, gw::col(x, d, p), q, L);
        if (s < L) L = admit(h, s, p + 1, L);
    }
}

// What the walk needs of the two children of fork f: the squared distances
// of their centres to q, the distances (square roots), the ball bounds and,
// with boxes, the box bounds. Both children go through every step side by
// side, each lane doing what the one-child form would (lanes.h; a square
// root and max(delta - radius, 0) are the same in either form).
struct Sides {
    double sq[2], delta[2], bound[2], box[2] = {0.0, 0.0};
};

template <int D, bool Boxed>
Sides measure(const Forks& t, int f, const double* q) {
    const int d = dims<D>(t.d);
    const double* v = t.fork(f);
    Sides m;
    sqdist_pair<D>(d, q, v, m.sq);
    if constexpr (Boxed) box_pair<D>(d, q, v + 2 * (d + 1), m.box);
#if defined(__SSE2__)
    // max(0, x) in this operand order returns x when x is NaN and keeps a
    // -0, exactly as bound() does.
    __m128d delta = _mm_sqrt_pd(_mm_loadu_pd(m.sq));
    _mm_storeu_pd(m.delta, delta);
    _mm_storeu_pd(m.bound, _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(delta, _mm_loadu_pd(v + 2 * d))));
#else
    for (int i = 0; i < 2; ++i) {
        m.delta[i] = std::sqrt(m.sq[i]);
        m.bound[i] = bound(m.delta[i], v[2 * d + i]);
    }
#endif
    return m;
}

// Whether an entry may be passed over: the heap is full, and (with boxes)
// its box bound is no nearer than the leaf scan's bound, so that no point in
// it would pass the scan's test s < L, or its ball bound lies strictly beyond
// the k-th distance. The box is asked first: its bound does not wait for a
// square root, so where it decides, the walk goes on sooner.
template <bool Boxed>
bool beyond(const Pending& e, const Heap& h) {
    return full(h) && ((Boxed && e.box >= gw::square(h.dist[0])) || e.bound > h.dist[0]);
}

// The points f..l of a leaf as scan_leaf takes them, in pieces of a few
// thousand with a look at the interrupt after each; false once the call is
// to stop. Every piece but the last has a multiple of four points, and the
// scan's bound is always the heap's, so the pieces measure and admit
// exactly as one scan of the whole leaf.
template <int D>
bool scan_watched(const double* x, int d, const double* q, int f, int l, Heap& h, gw::Watch& watch) {
    constexpr int piece = 4096;
    for (int p = f;; p += piece) {
        const int end = l - p < piece ? l : p + piece - 1;
        scan_leaf<D>(x, d, q, p, end, h);
        if (watch.done((long long)(end - p + 1) * (d + 1))) return false;
        if (end == l) return true;
    }
}

// The walk: pop an entry, pass it over if beyond reach, scan it if a leaf,
// else push its children, the nearer one last. Two shortcuts give the same
// walk with less work. The child pushed last would be popped at once, so the
// walk goes on with it directly. And once the heap is full its largest
// distance only shrinks, so an entry that would be passed over when popped
// is not pushed. Once `watch` says the call is to stop, the walk ends where
// it is, its heap as far as it got.
template <int D>
void search(const double* x, const Forks& t, const double* q, Pending* stack, int room, Heap& h, gw::Watch& watch) {
    constexpr bool Boxed = D > 0 && D <= fixed_dims;  // as boxed(d)
    const int d = dims<D>(t.d);
    h.u = 0;
    if (h.cap == 0) return;
    if (t.count == 0) {
        if (t.root[1] >= 0) scan_watched<D>(x, d, q, t.root[0], t.root[1], h, watch);
        return;
    }
    int top = 0, f = 0;
    for (;;) {
        if (watch.done(2 * d + 8)) return;
        const Sides m = measure<D, Boxed>(t, f, q);
        // The first child goes first only when strictly nearer: on a tie (or
        // a NaN) the second child does. The squared distances settle most
        // cases early; their square roots can only make them equal.
        const bool a_first = m.sq[0] < m.sq[1] && m.delta[0] < m.delta[1];
        Pending e{2 * f, m.bound[0], m.box[0]}, later{2 * f + 1, m.bound[1], m.box[1]};
        if (!a_first) std::swap(e, later);
        if (!beyond<Boxed>(later, h) && top < room) stack[top++] = later;  // room for height + 1: never full
        for (;;) {
            if (!beyond<Boxed>(e, h)) {
                const int* l = t.links(e.side);
                if (l[0] >= 0) break;
                if (!scan_watched<D>(x, d, q, l[1], l[2], h, watch)) return;
            }
            if (top == 0) return;
            e = stack[--top];
        }
        f = t.links(e.side)[0];
    }
}

// The order in which the test points are searched. Each search is on its
// own and writes its own columns, so the order changes no result, only the
// time: test points that reach the same leaves and nodes one after another
// find them still in cache. The key of a test point is the first position of
// the leaf it reaches from the root by always taking the nearer child
// (compared on squared distances: a key only orders the searches, so where
// rounding makes it differ from the search's own first leaf nothing changes);
// positions follow the tree, so nearby leaves get nearby keys. Equal keys
// keep the test points' own order. With a team, the descents are shared
// among its threads (each key is its own test point's); the sort is not.
template <int D>
std::vector<int> search_order(const Forks& t, const double* testx, int nt, const gw::Team* team = nullptr) {
    const int d = dims<D>(t.d);
    std::vector<std::uint64_t> key(static_cast<std::size_t>(nt));
    // Four descents at a time: each waits on its own loads and sums, so
    // running them side by side overlaps the waits.
    constexpr int group = 4;
    auto descend = [&](int i0) {
        const int g = std::min(group, nt - i0);
        int f[group], first[group];
        for (int j = 0; j < g; ++j) f[j] = 0, first[j] = t.root[0];
        for (bool going = true; going;) {  // forks follow their parents: the descents end
            going = false;
            for (int j = 0; j < g; ++j) {
                if (f[j] >= t.count) continue;
                double s[2];
                sqdist_pair<D>(d, gw::col(testx, d, i0 + j), t.fork(f[j]), s);
                const int* l = t.links(2 * f[j] + !(s[0] < s[1]));
                first[j] = l[1];
                f[j] = l[0] >= 0 ? l[0] : t.count;
                going = true;
            }
        }
        for (int j = 0; j < g; ++j)
            key[std::size_t(i0 + j)] = std::uint64_t(std::uint32_t(first[j])) << 32 | std::uint32_t(i0 + j);
    };
    const int groups = (nt + group - 1) / group;
    if (team) gw::share(*team, groups, [&](int i, int) { descend(group * i); });
    else
        for (int i = 0; i < groups; ++i) descend(group * i);
    std::sort(key.begin(), key.end());
    std::vector<int> order(static_cast<std::size_t>(nt));
    for (int i = 0; i < nt; ++i) order[i] = int(key[i] & 0xFFFFFFFFu);
    return order;
}

// The stack and the heap of one search. The walk keeps at most one pending
// sibling per level below the root, so the stack needs height + 1 entries
// (record.h), not one per node. No entry is read before it is written, so
// the storage is left uninitialised: a search pays only for what it touches.
// A workspace fills whole cache lines: the threads' workspaces lie side by
// side, and each thread writes its heap's count at every candidate.
// The thread's watch on the interrupt goes with them (the calling thread's
// asks the host).
struct alignas(64) Workspace {
    int room;
    std::unique_ptr<Pending[]> stack;
    std::unique_ptr<double[]> dist;
    std::unique_ptr<int[]> pos;
    Heap heap;
    gw::Watch watch;
    Workspace(const Record& t, int cap, gw::Interrupt& interrupt, bool caller)
        : room(t.height + 1),
          stack(new Pending[std::size_t(room)]),
          dist(new double[std::size_t(std::max(cap, 1))]),
          pos(new int[std::size_t(std::max(cap, 1))]),
          heap{dist.get(), pos.get(), cap, 0},
          watch(interrupt, caller) {}
};

// Searches test point i and writes column i of both results.
template <int D>
void search_column(const double* x, const Forks& t, const double* testx, int k, int i, Workspace& w, double* positions,
                   double* distances) {
    search<D>(x, t, gw::col(testx, t.d, i), w.stack.get(), w.room, w.heap, w.watch);
    drain(w.heap, k, gw::col(positions, k, i), gw::col(distances, k, i));
}

}  // namespace

gw::Status near_all(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k, double* I,
                    double* D, gw::Interrupt& interrupt) {
    if (k <= 0 || nt == 0) return gw::Status::ok;
    try {
        const Forks forks(t, d, boxed(d), x);
        Workspace w(t, std::min(k, n), interrupt, true);
        with_walk_dims(d, [&](auto dim) {
            constexpr int E = decltype(dim)::value;
            for (int i : search_order<E>(forks, testx, nt)) {
                search_column<E>(x, forks, testx, k, i, w, I, D);
                if (interrupt.stopped()) break;
            }
        });
    } catch (const std::bad_alloc&) {
        return gw::Status::no_memory;
    }
    return interrupt.stopped() ? gw::Status::interrupted : gw::Status::ok;
}

gw::Status near_threaded(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k, double* I,
                         double* D, gw::Interrupt& interrupt) {
    if (k <= 0 || nt == 0) return gw::Status::ok;
    // A search visits a few leaves of a few points each and the forks above
    // them, each at d coordinates: some thousands of operations.
    gw::Team team(nt, gw::ops(double(nt) * (double(d) + 4) * (64 + 4.0 * std::min(k, n)) * 8));
    try {
        // Made in full before the team is told of the interrupt: every fork
        // is written before a search reads it.
        const Forks forks(t, d, boxed(d), x, &team);
        team.interrupt = &interrupt;
        std::vector<Workspace> spaces;
        spaces.reserve(std::size_t(team.threads));
        // Where storage for every thread cannot be had, the threads whose
        // storage there is search.
        if (!gw::per_thread(team, [&](int slot) {
                try {
                    spaces.emplace_back(t, std::min(k, n), interrupt, slot == 0);
                    return true;
                } catch (const std::bad_alloc&) {
                    return false;
                }
            }))
            return gw::Status::no_memory;
        with_walk_dims(d, [&](auto dim) {
            constexpr int E = decltype(dim)::value;
            const std::vector<int> order = search_order<E>(forks, testx, nt, &team);
            // Each stretch is a run of the search order, so neighbouring
            // searches stay on one thread's cache; every iteration writes
            // only its own test point's columns.
            gw::share(team, nt, [&](int j, int slot) {
                Workspace& w = spaces[std::size_t(slot)];
                if (!w.watch.stopped()) search_column<E>(x, forks, testx, k, order[std::size_t(j)], w, I, D);
            });
        });
    } catch (const std::bad_alloc&) {
        return gw::Status::no_memory;
    }
    return interrupt.stopped() ? gw::Status::interrupted : gw::Status::ok;
}

}  // namespace balltree
