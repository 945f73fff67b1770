// Squared distances of four consecutive points at once, for the builder's
// scans and the searchers' leaf scans. Four independent sums keep the
// floating-point units busy where one running sum would wait on each add;
// every lane adds exactly what the one-point forms of arith.h add, in the
// same order, so every lane's full sum equals theirs bit for bit.
#pragma once

#include "arith.h"
#include "cpu.h"
#include "dims.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace balltree {

// The bounded squared distance (arith.h) of four consecutive points y, y + d,
// y + 2d, y + 3d to q at once, one lane per point, each lane adding exactly
// what the one-point form adds in the same order. The early stop waits until
// every lane exceeds L; a lane past L only grows (or turns NaN), so its test
// against L, or against any smaller bound, fails as the one-point form's
// would. A lane that never exceeds L holds the full squared distance, as
// gw::sqdist gives it: with L = infinity every lane does.
template <int D>
inline void sqdist_bounded4(int d, const double* y, const double* q, double L, double s[4]) {
    d = dims<D>(d);
    const double* p[4] = {y, y + d, y + 2 * std::ptrdiff_t(d), y + 3 * std::ptrdiff_t(d)};
    for (int i = 0; i < 4; ++i) s[i] = 0.0;
    int j = 0;
#if defined(__SSE2__)
    // Two lanes per register: each point's four squares are taken two at a
    // time, then regrouped so that one register holds the same square of
    // two points; the adds then run as in the loop below, lane by lane.
    __m128d s01 = _mm_setzero_pd(), s23 = _mm_setzero_pd(), bound = _mm_set1_pd(L);
    for (; j + 4 <= d; j += 4) {
        __m128d qa = _mm_loadu_pd(q + j), qb = _mm_loadu_pd(q + j + 2);
        __m128d a[4], b[4];  // squares of coordinates j, j + 1 and j + 2, j + 3
        for (int i = 0; i < 4; ++i) {
            __m128d u = _mm_sub_pd(_mm_loadu_pd(p[i] + j), qa), v = _mm_sub_pd(_mm_loadu_pd(p[i] + j + 2), qb);
            a[i] = _mm_mul_pd(u, u);
            b[i] = _mm_mul_pd(v, v);
        }
        auto group = [](__m128d a0, __m128d a1, __m128d b0, __m128d b1) {
            __m128d q0 = _mm_unpacklo_pd(a0, a1), q1 = _mm_unpackhi_pd(a0, a1);
            __m128d q2 = _mm_unpacklo_pd(b0, b1), q3 = _mm_unpackhi_pd(b0, b1);
            return _mm_add_pd(_mm_add_pd(_mm_add_pd(q0, q1), q2), q3);
        };
        s01 = _mm_add_pd(s01, group(a[0], a[1], b[0], b[1]));
        s23 = _mm_add_pd(s23, group(a[2], a[3], b[2], b[3]));
        int past = _mm_movemask_pd(_mm_cmpgt_pd(s01, bound)) & _mm_movemask_pd(_mm_cmpgt_pd(s23, bound));
        if (past == 3) break;
    }
    _mm_storeu_pd(s, s01);
    _mm_storeu_pd(s + 2, s23);
    if (j + 4 <= d) return;  // every lane past L
#endif
    for (; j + 4 <= d; j += 4) {
        bool all_past = true;
        for (int i = 0; i < 4; ++i) {
            double q0 = gw::square(p[i][j] - q[j]), q1 = gw::square(p[i][j + 1] - q[j + 1]);
            double q2 = gw::square(p[i][j + 2] - q[j + 2]), q3 = gw::square(p[i][j + 3] - q[j + 3]);
            s[i] += ((q0 + q1) + q2) + q3;
            all_past &= s[i] > L;
        }
        if (all_past) return;
    }
    for (; j < d; ++j)
        for (int i = 0; i < 4; ++i) s[i] += gw::square(p[i][j] - q[j]);
}

