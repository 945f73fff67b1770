// Squared distances of chosen column pairs of a d x n column-major matrix,
// through the squared norms: |x - y|^2 = (|x|^2 + |y|^2) - 2 x.y, with the
// final combination written ((|x|^2 + |y|^2) - x.y) - x.y. A norm and the
// inner product of a column with itself are the same `dotp`, so a pair of
// equal columns gives exactly 0. No clamping at zero: nearly equal columns
// may give a tiny negative value by cancellation.
#pragma once

#include "arith.h"
#include "index.h"
#include "interrupt.h"
#include "status.h"

#include <algorithm>
#include <cstddef>

namespace kernels {

// norms[t] = squared norm of column t, for every t in 0..n-1.
void column_norms(const double* x, int d, int n, double* norms);

// One pair: host numbers a and b name the columns. False, and `out` left
// alone, when either names no column of the n.
inline bool pair_distance(const double* x, int d, int n, const double* norms, double a, double b,
                          double& out) {
    int i, k;
    if (!gw::to_index(a, n, i) || !gw::to_index(b, n, k)) return false;
    double s = gw::dotp(d, gw::col(x, d, i), gw::col(x, d, k));
    out = ((norms[i] + norms[k]) - s) - s;
    return true;
}

// Pairs ahead whose columns are asked for while a pair is computed, and the
// most cache lines asked for of a column (longer columns stream in on their
// own once their reading starts).
constexpr int pairs_ahead = 8, lines_ahead = 16;

// Asks for the first lines of column c, when c names one of the n.
inline void prefetch_column(const double* x, int d, int n, double c) {
    int i;
    if (!gw::to_index(c, n, i)) return;
    const char* p = reinterpret_cast<const char*>(gw::col(x, d, i));
    const std::ptrdiff_t bytes = std::ptrdiff_t(d) * std::ptrdiff_t(sizeof(double));
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(bytes, lines_ahead * 64);
    for (std::ptrdiff_t o = 0; o < last; o += 64) gw::prefetch(p + o);
    if (last > 0) gw::prefetch(p + last - 1);  // the line of the last byte, when the column starts mid-line
}

// out[j] for the pairs j0 <= j < j1 of the m (a[j], b[j]), in order, the
// columns of pair j + pairs_ahead asked for while pair j is computed: the
// pairs name columns at random, and their reads then overlap instead of
// waiting one after another. The values are those of pair_distance. Returns
// bad_index when a pair names a column outside the n, with `out` partly
// written; ok otherwise. Both the serial and the threaded loop run this.
inline gw::Status pair_range(const double* x, int d, int n, const double* norms, const double* a, const double* b,
                             int j0, int j1, double* out) {
    for (int j = j0; j < j1; ++j) {
        if (j + pairs_ahead < j1) {
            prefetch_column(x, d, n, a[j + pairs_ahead]);
            prefetch_column(x, d, n, b[j + pairs_ahead]);
        }
        if (!pair_distance(x, d, n, norms, a[j], b[j], out[j])) return gw::Status::bad_index;
    }
    return gw::Status::ok;
}

// Each pair costs its d products and, its columns lying anywhere in x,
// about as much again in waiting for memory: the work a look counts.
inline long long pair_cost(int d) { return (long long)d + 16; }

// out[j] for the m pairs (a[j], b[j]). Returns bad_index when a pair names
// a column outside the n, with `out` partly written; interrupted once
// `interrupt` is raised (looked at every millisecond or so of work); ok
// otherwise.
gw::Status pairgap(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                   double* out, gw::Interrupt& interrupt = gw::no_interrupt());

// The same with the pairs shared among a team of gw::team_size(m) threads
// (gateway/team.h; never more than the pairs), one contiguous block each;
// every entry is computed exactly as pairgap computes it.
gw::Status pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                      double* out, gw::Interrupt& interrupt = gw::no_interrupt());

}  // namespace kernels
