#include "bothonly.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>

#include "index.h"

namespace kernels {

namespace {

// A merge of L[i0 .. i1) against R[j0 .. j1) (a lane of the split merges
// below, or the whole lists). Its outputs go to first[i0 ..] and
// second[j0 ..]: with e the equal steps so far, the counts written are
// i - i0 - e and j - j0 - e, so a lane writes only inside its own ranges, at
// first[i - e] and second[j - e].
struct Lane {
    int i0, i1, j0, j1;
    std::ptrdiff_t i, j, e;  // pointer-sized: the steps then need no widening
};

// One step of the merge in lane c. Both candidates are written and the
// cursors advance by the comparison outcomes as 0/1 integers, not branches:
// on data where they are unpredictable a branch would mispredict about every
// other step.
inline void lane_step(const double* l, const double* r, double* first, double* second, Lane& c) {
    double x = l[c.i], y = r[c.j];
    int equal = x == y, below = y > x;
    first[c.i - c.e] = x;
    second[c.j - c.e] = y;
    c.i += equal | below;
    c.j += 1 - below;
    c.e += equal;
}

}  // namespace

void merge_steps(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m) {
    // Both lists and outputs start at 0, so the equal steps so far are
    // m.i - m.first (= m.j - m.second).
    Lane c{0, nl, 0, nr, m.i, m.j, m.i - m.first};
    while (c.i < nl && c.j < nr) lane_step(l, r, first, second, c);
    m = {static_cast<int>(c.i), static_cast<int>(c.j), static_cast<int>(c.i - c.e), static_cast<int>(c.j - c.e)};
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
// the start of the next lane with exactly lane c's outputs: lane c has ended
// with one of its ranges used up, and the merge, reaching the same point,
// would then take every element left in the other range the way a copy
// takes it. next_l and next_r are the elements the merge would compare them
// with, the first of L and of R after the lane (null where the list ends
// there). That holds for ascending lists without NaN, split by value; for
// other lists it may fail, and then the merge runs whole.
bool lane_joins(const double* l, const double* r, const Lane& c, const double* next_l, const double* next_r) {
    if (next_r)
        for (std::ptrdiff_t i = c.i; i < c.i1; ++i)
            if (!(*next_r > l[i])) return false;  // the merge would not write l[i] to the first output
    if (next_l)
        for (std::ptrdiff_t j = c.j; j < c.j1; ++j)
            if (*next_l == r[j] || r[j] > *next_l) return false;  // nor r[j] to the second
    return true;
}

// Every lane side by side for as many steps as none can leave its ranges
// in, again and again while that is 16 steps or more; then each on its own
// until one of its ranges is used up.
void run_lanes(const double* l, const double* r, double* first, double* second, Lane* c) {
    for (;;) {
        int safe = INT_MAX;
        for (int k = 0; k < lanes; ++k)
            safe = std::min({safe, static_cast<int>(c[k].i1 - c[k].i), static_cast<int>(c[k].j1 - c[k].j)});
        if (safe < 16) break;
        for (int t = 0; t < safe; ++t)
            for (int k = 0; k < lanes; ++k) lane_step(l, r, first, second, c[k]);
    }
    for (int k = 0; k < lanes; ++k)
        while (c[k].i < c[k].i1 && c[k].j < c[k].j1) lane_step(l, r, first, second, c[k]);
}

// Lane c's rests copied after its outputs, and its outputs moved down to
// first + a and second + b, where the lanes before it ended; a and b advance
// by the counts. r0 is where the lane's R range began in r (its outputs
// begin at second + r0).
void close_lane(const double* l, const double* r, double* first, double* second, const Lane& c, int r0, int& a,
                int& b) {
    std::copy(l + c.i, l + c.i1, first + c.i - c.e);
    std::copy(r + c.j, r + c.j1, second + c.j - c.e);
    int na = static_cast<int>(c.i1 - c.i0 - c.e), nb = static_cast<int>(c.j1 - r0 - c.e);
    // Never overlapping upward: a <= c.i0 and b <= r0.
    if (a < c.i0) std::copy(first + c.i0, first + c.i0 + na, first + a);
    if (b < r0) std::copy(second + r0, second + r0 + nb, second + b);
    a += na;
    b += nb;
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
    run_lanes(l, r, first, second, c);
    int a = 0, b = 0;  // counts written so far, lane by lane
    for (int k = 0; k < lanes; ++k) {
        if (k + 1 < lanes &&
            !lane_joins(l, r, c[k], c[k].i1 < nl ? l + c[k].i1 : nullptr, c[k].j1 < nr ? r + c[k].j1 : nullptr))
            return false;
        close_lane(l, r, first, second, c[k], c[k].j0, a, b);
    }
    m = {nl, nr, a, b};
    return true;
}

#if defined(GW_X86_DISPATCH)
// Strictly ascending lists without NaN make the merge a matter of sets: an
// element is matched exactly when the other list holds an equal one, and its
// output takes the others in their order. So the merge can go eight and
// eight: a block of L and a block of R are matched all against all, each
// element keeps whether it was ever matched, and the block whose last
// element is the smaller (both on a tie) is done: no later block of the
// other list can hold an equal element. A done block's unmatched elements go
// to its output at once.
//
// Every block is checked, while in registers, to ascend strictly into the
// element after it (NaN fails the check), and the block steps stop when one
// does not: the caller then runs the merge as worded.
struct Blocks {
    std::ptrdiff_t i = 0, j = 0;           // the current blocks: L[i .. i + 8), R[j .. j + 8)
    std::ptrdiff_t first = 0, second = 0;  // counts written
    unsigned fl = 0, fr = 0;               // which elements of the current blocks were matched
};

// Block steps while both lists have an element after the current block. The
// matching compares bits, with -0 made 0 first (x + 0 does that and changes
// no other value without NaN), so that it is the equality of the merge. The
// unmatched elements of both blocks are written at every step and kept by
// the one that is done, so that no step branches on the data; the writes
// stay inside the outputs, since at most i elements of L were kept before
// block i (and the same for R).
__attribute__((target("avx512f,avx512vp2intersect,popcnt"))) void block_steps(const double* l, int nl, const double* r,
                                                                              int nr, double* first, double* second,
                                                                              Blocks& b) {
    if (nl - b.i <= 8 || nr - b.j <= 8) return;  // no step (and no pointers before the lists)
    // Pointers rather than indices: fewer registers for the loop to keep.
    const double *x_at = l + b.i, *y_at = r + b.j, *x_end = l + nl - 8, *y_end = r + nr - 8;
    double *f_at = first + b.first, *s_at = second + b.second;
    unsigned fl = b.fl, fr = b.fr;
    const __m512d zero = _mm512_setzero_pd();
    while (x_at < x_end && y_at < y_end) {
        __m512d x = _mm512_loadu_pd(x_at), y = _mm512_loadu_pd(y_at);
        __mmask8 up = _mm512_cmp_pd_mask(x, _mm512_loadu_pd(x_at + 1), _CMP_LT_OQ) &
                      _mm512_cmp_pd_mask(y, _mm512_loadu_pd(y_at + 1), _CMP_LT_OQ);
        if (up != 0xff) break;  // the rests' check fails on this block
        __mmask8 ml, mr;
        _mm512_2intersect_epi64(_mm512_castpd_si512(_mm512_add_pd(x, zero)),
                                _mm512_castpd_si512(_mm512_add_pd(y, zero)), &ml, &mr);
        fl |= ml;
        fr |= mr;
        double xl = x_at[7], yl = y_at[7];
        // All ones for a block that is done, as masks rather than branches.
        std::ptrdiff_t done_l = -std::ptrdiff_t(xl <= yl), done_r = -std::ptrdiff_t(yl <= xl);
        unsigned keep_l = ~fl & 0xffu, keep_r = ~fr & 0xffu;
        _mm512_storeu_pd(f_at, _mm512_maskz_compress_pd(__mmask8(keep_l), x));
        _mm512_storeu_pd(s_at, _mm512_maskz_compress_pd(__mmask8(keep_r), y));
        f_at += _mm_popcnt_u32(keep_l) & done_l;
        s_at += _mm_popcnt_u32(keep_r) & done_r;
        fl &= ~unsigned(done_l);
        fr &= ~unsigned(done_r);
        x_at += 8 & done_l;
        y_at += 8 & done_r;
    }
    b.i = x_at - l;
    b.j = y_at - r;
    b.first = f_at - first;
    b.second = s_at - second;
    b.fl = fl;
    b.fr = fr;
}

// The rest of the merge after the block steps, element by element: the same
// sets, with the elements of the current blocks that were matched already
// left out (they can match nothing after). Checks that the rests ascend
// strictly without NaN (from the current blocks on, so also where the block
// steps stopped on a block that did not); the outputs are then complete.
// False where a check fails.
bool block_rests(const double* l, int nl, const double* r, int nr, double* first, double* second, Blocks& b) {
    for (std::ptrdiff_t i = b.i; i + 1 < nl; ++i)
        if (!(l[i] < l[i + 1])) return false;
    for (std::ptrdiff_t j = b.j; j + 1 < nr; ++j)
        if (!(r[j] < r[j + 1])) return false;
    if ((b.i < nl && l[b.i] != l[b.i]) || (b.j < nr && r[b.j] != r[b.j])) return false;  // a lone NaN
    std::ptrdiff_t i = b.i, j = b.j;
    auto matched_l = [&] { return i - b.i < 8 && (b.fl >> (i - b.i) & 1); };
    auto matched_r = [&] { return j - b.j < 8 && (b.fr >> (j - b.j) & 1); };
    while (i < nl && j < nr) {
        if (l[i] == r[j]) {
            ++i;
            ++j;
        } else if (r[j] > l[i]) {
            if (!matched_l()) first[b.first++] = l[i];
            ++i;
        } else {
            if (!matched_r()) second[b.second++] = r[j];
            ++j;
        }
    }
    for (; i < nl; ++i)
        if (!matched_l()) first[b.first++] = l[i];
    for (; j < nr; ++j)
        if (!matched_r()) second[b.second++] = r[j];
    return true;
}
#endif

}  // namespace

MergeState bothonly(const double* a, int na, const double* b, int nb, double* u, double* w, Simd simd) {
    MergeState m;
#if defined(GW_X86_DISPATCH)
    if (simd == Simd::avx512 && gw::simd_available(simd) && gw::has_avx512_intersect()) {
        Blocks k;
        block_steps(a, na, b, nb, u, w, k);
        if (block_rests(a, na, b, nb, u, w, k)) return {na, nb, static_cast<int>(k.first), static_cast<int>(k.second)};
    }
#endif
    (void)simd;
    if (na >= lane_min && nb >= lane_min && split_merge(a, na, b, nb, u, w, m)) return m;
    m = MergeState();
    merge_steps(a, na, b, nb, u, w, m);
    merge_rests(a, na, b, nb, u, w, m);
    return m;
}

namespace {

// Positions are produced and merged in blocks: each block's exceeding
// positions are appended to T, then merged against S from where the last
// block left off. T is read back while it is still in cache (a block's
// positions fill at most 64 KB), so the pass over P and Q is the only pass
// over memory.
constexpr int block = 8192;

// Appends to t, from slot nt on, the exceeding positions among h0 .. h1 - 1;
// returns the new count. Every position is written, only an exceeding one is
// kept.
inline int append_exceeding(const double* p, const double* q, int h0, int h1, double* t, int nt) {
    for (int h = h0; h < h1; ++h) {
        t[nt] = gw::to_number(h);
        nt += q[h] > p[h];
    }
    return nt;
}

template <int count>
void exceeding(const double* p, int np, Exceeding* pairs) {
    MergeState m[count];
    for (int h0 = 0; h0 < np; h0 += block) {
        int h1 = std::min(np, h0 + block);
        for (int c = 0; c < count; ++c) {
            Exceeding& e = pairs[c];
            e.nt = append_exceeding(p, e.q, h0, h1, e.t, e.nt);
            merge_steps(e.s, e.ns, e.t, e.nt, e.g, e.n, m[c]);
        }
    }
    for (int c = 0; c < count; ++c) {
        Exceeding& e = pairs[c];
        merge_rests(e.s, e.ns, e.t, e.nt, e.g, e.n, m[c]);
        e.ng = m[c].first;
        e.nn = m[c].second;
    }
}

// The same in `lanes` merges side by side, as split_merge runs bothonly: the
// positions are cut into equal ranges, S of each pair at the first element
// not below a range's first position number. Each lane keeps its exceeding
// positions in t from the slot of its first position on (as many slots as it
// has positions), and its outputs from its first slot of N (the same) and G
// (that of its first element of S). Positions are made a block per lane at
// a time and merged while they are in cache. False, with the outputs partly
// written, when a lane does not join its neighbour as the merge of the whole
// lists would.
template <int count>
bool exceeding_lanes(const double* p, int np, Exceeding* pairs) {
    int h[lanes + 1];
    for (int k = 0; k <= lanes; ++k) h[k] = static_cast<int>(static_cast<long long>(np) * k / lanes);
    Lane c[count][lanes];
    for (int e = 0; e < count; ++e) {
        const Exceeding& x = pairs[e];
        for (int k = 0; k < lanes; ++k) {
            int i0 = 0;
            if (k > 0) {
                i0 = std::max(first_not_below(x.s, x.ns, gw::to_number(h[k])), c[e][k - 1].i0);
                c[e][k - 1].i1 = i0;
            }
            // R is the lane's positions made so far: none yet.
            c[e][k] = {i0, x.ns, h[k], h[k], i0, h[k], 0};
        }
    }
    int longest = 0;
    for (int k = 0; k < lanes; ++k) longest = std::max(longest, h[k + 1] - h[k]);
    for (int h0 = 0; h0 < longest; h0 += block) {
        for (int e = 0; e < count; ++e) {
            Exceeding& x = pairs[e];
            for (int k = 0; k < lanes; ++k) {
                int a = h[k] + h0, b = std::min(h[k + 1], a + block);
                if (a < b) c[e][k].j1 = append_exceeding(p, x.q, a, b, x.t, c[e][k].j1);
            }
            run_lanes(x.s, x.t, x.g, x.n, c[e]);
        }
    }
    for (int e = 0; e < count; ++e) {
        Exceeding& x = pairs[e];
        int a = 0, b = 0;
        for (int k = 0; k < lanes; ++k) {
            const Lane& ck = c[e][k];
            if (k + 1 < lanes) {
                // The next exceeding position is the first of the next lane that has one.
                const double* next_t = nullptr;
                for (int n = k + 1; n < lanes && !next_t; ++n)
                    if (c[e][n].j1 > h[n]) next_t = x.t + h[n];
                if (!lane_joins(x.s, x.t, ck, ck.i1 < x.ns ? x.s + ck.i1 : nullptr, next_t)) return false;
            }
            int nt = ck.j1 - h[k];
            close_lane(x.s, x.t, x.g, x.n, ck, h[k], a, b);
            if (x.nt < h[k]) std::copy(x.t + h[k], x.t + h[k] + nt, x.t + x.nt);
            x.nt += nt;
        }
        x.ng = a;
        x.nn = b;
    }
    return true;
}

}  // namespace

void bothonlyidx(const double* p, int np, Exceeding* pairs, int count) {
    assert(count == 1 || count == 2);
    if (np >= lane_min && (count == 1 ? exceeding_lanes<1>(p, np, pairs) : exceeding_lanes<2>(p, np, pairs))) return;
    for (int e = 0; e < count; ++e) pairs[e].nn = pairs[e].ng = pairs[e].nt = 0;
    if (count == 1)
        exceeding<1>(p, np, pairs);
    else
        exceeding<2>(p, np, pairs);
}

}  // namespace kernels
