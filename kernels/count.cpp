#include "count.h"

#include <algorithm>

#include "arith.h"

namespace kernels {

namespace {

// A row (q = 1) in two passes. The first writes, for every column, its number
// to the next free slot of k and its value to the same slot of u, whether or
// not a run starts there, and keeps the slot only when one does, so that the
// loop has no branch on the data and reads x once: k then holds the first
// column of every run and u its value. The second turns the first columns
// into lengths. Slots after the last run that a kept-or-not write reached
// are put back to zero.
//
// The writes stay inside the outputs: before column i at most i runs have
// started, so a write of w slots at column i ends at slot i + w - 1, which is
// a column of the row.
int starts_plain(const double* x, int i, int n, double* u, double* k, int runs) {
    for (; i < n; ++i) {
        k[runs] = i;
        u[runs] = x[i];
        runs += !(x[i] == x[i - 1]);
    }
    return runs;
}

#if defined(GW_X86_DISPATCH)
// Four columns v, their left neighbours and their numbers: which of them
// start a run (a mask from comparing them with their neighbours at once),
// their numbers and values moved to the front by the mask and written as four
// slots from the next free one, of which as many are kept as there are starts.
__attribute__((target("avx2,popcnt"), always_inline)) inline int four_columns(__m256d v, __m256d left, __m256d column,
                                                                              double* u, double* k, int runs) {
    int m = _mm256_movemask_pd(_mm256_cmp_pd(v, left, _CMP_NEQ_UQ));  // NaN: not equal
    _mm256_storeu_pd(u + runs, front(v, m));
    _mm256_storeu_pd(k + runs, _mm256_add_pd(column, _mm256_loadu_pd(to_front.lane[m])));
    return runs + _mm_popcnt_u32(m);
}

__attribute__((target("avx2,popcnt"))) int starts_avx2(const double* x, int i, int n, double* u, double* k, int runs) {
    __m256d column = _mm256_set1_pd(i);
    const __m256d four = _mm256_set1_pd(4.0), eight = _mm256_set1_pd(8.0);
    for (; i + 8 <= n; i += 8) {
        runs = four_columns(_mm256_loadu_pd(x + i), _mm256_loadu_pd(x + i - 1), column, u, k, runs);
        runs = four_columns(_mm256_loadu_pd(x + i + 4), _mm256_loadu_pd(x + i + 3), _mm256_add_pd(column, four), u, k,
                            runs);
        column = _mm256_add_pd(column, eight);
    }
    for (; i + 4 <= n; i += 4) {
        runs = four_columns(_mm256_loadu_pd(x + i), _mm256_loadu_pd(x + i - 1), column, u, k, runs);
        column = _mm256_add_pd(column, four);
    }
    return starts_plain(x, i, n, u, k, runs);
}
#endif

int count_row(const double* x, int n, double* u, double* k, Simd simd) {
    u[0] = x[0];
    k[0] = 0.0;
    int runs = 1;
#if defined(GW_X86_DISPATCH)
    if (simd >= Simd::avx2 && gw::simd_available(Simd::avx2))
        runs = starts_avx2(x, 1, n, u, k, runs);
    else
#endif
        runs = starts_plain(x, 1, n, u, k, runs);
    (void)simd;
    for (int r = 0; r + 1 < runs; ++r) k[r] = k[r + 1] - k[r];
    k[runs - 1] = n - k[runs - 1];
    int dirty = std::min(n, runs + 4);
    std::fill(u + runs, u + dirty, 0.0);
    std::fill(k + runs, k + dirty, 0.0);
    return runs;
}

}  // namespace

int count(const double* x, int q, int n, double* u, double* k, Simd simd) {
    if (n <= 0) return 0;
    if (q == 1) return count_row(x, n, u, k, simd);
    if (q == 0) {
        k[0] = n;
        return 1;
    }
    int runs = 0;
    for (int i = 0; i < n; ++i) {
        const double* c = gw::col(x, q, i);
        if (i == 0 || !(c[0] == gw::col(x, q, i - 1)[0])) {
            std::copy(c, c + q, gw::col(u, q, runs));
            k[runs++] = 0.0;
        }
        k[runs - 1] += 1.0;
    }
    return runs;
}

}  // namespace kernels
