// The vector passes of the excess sums (overshoot.h): G registers of W
// lanes each take W * G columns of x at once, lane l of register g for
// column i0 + g * W + l. Written once over the compiler's vector types and
// built twice: two lanes per register for any SSE2 machine, four where the
// processor has AVX2 (chosen when the call runs). Either gives every bit
// of the one-column chain, which tests/test_overshoot.cpp checks for each.
#pragma once

#include <cstring>

#include "cpu.h"
#include "overshoot.h"

#if defined(__GNUC__)
#define OVERSHOOT_LANES 1
#endif

#ifdef OVERSHOOT_LANES

namespace kernels {

// Vector types of W doubles and of W 64-bit masks.
template <int W>
struct Lanes;
template <>
struct Lanes<2> {
    typedef double V __attribute__((vector_size(16)));
    typedef long long M __attribute__((vector_size(16)));
};
template <>
struct Lanes<4> {
    typedef double V __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
};

// Columns of x that one block takes, in either build.
constexpr int lane_columns = 16;

// One block of lane_columns columns from i0 on. overshoot measures value
// column j, the same for every lane, against the lanes' thresholds;
// overshootalt measures each lane's own column, which the caller has laid
// out in tv, row by row: tv[r * lane_columns + c] = v(r, i0 + c).
//
// Where v > h a lane computes (s - h) + v; where not, (s - 0) + 0, which is
// s itself: s is never -0 (it starts at +0, and a sum rounds to -0 only
// from two -0 terms), so adding +0 keeps its bits, Inf and NaN included.
// The mask goes into the inputs rather than onto the result, so each lane's
// chain is just the subtraction and the addition of `fold`.
template <int W, bool own_column>
inline __attribute__((always_inline)) void excess_lanes(const double* x, int q, const double* v, int d,
                                                        const double* tv, const double* idx, int m, int i0, double* s) {
    constexpr int G = lane_columns / W;
    using V = typename Lanes<W>::V;
    using M = typename Lanes<W>::M;
    V acc[G], h[G];
    for (int g = 0; g < G; ++g) acc[g] = h[g] = V{};
    for (int j = 0; j < m; ++j) {
        int t = 0;
        gw::to_index(idx[j], q, t);  // checked before: it names a row
        for (int g = 0; g < G; ++g)
            for (int l = 0; l < W; ++l) h[g][l] = gw::col(x, q, i0 + g * W + l)[t];
        const double* c = own_column ? nullptr : gw::col(v, d, j);
        for (int r = 0; r < d; ++r) {
            V value = V{};
            for (int g = 0; g < G; ++g) {
                if (own_column)
                    std::memcpy(&value, tv + static_cast<std::ptrdiff_t>(r) * lane_columns + g * W, sizeof value);
                else if (g == 0)
                    for (int l = 0; l < W; ++l) value[l] = c[r];
                M above = value > h[g];
                acc[g] = (acc[g] - V(M(h[g]) & above)) + V(M(value) & above);
            }
        }
    }
    for (int g = 0; g < G; ++g)
        for (int l = 0; l < W; ++l) s[i0 + g * W + l] = acc[g][l];
}

// tv[r * lane_columns + c] = v(r, i0 + c) for the block's columns.
inline void lay_out_by_row(const double* v, int d, int i0, double* tv) {
    for (int c = 0; c < lane_columns; ++c) {
        const double* column = gw::col(v, d, i0 + c);
        for (int r = 0; r < d; ++r) tv[static_cast<std::ptrdiff_t>(r) * lane_columns + c] = column[r];
    }
}

// The two builds. For overshoot, v is the d x m value matrix and tv unused;
// for overshootalt, v is unused and tv the block's columns laid out by row.
template <bool own_column>
void excess_sse2(const double* x, int q, const double* v, int d, const double* tv, const double* idx, int m, int i0,
                 double* s) {
    excess_lanes<2, own_column>(x, q, v, d, tv, idx, m, i0, s);
}

#ifdef GW_X86_DISPATCH
template <bool own_column>
__attribute__((target("avx2"))) void excess_avx2(const double* x, int q, const double* v, int d, const double* tv,
                                                 const double* idx, int m, int i0, double* s) {
    excess_lanes<4, own_column>(x, q, v, d, tv, idx, m, i0, s);
}

#endif

}  // namespace kernels

#endif
