#include "overshoot.h"

#include <vector>

#include "overshoot_lanes.h"

namespace kernels {

namespace {

// Columns i0 .. n - 1, one at a time, each folded as `fold` folds: what no
// vector pass takes.
template <bool own_column>
void excess_columns(const double* x, int q, int n, const double* v, int d, const double* idx, int m, int i0,
                    double* s, gw::Watch& watch) {
    for (int i = i0; i < n; ++i) {
        if (watch.done((long long)m * (d + 2))) return;
        double acc = 0.0;
        for (int j = 0; j < m; ++j) {
            int t = 0;
            gw::to_index(idx[j], q, t);  // checked before: it names a row
            double h = gw::col(x, q, i)[t];
            const double* c = gw::col(v, d, own_column ? i : j);
            for (int r = 0; r < d; ++r) acc = fold(acc, h, c[r]);
        }
        s[i] = acc;
    }
}

template <bool own_column>
gw::Status excess(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s,
                  gw::Interrupt& interrupt) {
    gw::Status status = rows_named(idx, m, q);
    if (status != gw::Status::ok) return status;
    gw::Watch watch(interrupt, true);
    int i = 0;
#ifdef OVERSHOOT_LANES
    // overshootalt reads each block's value columns row by row, from a copy;
    // without room for it, every column takes the one-column path.
    std::vector<double> tv;
    if (own_column) {
        try {
            tv.resize(static_cast<size_t>(d) * lane_columns);
        } catch (...) {
            i = n;
        }
    }
    for (; i + lane_columns <= n; i += lane_columns) {
        if (watch.done((long long)lane_columns * m * (d + 2))) return gw::Status::interrupted;
        if (own_column) lay_out_by_row(v, d, i, tv.data());
#ifdef GW_X86_DISPATCH
        if (gw::has_avx2()) {
            excess_avx2<own_column>(x, q, v, d, tv.data(), idx, m, i, s);
            continue;
        }
#endif
        excess_sse2<own_column>(x, q, v, d, tv.data(), idx, m, i, s);
    }
#endif
    excess_columns<own_column>(x, q, n, v, d, idx, m, i, s, watch);
    return interrupt.stopped() ? gw::Status::interrupted : gw::Status::ok;
}

}  // namespace

gw::Status overshoot(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s,
                     gw::Interrupt& interrupt) {
    return excess<false>(x, q, n, v, d, idx, m, s, interrupt);
}

gw::Status overshootalt(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s,
                        gw::Interrupt& interrupt) {
    return excess<true>(x, q, n, v, d, idx, m, s, interrupt);
}

}  // namespace kernels