// Two points or two boxes side by side, as the k-nearest walk keeps the two
// children of a node: field r of both in one pair, v[2r] for the first and
// v[2r + 1] for the second. Lane i of the pair forms below holds what the
// one-point form gives for the i-th, bit for bit: each lane adds the same
// squares in the same grouping as gw::sqdist, ((q0 + q1) + q2) + q3 per group
// of four coordinates and the rest one at a time.
namespace pair_detail {

#if defined(__SSE2__)
// The sum over coordinates r < d of term(r), both lanes at once.
template <int D, class Term>
inline __m128d sum(int d, Term term) {
    d = dims<D>(d);
    __m128d s = _mm_setzero_pd();
    int j = 0;
    for (; j + 4 <= d; j += 4)
        s = _mm_add_pd(s, _mm_add_pd(_mm_add_pd(_mm_add_pd(term(j), term(j + 1)), term(j + 2)), term(j + 3)));
    for (; j < d; ++j) s = _mm_add_pd(s, term(j));
    return s;
}
#else
template <int D, class Term>
inline double sum(int d, Term term) {
    d = dims<D>(d);
    double s = 0.0;
    int j = 0;
    for (; j + 4 <= d; j += 4) s += ((term(j) + term(j + 1)) + term(j + 2)) + term(j + 3);
    for (; j < d; ++j) s += term(j);
    return s;
}
#endif

}  // namespace pair_detail

// gw::sqdist(d, q, a) and gw::sqdist(d, q, b) of two points a and b in pairs
// at v (2d doubles), into s[0] and s[1].
template <int D>
inline void sqdist_pair(int d, const double* q, const double* v, double s[2]) {
#if defined(__SSE2__)
    _mm_storeu_pd(s, pair_detail::sum<D>(d, [&](int r) {
                      __m128d u = _mm_sub_pd(_mm_set1_pd(q[r]), _mm_loadu_pd(v + 2 * r));
                      return _mm_mul_pd(u, u);
                  }));
#else
    for (int i = 0; i < 2; ++i) s[i] = pair_detail::sum<D>(d, [&](int r) { return gw::square(q[r] - v[2 * r + i]); });
#endif
}

// For two boxes, their lower corners in pairs at v and their upper corners in
// pairs at v + 2d: lane i gets the squared distance, summed as gw::sqdist
// sums it, from q to c, the point of box i nearest to q (each coordinate of q
// moved into [lo, hi]). It never exceeds gw::sqdist(d, y, q) for a point y in
// box i, rounding included: in every coordinate y lies no nearer to q than c
// does, so its rounded difference to q is no smaller in magnitude (rounding
// is monotone), and so is every rounded square and every rounded sum of the
// same grouping. A coordinate where lo = +inf and hi = -inf (a box that
// holds no point there) gives +inf.
template <int D>
inline void box_pair(int d, const double* q, const double* v, double s[2]) {
    const double* hi = v + 2 * std::ptrdiff_t(dims<D>(d));
#if defined(__SSE2__)
    _mm_storeu_pd(s, pair_detail::sum<D>(d, [&](int r) {
                      __m128d x = _mm_set1_pd(q[r]);
                      __m128d c = _mm_max_pd(_mm_loadu_pd(v + 2 * r), _mm_min_pd(x, _mm_loadu_pd(hi + 2 * r)));
                      __m128d u = _mm_sub_pd(c, x);
                      return _mm_mul_pd(u, u);
                  }));
#else
    for (int i = 0; i < 2; ++i)
        s[i] = pair_detail::sum<D>(d, [&](int r) {
            double c = std::max(v[2 * r + i], std::min(q[r], hi[2 * r + i]));
            return gw::square(c - q[r]);
        });
#endif
}

}  // namespace balltree

#if defined(GW_X86_DISPATCH)
#include <immintrin.h>

