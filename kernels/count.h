// Runs of adjacent columns of a q x n column-major matrix whose first entries
// compare equal (IEEE equality: -0 equals 0, NaN equals nothing, so a column
// that starts with NaN is a run of its own). Run k keeps a copy of its first
// column, all q rows, in column k of u (q x n slots), and its length, a whole
// double, in k[k] (n slots). The entries below the first row decide nothing.
//
// A column is compared with its left neighbour rather than with the stored
// first column of its run: every column of a run has a first entry equal to
// the stored one, and equality of numbers is transitive, so the runs are the
// same. The comparisons are then independent of one another.
//
// With no rows (q = 0) every column is empty and equal to the one before it:
// n >= 1 columns form one run of n.
#pragma once

#include "simd.h"

namespace kernels {

// The number of runs; u and k are filled for runs 0 .. runs-1 and left as
// they were (zero) after them. Every path gives the same bits.
int count(const double* x, int q, int n, double* u, double* k, Simd simd = gw::widest_simd());

}  // namespace kernels
