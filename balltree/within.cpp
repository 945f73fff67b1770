// The cutoff search. A node is tested when it is pushed, not when it is
// popped: the cutoffs do not change during a walk. Node e is admitted when,
// with beta its distance bound (walk.h; 0 where it comes out NaN), the
// square root of the test cutoff exceeds beta or the largest training cutoff
// in e exceeds beta squared; so every qualifying pair lies in an admitted
// leaf. A leaf's points are measured four at a time, each under its pair's
// own threshold.
#include "within.h"

#include "arith.h"
#include "dims.h"
#include "lanes.h"
#include "walk.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace balltree {

double first_room(int nt) { return 20.0 * nt; }

double next_room(double room, int nt, int i) {
    return 2.0 * std::ceil(((room * 0.5) * (double(nt) + 1.0)) / double(i) * 1.1);
}

namespace {

// The largest training cutoff among the points of every node, at least 0:
// a leaf replaces its running value by each cutoff strictly greater (a NaN
// never is); an internal node takes its second child's value if strictly
// greater than its first child's, else the first's. Children are numbered
// above their parents, so filling from the last node up has both children
// ready at every internal node.
std::vector<double> largest_cutoffs(const Walk& t, const double* cutoffs) {
    std::vector<double> most(std::size_t(t.m));
    for (int e = t.m - 1; e >= 0; --e) {
        const int* link = t.links(e);
        double v = 0.0;
        if (link[0] < 0) {
            for (int p = link[2]; p <= link[3]; ++p)
                if (cutoffs[p] > v) v = cutoffs[p];
        } else {
            double a = most[std::size_t(link[0])], b = most[std::size_t(link[1])];
            v = b > a ? b : a;
        }
        most[std::size_t(e)] = v;
    }
    return most;
}

// The pairs written so far and the room rule (within.h).
struct Pairs {
    PairSink& sink;
    int nt;
    std::size_t most;  // nt x n: no block needs more columns
    double room;
    std::size_t columns = 0, written = 0;
    double* data = nullptr;

