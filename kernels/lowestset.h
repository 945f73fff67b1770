// The k smallest values of every column of an r x n column-major matrix x,
// ascending, with their 1-based row numbers. Column t of the k x n results v
// and rows is the candidate list of column t of x; it is the only working
// storage. Columns are independent, so the threaded twin gives every column
// exactly the serial treatment.
//
// Tie and NaN rule, from the admission test against the k-th candidate: a
// value is admitted only if it is strictly below the current k-th value, so
// NaN, +Inf (the fill) and a value equal to the k-th candidate are never
// admitted, and of equal values the earlier rows are admitted first; an
// admitted value stands above (in an earlier slot than) every held value
// equal to it, so equal values end up with the later row first, and the
// entry pushed out of the last slot is the earliest row of its value. -Inf
// is selected like any other value.
#pragma once

#include <cassert>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "arith.h"
#include "index.h"

namespace kernels {

// Which of the 16 values at x are strictly below kth (NaN is not): bit l
// for x[l]. Only a filter: every value it lets through is tested again on
// its own. With SSE2, eight comparisons of two values each.
inline unsigned below(const double* x, double kth) {
#if defined(__SSE2__) || defined(_M_X64)
    __m128d k = _mm_set1_pd(kth);
    unsigned mask = 0;
    for (int l = 0; l < 8; ++l)
        mask |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(x + 2 * l), k))) << (2 * l);
    return mask;
#else
    unsigned mask = 0;
    for (int l = 0; l < 16; ++l) mask |= static_cast<unsigned>(x[l] < kth) << l;
    return mask;
#endif
}

// Whether below(x, kth) has any bit set, more cheaply: the usual case for a
// block, once the list holds small values, is that it has none.
inline bool any_below(const double* x, double kth) {
#if defined(__SSE2__) || defined(_M_X64)
    __m128d k = _mm_set1_pd(kth);
    __m128d b[8];
    for (int l = 0; l < 8; ++l) b[l] = _mm_cmplt_pd(_mm_loadu_pd(x + 2 * l), k);
    __m128d any = _mm_or_pd(_mm_or_pd(_mm_or_pd(b[0], b[1]), _mm_or_pd(b[2], b[3])),
                            _mm_or_pd(_mm_or_pd(b[4], b[5]), _mm_or_pd(b[6], b[7])));
    return _mm_movemask_pd(any) != 0;
#else
    return below(x, kth) != 0;
#endif
}

// The number of the lowest set bit of m (m != 0).
inline int lowest_bit(unsigned m) {
#if defined(__GNUC__)
    return __builtin_ctz(m);
#else
    int l = 0;
    for (; !(m & 1u); m >>= 1) ++l;
    return l;
#endif
}

// One column: x holds r values, v and rows k slots each (k >= 1). Every slot
// of v starts at `fill`, every slot of rows at 0.
inline void lowest_column(const double* x, int r, int k, double fill, double* v, double* rows) {
    assert(k >= 1);
    for (int p = 0; p < k; ++p) {
        v[p] = fill;
        rows[p] = 0.0;
    }
    double kth = fill;  // v[k - 1], kept where the admission test reads it
    // Values held in v are never NaN (NaN is never admitted), so v stays
    // ascending and the slots holding values strictly below x form a prefix:
    // the insertion point found from the top (the first slot p at which
    // x > v[p] fails) is the one this walk from the bottom reaches, shifting
    // as it goes; the entry of the last slot is dropped.
    auto admit = [&](double value, int i) {
        int p = k - 1;
        for (; p > 0 && !(value > v[p - 1]); --p) {
            v[p] = v[p - 1];
            rows[p] = rows[p - 1];
        }
        v[p] = value;
        rows[p] = gw::to_number(i);
        kth = v[k - 1];
    };
    // Rows in blocks of sixteen: one test of the whole block against the
    // k-th candidate; in the rare block that holds a value below it, only
    // the rows the test names, in order, each tested again on its own (the
    // k-th candidate falls as values are admitted).
    int i = 0;
    for (; i + 16 <= r; i += 16) {
        if (!any_below(x + i, kth)) continue;
        for (unsigned m = below(x + i, kth); m != 0; m &= m - 1) {
            int l = lowest_bit(m);
            if (kth > x[i + l]) admit(x[i + l], i + l);
        }
    }
    for (; i < r; ++i)
        if (kth > x[i]) admit(x[i], i);
}

// Columns t0 .. t1 - 1; v and rows are k x n.
inline void lowest_columns(const double* x, int r, int k, double fill, double* v, double* rows, int t0, int t1) {
    if (k <= 0) return;
    for (int t = t0; t < t1; ++t) lowest_column(gw::col(x, r, t), r, k, fill, gw::col(v, k, t), gw::col(rows, k, t));
}

// Every column, on the calling thread.
void lowestset(const double* x, int r, int n, int k, double fill, double* v, double* rows);

// Every column, the columns shared among a team of threads (gateway/team.h)
// in one contiguous block each; the same bits as lowestset.
void lowestsetpar(const double* x, int r, int n, int k, double fill, double* v, double* rows);

}  // namespace kernels
