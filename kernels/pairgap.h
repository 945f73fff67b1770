// Squared distances of chosen column pairs of a d x n column-major matrix,
// through the squared norms: |x - y|^2 = (|x|^2 + |y|^2) - 2 x.y, with the
// final combination written ((|x|^2 + |y|^2) - x.y) - x.y. A norm and the
// inner product of a column with itself are the same `dotp`, so a pair of
// equal columns gives exactly 0. No clamping at zero: nearly equal columns
// may give a tiny negative value by cancellation.
#pragma once

#include "arith.h"
#include "index.h"
#include "status.h"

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

// out[j] for the m pairs (a[j], b[j]). Returns bad_index when a pair names
// a column outside the n, with `out` partly written; ok otherwise.
gw::Status pairgap(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                   double* out);

// The same with the pairs shared among a team of gw::team_size(m) threads
// (gateway/team.h; never more than the pairs), one contiguous block each;
// every entry is computed exactly as pairgap computes it.
gw::Status pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                      double* out);

}  // namespace kernels
