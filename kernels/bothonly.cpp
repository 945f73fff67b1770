#include "bothonly.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "index.h"

namespace kernels {

void merge_steps(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m) {
    int i = m.i, j = m.j, a = m.first, b = m.second;
    while (i < nl && j < nr) {
        double x = l[i], y = r[j];
        // Outcomes as 0/1 integers, not branches: on data where they are
        // unpredictable a branch would mispredict about every other step.
        int equal = x == y, below = y > x;
        first[a] = x;
        second[b] = y;
        a += below;
        b += 1 - (equal | below);
        i += equal | below;
        j += 1 - below;
    }
    m.i = i;
    m.j = j;
    m.first = a;
    m.second = b;
}

void merge_rests(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m) {
    if (m.i < nl) {
        std::copy(l + m.i, l + nl, first + m.first);
        m.first += nl - m.i;
        m.i = nl;
    }
    if (m.j < nr) {
        std::copy(r + m.j, r + nr, second + m.second);
        m.second += nr - m.j;
        m.j = nr;
    }
}

namespace {

// One merge of the split merge below: L[i0 .. i1) against R[j0 .. j1). Its
// outputs go to first[i0 ..] and second[j0 ..]: with e the equal steps so
// far, the counts written are i - i0 - e and j - j0 - e, so a lane writes
// only inside its own ranges, at first[i - e] and second[j - e].
struct Lane {
    int i0, i1, j0, j1;
    int i, j, e;
};

// One step of the merge in lane c, as merge_steps takes it.
inline void lane_step(const double* l, const double* r, double* first, double* second, Lane& c) {
    double x = l[c.i], y = r[c.j];
    int equal = x == y, below = y > x;
    first[c.i - c.e] = x;
    second[c.j - c.e] = y;
    c.i += equal | below;
    c.j += 1 - below;
    c.e += equal;
}

// The first index whose element is not below v, by bisection: on ascending
// lists without NaN; on others some index in 0 .. n.
inline int first_not_below(const double* x, int n, double v) {
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (x[mid] < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

constexpr int lanes = 6;
constexpr int lane_min = 1024;  // list lengths below which one merge runs

// Whether the merge of the whole lists, run step by step, passes through
// lane c + 1's start with exactly lane c's outputs: lane c has ended with one
// of its ranges used up, and the merge, reaching the same point, would then
// take every element left in the other range the way a copy takes it. That
// holds for ascending lists without NaN, split by value as bothonly splits
// them; for other lists it may fail, and then the merge runs whole.
bool lane_joins(const double* l, int nl, const double* r, int nr, const Lane& c) {
    if (c.j1 < nr)
        for (int i = c.i; i < c.i1; ++i)
            if (!(r[c.j1] > l[i])) return false;  // the merge would not write l[i] to the first output
    if (c.i1 < nl)
        for (int j = c.j; j < c.j1; ++j)
            if (l[c.i1] == r[j] || r[j] > l[c.i1]) return false;  // nor r[j] to the second
    return true;
}

// The merge of the whole lists in `lanes` merges run side by side, so that
// their chains of dependent steps overlap: the lists are split at the values
// l[k nl / lanes], each lane merges the elements below the next split value,
// and the lanes' outputs are moved together at the end. False, with the
// outputs partly written, when a lane does not join its neighbour as the
// merge of the whole lists would (lane_joins).
bool split_merge(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m) {
    Lane c[lanes];
    for (int k = 0; k < lanes; ++k) {
        int i0 = 0, j0 = 0;
        if (k > 0) {
            double v = l[static_cast<long long>(nl) * k / lanes];
            i0 = std::max(first_not_below(l, nl, v), c[k - 1].i0);
            j0 = std::max(first_not_below(r, nr, v), c[k - 1].j0);
            c[k - 1].i1 = i0;
            c[k - 1].j1 = j0;
        }
        c[k] = {i0, nl, j0, nr, i0, j0, 0};
    }
    // Side by side for as many steps as no lane can leave its ranges in.
    for (;;) {
        int safe = INT_MAX;
        for (const Lane& a : c) safe = std::min({safe, a.i1 - a.i, a.j1 - a.j});
        if (safe < 16) break;
        for (int t = 0; t < safe; ++t)
            for (Lane& a : c) lane_step(l, r, first, second, a);
    }
    int a = 0, b = 0;  // counts written so far, lane by lane
    for (int k = 0; k < lanes; ++k) {
        Lane& ck = c[k];
        while (ck.i < ck.i1 && ck.j < ck.j1) lane_step(l, r, first, second, ck);
        if (k + 1 < lanes && !lane_joins(l, nl, r, nr, ck)) return false;
        int na = ck.i - ck.i0 - ck.e, nb = ck.j - ck.j0 - ck.e;
        std::copy(l + ck.i, l + ck.i1, first + ck.i - ck.e);
        std::copy(r + ck.j, r + ck.j1, second + ck.j - ck.e);
        na += ck.i1 - ck.i;
        nb += ck.j1 - ck.j;
        // Down to where the lanes before it ended (never overlapping upward).
        if (a < ck.i0) std::copy(first + ck.i0, first + ck.i0 + na, first + a);
        if (b < ck.j0) std::copy(second + ck.j0, second + ck.j0 + nb, second + b);
        a += na;
        b += nb;
    }
    m = {nl, nr, a, b};
    return true;
}

}  // namespace

MergeState bothonly(const double* a, int na, const double* b, int nb, double* u, double* w) {
    MergeState m;
    if (na >= lane_min && nb >= lane_min && split_merge(a, na, b, nb, u, w, m)) return m;
    m = MergeState();
    merge_steps(a, na, b, nb, u, w, m);
    merge_rests(a, na, b, nb, u, w, m);
    return m;
}

namespace {

// Positions are produced and merged in blocks: each block's exceeding
// positions are appended to T, then merged against S from where the last
// block left off. T is read back while it is still in cache, so the pass
// over P and Q is the only pass over memory.
constexpr int block = 512;

template <int count>
void exceeding(const double* p, int np, Exceeding* pairs) {
    MergeState m[count];
    for (int h0 = 0; h0 < np; h0 += block) {
        int h1 = std::min(np, h0 + block);
        for (int c = 0; c < count; ++c) {
            Exceeding& e = pairs[c];
            int nt = e.nt;
            // Every position is written, only an exceeding one is kept.
            for (int h = h0; h < h1; ++h) {
                e.t[nt] = gw::to_number(h);
                nt += e.q[h] > p[h];
            }
            e.nt = nt;
            merge_steps(e.s, e.ns, e.t, nt, e.g, e.n, m[c]);
        }
    }
    for (int c = 0; c < count; ++c) {
        Exceeding& e = pairs[c];
        merge_rests(e.s, e.ns, e.t, e.nt, e.g, e.n, m[c]);
        e.ng = m[c].first;
        e.nn = m[c].second;
    }
}

}  // namespace

void bothonlyidx(const double* p, int np, Exceeding* pairs, int count) {
    assert(count == 1 || count == 2);
    if (count == 1)
        exceeding<1>(p, np, pairs);
    else
        exceeding<2>(p, np, pairs);
}

}  // namespace kernels
