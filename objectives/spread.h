// Sums over a list of point pairs of the outer product of each pair's
// difference vector with itself: the second-moment matrices of pair
// differences that a metric learner's gradient is made of.
//
// X is d x n, column-major, one point per column. Pair i joins the columns
// named by the host numbers a[i] and b[i] (1-based, truncated toward zero,
// through gw::to_index); v_i = x_{a_i} - x_{b_i}. S is d x d, column-major.
//
// Rounding order, the same on every path: each element S[r,k] with r <= k
// is summed over the pairs in storage order, S[r,k] = v_k * v_r + S[r,k]
// (weighted: S[r,k] = (v_k * v_r) * w_i + S[r,k]), the product rounded before
// the add; the lower triangle is copied from the upper one once, after the
// last pair. The diagonal sum adds (x_{a_i}[j] - x_{b_i}[j])^2 to S[j,j].
#pragma once

#include "cpu.h"
#include "interrupt.h"
#include "status.h"

namespace objectives {

// S = sum_i v_i v_i^T (w == nullptr) or sum_i w[i] v_i v_i^T, over the m
// pairs (a[i], b[i]). S (d x d) is cleared first. bad_index when a host
// number names no column of the n (S is then partly summed); no_memory when
// the block of difference vectors cannot be had; interrupted once
// `interrupt` is raised (both sums look at it every millisecond or so of
// work; S is then partly summed).
gw::Status spreadsum(const double* x, int d, int n, const double* a, const double* b, const double* w, int m, double* s,
                     gw::Simd simd = gw::widest_simd(), gw::Interrupt& interrupt = gw::no_interrupt());

// The diagonal of the same sum, on the diagonal of S (d x d), which must be
// zero-filled on entry: the sums start from its values and every other
// element is left zero. bad_index as above.
gw::Status spreaddiag(const double* x, int d, int n, const double* a, const double* b, int m, double* s,
                      gw::Interrupt& interrupt = gw::no_interrupt());

}  // namespace objectives
