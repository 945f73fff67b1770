// What the list kernels' wider paths share: the instruction-set choice of
// cpu.h and the table that moves the lanes a mask names to the front.
#pragma once

#include "cpu.h"

#if defined(GW_X86_DISPATCH)
#include <immintrin.h>
#endif

namespace kernels {

using gw::Simd;

#if defined(GW_X86_DISPATCH)
// For a mask of four lanes, the masked lanes moved to the front, in order:
// their numbers (then zeros), and the 32-bit lane pairs that move a vector's
// doubles there (then any lanes).
struct FrontTable {
    double lane[16][4];
    int pair[16][8];
};
constexpr FrontTable front_table() {
    FrontTable t{};
    for (int m = 0; m < 16; ++m)
        for (int b = 0, c = 0; b < 4; ++b)
            if (m >> b & 1) {
                t.lane[m][c] = b;
                t.pair[m][2 * c] = 2 * b;
                t.pair[m][2 * c + 1] = 2 * b + 1;
                ++c;
            }
    return t;
}
inline constexpr FrontTable to_front = front_table();

// The lanes of v that mask m names, moved to the front in order.
__attribute__((target("avx2"), always_inline)) inline __m256d front(__m256d v, int m) {
    __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to_front.pair[m]));
    return _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(v), pairs));
}
#endif

}  // namespace kernels
