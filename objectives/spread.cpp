// The outer-difference sums, tiled like a matrix-product micro-kernel.
//
// Pairs are taken in blocks. The difference vectors of a block are formed
// once and laid out in panels of MR rows: panel p holds rows p*MR ..
// p*MR + MR - 1 of every vector of the block, vector after vector, the rows
// past d left zero. S is cut into tiles of MR rows by NR columns; a tile with
// an element on or above the diagonal is held in registers while the block's
// vectors stream past in storage order, each element taking its product and
// then its add, pair after pair. Elements are independent, so the tiles may
// be visited in any order and each element still sees exactly the additions
// of the plain loop; elements below the diagonal or past d are summed in the
// registers too but never stored.
#include "spread.h"

#include "arith.h"
#include "cpu.h"
#include "index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace objectives {

namespace {

constexpr int block_pairs = 256;
constexpr int prefetch_ahead = 4;

#if defined(__GNUC__)
typedef double lanes2 __attribute__((vector_size(16)));
typedef double lanes4 __attribute__((vector_size(32)));
typedef double lanes8 __attribute__((vector_size(64)));
#endif

// Holds one MR x NR tile of S in registers (acc[u][q]: column u, rows
// q*L .. q*L + L - 1) over the p vectors of a block; column u of the tile
// lies at t + u*ld. `rows` points at the tile's row panel, `cols` at its
// first column inside its panel; both step by MR per vector. V is a vector
// of L doubles, or double itself.
template <class V, int RV, int NR, bool weighted>
[[gnu::always_inline]] inline void tile(const double* __restrict rows, const double* __restrict cols,
                                        const double* __restrict w, int p, double* __restrict t, int ld) {
    constexpr int L = sizeof(V) / sizeof(double), MR = RV * L;
    V acc[NR][RV];
    for (int u = 0; u < NR; ++u)
        for (int q = 0; q < RV; ++q) std::memcpy(&acc[u][q], t + u * ld + q * L, sizeof(V));
    for (int i = 0; i < p; ++i) {
        V vr[RV];
        for (int q = 0; q < RV; ++q) std::memcpy(&vr[q], rows + i * MR + q * L, sizeof(V));
        for (int u = 0; u < NR; ++u) {
            const double vk = cols[i * MR + u];
            for (int q = 0; q < RV; ++q) {
                V prod = vk * vr[q];
                if constexpr (weighted) prod = prod * w[i];
                acc[u][q] = prod + acc[u][q];
            }
        }
    }
    for (int u = 0; u < NR; ++u)
        for (int q = 0; q < RV; ++q) std::memcpy(t + u * ld + q * L, &acc[u][q], sizeof(V));
}

template <class V, int RV, int NR, bool weighted>
[[gnu::always_inline]] inline gw::Status tiled(const double* x, int d, int n, const double* a, const double* b,
                                               const double* w, int m, double* s, gw::Watch& watch) {
    constexpr int L = sizeof(V) / sizeof(double), MR = RV * L;
    static_assert(MR % NR == 0, "a column block lies inside one panel");
    const int panels = (d + MR - 1) / MR;
    const std::ptrdiff_t panel = std::ptrdiff_t(block_pairs) * MR;
    std::vector<double> diff;
    try {
        diff.assign(size_t(panels) * size_t(panel), 0.0);
    } catch (const std::bad_alloc&) {
        return gw::Status::no_memory;
    }
    double t[NR * MR];
    for (int first = 0; first < m; first += block_pairs) {
        const int p = std::min(block_pairs, m - first);
        for (int i = 0; i < p; ++i) {
            // The columns of a pair a few pairs ahead are asked for now, so
            // that they arrive while this pair is formed (short columns come
            // fast enough without: the requests only cost there).
            if (d >= 16 && i + prefetch_ahead < m - first) {
                int fa, fb;
                if (gw::to_index(a[first + i + prefetch_ahead], n, fa) &&
                    gw::to_index(b[first + i + prefetch_ahead], n, fb))
                    for (int j = 0; j < d; j += 8) {
                        __builtin_prefetch(gw::col(x, d, fa) + j);
                        __builtin_prefetch(gw::col(x, d, fb) + j);
                    }
            }
            int ia, ib;
            if (!gw::to_index(a[first + i], n, ia) || !gw::to_index(b[first + i], n, ib)) return gw::Status::bad_index;
            const double* xa = gw::col(x, d, ia);
            const double* xb = gw::col(x, d, ib);
            for (int r0 = 0, pr = 0; r0 < d; r0 += MR, ++pr) {
                double* v = diff.data() + pr * panel + i * MR;
                const int rn = std::min(MR, d - r0);
                for (int j = 0; j < rn; ++j) v[j] = xa[r0 + j] - xb[r0 + j];
            }
        }
        for (int k0 = 0; k0 < d; k0 += NR) {
            const double* cols = diff.data() + (k0 / MR) * panel + k0 % MR;
            const int kn = std::min(NR, d - k0);
            // A strip of columns of S over the block: a look at the interrupt.
            if (watch.done((long long)p * kn * (k0 + kn))) return gw::Status::interrupted;
            for (int r0 = 0; r0 <= k0 + kn - 1; r0 += MR) {
                // Elements stored: r <= k, both below d.
                const int rn = std::min(MR, d - r0);
                const double* rows = diff.data() + (r0 / MR) * panel;
                const double* wb = weighted ? w + first : nullptr;
                if (rn == MR && kn == NR && r0 + MR - 1 <= k0) {
                    // Every element of the tile is stored: S's columns serve as the tile.
                    tile<V, RV, NR, weighted>(rows, cols, wb, p, gw::col(s, d, k0) + r0, d);
                    continue;
                }
                for (int u = 0; u < NR; ++u)
                    for (int j = 0; j < MR; ++j)
                        t[u * MR + j] = (u < kn && j < rn && r0 + j <= k0 + u) ? gw::col(s, d, k0 + u)[r0 + j] : 0.0;
                tile<V, RV, NR, weighted>(rows, cols, wb, p, t, MR);
                for (int u = 0; u < kn; ++u)
                    for (int j = 0; j < rn && r0 + j <= k0 + u; ++j) gw::col(s, d, k0 + u)[r0 + j] = t[u * MR + j];
            }
        }
    }
    return gw::Status::ok;
}

template <class V, int RV, int NR>
[[gnu::always_inline]] inline gw::Status dispatch(const double* x, int d, int n, const double* a, const double* b,
                                                  const double* w, int m, double* s, gw::Watch& watch) {
    return w ? tiled<V, RV, NR, true>(x, d, n, a, b, w, m, s, watch)
             : tiled<V, RV, NR, false>(x, d, n, a, b, w, m, s, watch);
}

// Tile shapes: as many accumulators as the registers hold beside the row
// vectors, the broadcast column value and the weight.
gw::Status sum_plain(const double* x, int d, int n, const double* a, const double* b, const double* w, int m,
                     double* s, gw::Watch& watch) {
    return dispatch<double, 4, 2>(x, d, n, a, b, w, m, s, watch);
}

#if defined(__GNUC__)
gw::Status sum_sse2(const double* x, int d, int n, const double* a, const double* b, const double* w, int m,
                    double* s, gw::Watch& watch) {
    return dispatch<lanes2, 2, 4>(x, d, n, a, b, w, m, s, watch);
}
#endif

#if defined(GW_X86_DISPATCH)
__attribute__((target("avx2"))) gw::Status sum_avx2(const double* x, int d, int n, const double* a, const double* b,
                                                    const double* w, int m, double* s, gw::Watch& watch) {
    return dispatch<lanes4, 2, 4>(x, d, n, a, b, w, m, s, watch);
}

__attribute__((target("avx512f"))) gw::Status sum_avx512(const double* x, int d, int n, const double* a,
                                                         const double* b, const double* w, int m, double* s,
                                                         gw::Watch& watch) {
    return dispatch<lanes8, 2, 8>(x, d, n, a, b, w, m, s, watch);
}
#endif

}  // namespace

