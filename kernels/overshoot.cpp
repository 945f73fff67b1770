#include "overshoot.h"

namespace kernels {

namespace {

// Columns i0 .. i0 + L - 1 of x at once, lane l for column i0 + l: the same
// thresholds' row, the same value column (overshoot) or the lane's own
// (overshootalt). The lanes are independent chains; the loops over l have a
// fixed length, so the compiler keeps them in vector registers.
template <int L, bool own_column>
void excess_block(const double* x, int q, const double* v, int d, const double* idx, int m, int i0, double* s) {
    double acc[L], h[L];
    for (int l = 0; l < L; ++l) acc[l] = 0.0;
    for (int j = 0; j < m; ++j) {
        int t = 0;
        gw::to_index(idx[j], q, t);  // checked before: it names a row
        for (int l = 0; l < L; ++l) h[l] = gw::col(x, q, i0 + l)[t];
        if (own_column) {
            const double* c = gw::col(v, d, i0);
            for (int r = 0; r < d; ++r)
                for (int l = 0; l < L; ++l) acc[l] = fold(acc[l], h[l], c[r + static_cast<std::ptrdiff_t>(l) * d]);
        } else {
            const double* c = gw::col(v, d, j);
            for (int r = 0; r < d; ++r) {
                double value = c[r];
                for (int l = 0; l < L; ++l) acc[l] = fold(acc[l], h[l], value);
            }
        }
    }
    for (int l = 0; l < L; ++l) s[i0 + l] = acc[l];
}

constexpr int lanes = 8;

template <bool own_column>
gw::Status excess(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s) {
    gw::Status status = rows_named(idx, m, q);
    if (status != gw::Status::ok) return status;
    int i = 0;
    for (; i + lanes <= n; i += lanes) excess_block<lanes, own_column>(x, q, v, d, idx, m, i, s);
    for (; i < n; ++i) excess_block<1, own_column>(x, q, v, d, idx, m, i, s);
    return gw::Status::ok;
}

}  // namespace

gw::Status overshoot(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s) {
    return excess<false>(x, q, n, v, d, idx, m, s);
}

gw::Status overshootalt(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s) {
    return excess<true>(x, q, n, v, d, idx, m, s);
}

}  // namespace kernels