    std::size_t block(double r) const { return r < double(most) ? std::size_t(r) : most; }
    bool start() {
        columns = block(room);
        return sink.start(columns, data);
    }
    // Records (test point i, position p), both 0-based; false when the
    // result had to grow and could not.
    bool add(int i, int p) {
        assert(written / 2 < columns);
        data[written] = gw::to_number(i);
        data[written + 1] = gw::to_number(p);
        written += 2;
        if (double(written) < room - 1.0) return true;
        room = next_room(room, nt, i + 1);
        columns = std::max(block(room), columns);
        return sink.grow(columns, written, data);
    }
};

// The threshold of a pair: the training cutoff if strictly greater than the
// test cutoff tau, else tau.
inline double threshold(double cutoff, double tau) { return cutoff > tau ? cutoff : tau; }

// The points of a leaf in order, four at a time, then one by one. A block of
// four is measured under the largest of its thresholds (NaN ones left out):
// a lane that stopped early is past that bound, so past its own threshold
// too, and a lane that ran to the end holds the full squared distance, as
// the one-point bounded form under its own threshold would decide.
template <int D>
bool scan_leaf(const double* x, int d, const double* cutoffs, const double* q, double tau, int i, int f, int l,
               Pairs& out) {
    d = dims<D>(d);
    int p = f;
    for (; p + 3 <= l; p += 4) {
        double E[4], L = -std::numeric_limits<double>::infinity();
        for (int j = 0; j < 4; ++j) {
            E[j] = threshold(cutoffs[p + j], tau);
            if (E[j] > L) L = E[j];
        }
        double s[4];
        sqdist_bounded4<D>(d, gw::col(x, d, p), q, L, s);
        for (int j = 0; j < 4; ++j)
            if (s[j] < E[j] && !out.add(i, p + j)) return false;
    }
    for (; p <= l; ++p) {
        double E = threshold(cutoffs[p], tau);
        if (gw::sqdist_bounded(d, gw::col(x, d, p), q, E) < E && !out.add(i, p)) return false;
    }
    return true;
}

// The points f..l of a leaf as scan_leaf takes them, in pieces of a few
// thousand with a look at the interrupt after each (a pair's test does not
// depend on the blocks it is measured in); false as scan_leaf says, and
// `stop` once the call is to stop.
template <int D>
bool scan_watched(const double* x, int d, const double* cutoffs, const double* q, double tau, int i, int f, int l,
                  Pairs& out, gw::Watch& watch, bool& stop) {
    constexpr int piece = 4096;
    for (int p = f;; p += piece) {
        const int end = l - p < piece ? l : p + piece - 1;
        if (!scan_leaf<D>(x, d, cutoffs, q, tau, i, p, end, out)) return false;
        if ((stop = watch.done((long long)(end - p + 1) * (d + 1)))) return true;
        if (end == l) return true;
    }
}

// The walk of test point i: admitted nodes go on the stack when their parent
// is visited, first child before second, so the second is visited first.
// The child that would be popped at once (the second if admitted, else the
// first) is visited directly instead. At most one pending node per level:
// height + 1 entries never fill (a push onto a full stack would be dropped).
// Once `watch` says the call is to stop, the walk ends where it is.
template <int D>
bool search(const double* x, const double* cutoffs, const Walk& t, const std::vector<double>& most, const double* q,
            double tau, int i, int* stack, int room, Pairs& out, gw::Watch& watch) {
    const int d = dims<D>(t.d);
    const double rho = std::sqrt(tau);
    // The bound is taken as fmax takes it: where the centre, the radius or q
    // holds a NaN the bound is 0, so that such a node is searched (a NaN
    // bound would admit nothing, and one NaN training point, which makes
    // every centre above it NaN, would hide every pair).
    auto admitted = [&](int e) {
        const double* c = t.centre(e);
        double beta = std::fmax(std::sqrt(gw::sqdist(d, q, c)) - c[d], 0.0);
        return rho > beta || most[std::size_t(e)] > gw::square(beta);
    };
    if (t.m == 0 || !admitted(0)) return true;
    int top = 0, e = 0;
    for (bool stop = false;;) {
        const int* link = t.links(e);
        if (link[0] < 0) {
            if (!scan_watched<D>(x, d, cutoffs, q, tau, i, link[2], link[3], out, watch, stop)) return false;
            if (stop) return true;
        } else {
            if (watch.done(2 * d + 8)) return true;
            int a = link[0], b = link[1];
            bool in_a = admitted(a), in_b = admitted(b);
            if (in_a) warm(x, d, t, a);
            if (in_b) warm(x, d, t, b);
            if (in_b) {
                if (in_a && top < room) stack[top++] = a;
                e = b;
                continue;
            }
            if (in_a) {
                e = a;
                continue;
            }
        }
        if (top == 0) return true;
        e = stack[--top];
    }
}

}  // namespace

gw::Status within(const double* x, int d, int n, const double* cutoffs, const Record& t, const double* testx, int nt,
                  const double* testcutoffs, PairSink& sink, std::size_t& pairs, gw::Interrupt& interrupt) {
    Pairs out{sink, nt, std::size_t(nt) * std::size_t(n), first_room(nt)};
    pairs = 0;
    if (!out.start()) return gw::Status::no_memory;
    bool ok = true;
    try {
        Walk walk(t, d);
        std::vector<double> most = largest_cutoffs(walk, cutoffs);
        const int room = t.height + 1;
        std::unique_ptr<int[]> stack(new int[std::size_t(room)]);
        gw::Watch watch(interrupt, true);
        with_dims(d, [&](auto dim) {
            constexpr int D = decltype(dim)::value;
            for (int i = 0; i < nt && ok && !interrupt.stopped(); ++i)
                ok = search<D>(x, cutoffs, walk, most, gw::col(testx, d, i), testcutoffs[i], i, stack.get(), room, out,
                               watch);
        });
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    pairs = out.written / 2;
    return !ok ? gw::Status::no_memory : interrupt.stopped() ? gw::Status::interrupted : gw::Status::ok;
}

}  // namespace balltree