gw::Status spreadsum(const double* x, int d, int n, const double* a, const double* b, const double* w, int m, double* s,
                     gw::Simd simd, gw::Interrupt& interrupt) {
    std::fill(s, s + std::ptrdiff_t(d) * d, 0.0);
    if (m < 1) return gw::Status::ok;  // the zero matrix; no lower triangle to copy
    auto sum = sum_plain;
    switch (gw::simd_available(simd) ? simd : gw::Simd::plain) {
#if defined(GW_X86_DISPATCH)
        case gw::Simd::avx512: sum = sum_avx512; break;
        case gw::Simd::avx2: sum = sum_avx2; break;
#endif
#if defined(__GNUC__)
        case gw::Simd::sse2: sum = sum_sse2; break;
#endif
        default: break;
    }
    gw::Watch watch(interrupt, true);
    gw::Status status = sum(x, d, n, a, b, w, m, s, watch);
    if (status != gw::Status::ok) return status;
    for (int k = 0; k + 1 < d; ++k)
        for (int r = k + 1; r < d; ++r) gw::col(s, d, k)[r] = gw::col(s, d, r)[k];
    return status;
}

// The running diagonal lives in column 0 of S, contiguous, so that the loop
// over coordinates vectorises: S[j,0] starts from the zero fill as S[j,j]
// would, takes the same additions, and moves to S[j,j] after the last pair.
// Wider vectors for the same element-wise operations give the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
gw::Status
spreaddiag(const double* x, int d, int n, const double* a, const double* b, int m, double* s,
           gw::Interrupt& interrupt) {
    double* __restrict diag = s;
    gw::Watch watch(interrupt, true);
    for (int i = 0; i < m; ++i) {
        if (watch.done(d + 8)) return gw::Status::interrupted;
        int ia, ib;
        if (!gw::to_index(a[i], n, ia) || !gw::to_index(b[i], n, ib)) return gw::Status::bad_index;
        const double* __restrict xa = gw::col(x, d, ia);
        const double* __restrict xb = gw::col(x, d, ib);
        for (int j = 0; j < d; ++j) diag[j] = gw::square(xa[j] - xb[j]) + diag[j];
    }
    for (int j = 1; j < d; ++j) {
        gw::col(s, d, j)[j] = diag[j];
        diag[j] = 0.0;
    }
    return gw::Status::ok;
}

}  // namespace objectives
