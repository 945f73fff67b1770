// The search of one test point, shared by near_all and near_threaded.
//
// Candidates sit in the bounded heap of heap.h, with its tie rule. The node
// stack holds (node, bound) entries; an entry is pruned when it is popped,
// against the heap at that moment. The heap never holds more than min(k, n)
// entries: with k > n it fills only once every training point is in it, and
// then nothing is left to find.
#include "near.h"

#include "arith.h"
#include "dims.h"
#include "heap.h"
#include "lanes.h"
#include "threads.h"
#include "walk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace balltree {

namespace {

const double inf = std::numeric_limits<double>::infinity();

struct Pending {
    int node;
    double bound;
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

// The walk: pop an entry, pass it over if the heap is full and its bound
// lies strictly beyond the k-th distance, scan it if a leaf, else push its
// children, the nearer one last. Two shortcuts give the same walk with less
// work. The child pushed last would be popped at once, so the walk goes on
// with it directly. And once the heap is full its largest distance only
// shrinks, so an entry that would be passed over when popped is not pushed.
template <int D>
void search(const double* x, const Walk& t, const double* q, Pending* stack, int room, Heap& h) {
    const int d = dims<D>(t.d);
    h.u = 0;
    if (t.m == 0 || h.cap == 0) return;
    int top = 0;
    stack[top++] = {0, 0.0};
    while (top > 0) {
        Pending e = stack[--top];
        for (;;) {
            if (full(h) && e.bound > h.dist[0]) break;
            const int* link = t.links(e.node);
            if (link[0] < 0) {
                scan_leaf<D>(x, d, q, link[2], link[3], h);
                break;
            }
            int a = link[0], b = link[1];
            const double *ca = t.centre(a), *cb = t.centre(b);
            double da = std::sqrt(gw::sqdist(d, q, ca));
            double db = std::sqrt(gw::sqdist(d, q, cb));
            Pending ea{a, bound(da, ca[d])}, eb{b, bound(db, cb[d])};
            warm(x, d, t, a);
            warm(x, d, t, b);
            // The first child goes first only when strictly nearer: on a tie
            // (or a NaN) the second child does.
            bool a_first = da < db;
            Pending later = a_first ? eb : ea;
            e = a_first ? ea : eb;
            bool prune = full(h) && later.bound > h.dist[0];
            if (!prune && top < room) stack[top++] = later;  // room for height + 1: never full
        }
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
// keep the test points' own order.
template <int D>
std::vector<int> search_order(const Walk& t, const double* testx, int nt) {
    const int d = dims<D>(t.d);
    std::vector<std::uint64_t> key(static_cast<std::size_t>(nt));
    for (int i = 0; i < nt; ++i) {
        const double* q = gw::col(testx, d, i);
        int first = 0;
        if (t.m > 0) {
            const int* link = t.links(0);
            while (link[0] >= 0) {  // children exceed their parent: the descent ends
                double da = gw::sqdist(d, q, t.centre(link[0])), db = gw::sqdist(d, q, t.centre(link[1]));
                link = t.links(da < db ? link[0] : link[1]);
            }
            first = link[2];
        }
        key[i] = std::uint64_t(std::uint32_t(first)) << 32 | std::uint32_t(i);
    }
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
struct alignas(64) Workspace {
    int room;
    std::unique_ptr<Pending[]> stack;
    std::unique_ptr<double[]> dist;
    std::unique_ptr<int[]> pos;
    Heap heap;
    Workspace(const Record& t, int cap)
        : room(t.height + 1), stack(new Pending[std::size_t(room)]),
          dist(new double[std::size_t(std::max(cap, 1))]), pos(new int[std::size_t(std::max(cap, 1))]),
          heap{dist.get(), pos.get(), cap, 0} {}
};

// Searches test point i and writes column i of both results.
template <int D>
void search_column(const double* x, const Walk& t, const double* testx, int k, int i, Workspace& w,
                   double* positions, double* distances) {
    search<D>(x, t, gw::col(testx, t.d, i), w.stack.get(), w.room, w.heap);
    drain(w.heap, k, gw::col(positions, k, i), gw::col(distances, k, i));
}

}  // namespace

gw::Status near_all(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k,
                    double* I, double* D) {
    if (k <= 0 || nt == 0) return gw::Status::ok;
    try {
        Walk walk(t, d);
        Workspace w(t, std::min(k, n));
        with_dims(d, [&](auto dim) {
            constexpr int E = decltype(dim)::value;
            for (int i : search_order<E>(walk, testx, nt)) search_column<E>(x, walk, testx, k, i, w, I, D);
        });
    } catch (const std::bad_alloc&) {
        return gw::Status::no_memory;
    }
    return gw::Status::ok;
}

gw::Status near_threaded(const double* x, int d, int n, const Record& t, const double* testx, int nt, int k,
                         double* I, double* D) {
    if (k <= 0 || nt == 0) return gw::Status::ok;
    const int team = gw::team_size(nt);
    try {
        Walk walk(t, d);
        std::vector<Workspace> spaces;
        spaces.reserve(std::size_t(team));
        for (int w = 0; w < team; ++w) spaces.emplace_back(t, std::min(k, n));
        with_dims(d, [&](auto dim) {
            constexpr int E = decltype(dim)::value;
            const std::vector<int> order = search_order<E>(walk, testx, nt);
            // Each thread takes one contiguous stretch of the search order,
            // so neighbouring searches stay on one thread's cache; every
            // iteration writes only its own test point's columns.
#ifdef _OPENMP
#pragma omp parallel for schedule(static) num_threads(team)
#endif
            for (int j = 0; j < nt; ++j)
                search_column<E>(x, walk, testx, k, order[std::size_t(j)], spaces[std::size_t(gw::thread_number())], I,
                                 D);
        });
    } catch (const std::bad_alloc&) {
        return gw::Status::no_memory;
    }
    return gw::Status::ok;
}

}  // namespace balltree