// The forms below run only where gw::has_avx2() says the processor has AVX2.
namespace balltree {

// sqdist_bounded4 with the four points in one register, for processors with
// AVX2: each point's four squares of a group are taken in one register, the
// four registers transposed so that one holds the same square of the four
// points, and the adds then run lane by lane exactly as in sqdist_bounded4;
// so does the early stop, once every lane exceeds L.
__attribute__((target("avx2"))) inline void sqdist_bounded4_avx2(int d, const double* y, const double* q, double L,
                                                                 double s[4]) {
    const double* p[4] = {y, y + d, y + 2 * std::ptrdiff_t(d), y + 3 * std::ptrdiff_t(d)};
    __m256d sum = _mm256_setzero_pd(), bound = _mm256_set1_pd(L);
    int j = 0;
    for (; j + 4 <= d; j += 4) {
        __m256d qj = _mm256_loadu_pd(q + j), a[4];  // a[i]: squares of point i, coordinates j..j + 3
        for (int i = 0; i < 4; ++i) {
            __m256d u = _mm256_sub_pd(_mm256_loadu_pd(p[i] + j), qj);
            a[i] = _mm256_mul_pd(u, u);
        }
        __m256d t0 = _mm256_unpacklo_pd(a[0], a[1]), t1 = _mm256_unpackhi_pd(a[0], a[1]);
        __m256d t2 = _mm256_unpacklo_pd(a[2], a[3]), t3 = _mm256_unpackhi_pd(a[2], a[3]);
        __m256d q0 = _mm256_permute2f128_pd(t0, t2, 0x20), q1 = _mm256_permute2f128_pd(t1, t3, 0x20);
        __m256d q2 = _mm256_permute2f128_pd(t0, t2, 0x31), q3 = _mm256_permute2f128_pd(t1, t3, 0x31);
        sum = _mm256_add_pd(sum, _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(q0, q1), q2), q3));
        if (_mm256_movemask_pd(_mm256_cmp_pd(sum, bound, _CMP_GT_OQ)) == 15) break;
    }
    _mm256_storeu_pd(s, sum);
    if (j + 4 <= d) return;  // every lane past L
    for (; j < d; ++j)
        for (int i = 0; i < 4; ++i) s[i] += gw::square(p[i][j] - q[j]);
}

// gw::dotp with its eight partial sums in two registers, for processors with
// AVX2: the same products, added in the same order, so the same bits.
__attribute__((target("avx2"))) inline double dotp_avx2(int n, const double* a, const double* b) {
    if (n < 8) return gw::dotp(n, a, b);
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        lo = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
        hi = _mm256_add_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(a + i + 4), _mm256_loadu_pd(b + i + 4)));
    }
    double p[8];
    _mm256_storeu_pd(p, lo);
    _mm256_storeu_pd(p + 4, hi);
    double s = ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
    for (; i < n; ++i) s += a[i] * b[i];
    return s;
}

