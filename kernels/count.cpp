#include "count.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "arith.h"

namespace kernels {

namespace {

#if defined(__SSE2__) || defined(_M_X64)
// For a mask of four columns, the offsets of those that start a run, in
// order, then any offsets; and how many start one.
struct StartTable {
    double at[16][4];
    int count[16];
};
constexpr StartTable start_table() {
    StartTable t{};
    for (int m = 0; m < 16; ++m) {
        int c = 0;
        for (int b = 0; b < 4; ++b)
            if (m >> b & 1) t.at[m][c++] = b;
        t.count[m] = c;
        for (int b = c; b < 4; ++b) t.at[m][b] = 0;
    }
    return t;
}
constexpr StartTable table = start_table();
constexpr const double (&starts)[16][4] = table.at;
constexpr const int (&starts_in)[16] = table.count;
#endif

// One row, in two passes. The first writes every column number to the next
// free slot of k whether or not a run starts there, and keeps the slot only
// when one does, so that the loop has no branch on the data: k then holds
// the first column of every run. The second, over the runs only, turns them
// into the runs' values and lengths. The slot past the last run may hold a
// column number that started none: it is put back to zero.
int count_row(const double* x, int n, double* u, double* k) {
    int runs = 1;
    k[0] = 0.0;
    int i = 1;
#if defined(__SSE2__) || defined(_M_X64)
    // Four columns at a time: which of them start a run (a 4-bit mask), and
    // their numbers written as four slots from the next free one, the ones
    // that start a run first (a table per mask); the slots are kept as many
    // as there are starts. Slots at and after runs are at most i + 3 < n,
    // since at most one run has started per column before i.
    for (; i + 4 <= n; i += 4) {
        __m128d b0 = _mm_cmpneq_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(x + i - 1));  // NaN: not equal
        __m128d b1 = _mm_cmpneq_pd(_mm_loadu_pd(x + i + 2), _mm_loadu_pd(x + i + 1));
        int m = _mm_movemask_pd(b0) | _mm_movemask_pd(b1) << 2;
        __m128d base = _mm_set1_pd(i);
        _mm_storeu_pd(k + runs, _mm_add_pd(base, _mm_loadu_pd(starts[m])));
        _mm_storeu_pd(k + runs + 2, _mm_add_pd(base, _mm_loadu_pd(starts[m] + 2)));
        runs += starts_in[m];
    }
#endif
    for (; i < n; ++i) {
        k[runs] = i;
        runs += !(x[i] == x[i - 1]);
    }
    for (int r = 0; r < runs; ++r) {
        int start = static_cast<int>(k[r]), next = r + 1 < runs ? static_cast<int>(k[r + 1]) : n;
        u[r] = x[start];
        k[r] = next - start;
    }
    std::fill(k + runs, k + std::min(n, runs + 4), 0.0);
    return runs;
}

}  // namespace

int count(const double* x, int q, int n, double* u, double* k) {
    if (n <= 0) return 0;
    if (q == 1) return count_row(x, n, u, k);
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