// gw::sqdist of eight points p[0..7] to q, for processors with AVX-512, into
// s[0..7]: each point's squares of a group of four taken in half a
// register, two points to a register, the four registers regrouped (lanes
// in the point order 0 1 4 5 2 3 6 7) so that one holds the same square of
// all eight, the group's adds then run lane by lane as in sqdist_bounded4,
// and the coordinates after the last group are added one at a time. Twice
// the points of sqdist_bounded4_avx2 for the same number of regroupings.
// GCC 12 warns, wrongly, of an uninitialised value inside its own forms of
// the regrouping instructions once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) inline void sqdist8_avx512(int d, const double* const* p, const double* q,
                                                              double s[8]) {
    __m512d sum = _mm512_setzero_pd();
    int j = 0;
    for (; j + 4 <= d; j += 4) {
        const __m256d qj = _mm256_loadu_pd(q + j);
        const __m512d qq = _mm512_insertf64x4(_mm512_castpd256_pd512(qj), qj, 1);
        __m512d z[4];  // z[i]: squares of points i and i + 4, coordinates j..j + 3
        for (int i = 0; i < 4; ++i) {
            const __m512d v =
                _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(p[i] + j)), _mm256_loadu_pd(p[i + 4] + j), 1);
            const __m512d u = _mm512_sub_pd(v, qq);
            z[i] = _mm512_mul_pd(u, u);
        }
        const __m512d t0 = _mm512_unpacklo_pd(z[0], z[1]), t1 = _mm512_unpackhi_pd(z[0], z[1]);
        const __m512d t2 = _mm512_unpacklo_pd(z[2], z[3]), t3 = _mm512_unpackhi_pd(z[2], z[3]);
        constexpr int even = 0 | 2 << 2 | 0 << 4 | 2 << 6, odd = 1 | 3 << 2 | 1 << 4 | 3 << 6;
        const __m512d q0 = _mm512_shuffle_f64x2(t0, t2, even), q1 = _mm512_shuffle_f64x2(t1, t3, even);
        const __m512d q2 = _mm512_shuffle_f64x2(t0, t2, odd), q3 = _mm512_shuffle_f64x2(t1, t3, odd);
        sum = _mm512_add_pd(sum, _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(q0, q1), q2), q3));
    }
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, sum);
    constexpr int point[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (int l = 0; l < 8; ++l) s[point[l]] = lanes[l];
    for (; j < d; ++j)
        for (int i = 0; i < 8; ++i) s[i] += gw::square(p[i][j] - q[j]);
}
#pragma GCC diagnostic pop

// Three coordinates, eight points at a time, for processors with AVX-512:
// the 24 doubles of eight consecutive points are regrouped so that one
// register holds one coordinate of all eight, and the arithmetic then runs
// lane by lane exactly as the one-point forms run it: the same bits.
namespace d3_detail {

// Coordinates 0, 1, 2 of the points at y, y + 3, ..., y + 21 into c[0..2].
__attribute__((target("avx512f"))) inline void split(const double* y, __m512d c[3]) {
    const __m512d a = _mm512_loadu_pd(y), b = _mm512_loadu_pd(y + 8), t = _mm512_loadu_pd(y + 16);
    // Lanes 0 to 5 (0 to 4) come from the first 16 doubles, the rest from the last 8.
    c[0] = _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(a, _mm512_setr_epi64(0, 3, 6, 9, 12, 15, 0, 0), b),
                                      0xC0, _mm512_setr_epi64(0, 0, 0, 0, 0, 0, 2, 5), t);
    c[1] = _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(a, _mm512_setr_epi64(1, 4, 7, 10, 13, 0, 0, 0), b),
                                      0xE0, _mm512_setr_epi64(0, 0, 0, 0, 0, 0, 3, 6), t);
    c[2] = _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(a, _mm512_setr_epi64(2, 5, 8, 11, 14, 0, 0, 0), b),
                                      0xE0, _mm512_setr_epi64(0, 0, 0, 0, 0, 1, 4, 7), t);
}

}  // namespace d3_detail

// gw::sqdist(3, y + 3i, q) for the eight points i = 0..7 at y, lane i: a
// running sum from 0, the three squares added in order.
__attribute__((target("avx512f"))) inline __m512d sqdist8_d3(const double* y, const double* q) {
    __m512d c[3];
    d3_detail::split(y, c);
    __m512d s = _mm512_setzero_pd();
    for (int r = 0; r < 3; ++r) {
        const __m512d u = _mm512_sub_pd(c[r], _mm512_set1_pd(q[r]));
        s = _mm512_add_pd(s, _mm512_mul_pd(u, u));
    }
    return s;
}

// gw::dotp(3, y + 3i, v) for the eight points at y, lane i: a running sum
// from 0, the three products added in order.
__attribute__((target("avx512f"))) inline __m512d dotp8_d3(const double* y, const double* v) {
    __m512d c[3];
    d3_detail::split(y, c);
    __m512d s = _mm512_setzero_pd();
    for (int r = 0; r < 3; ++r) s = _mm512_add_pd(s, _mm512_mul_pd(c[r], _mm512_set1_pd(v[r])));
    return s;
}

}  // namespace balltree
#endif
