// Sums of positive excesses over thresholds picked from a matrix. x is q x n
// (thresholds), idx holds m host row numbers of x, v holds the values in
// columns of d rows. For every column i of x:
//     s[i] = sum over j = 0 .. m-1, then over rows r = 0 .. d-1, of the
//            excess of v(r, c) over h = x(idx[j], i), where v(r, c) > h,
// with value column c = j (overshoot: v is d x m) or c = i (overshootalt:
// v is d x n). Each s[i] is one chain of additions in exactly that order,
// every excess folded in as s = (s - h) + v (`fold`); a value at or below
// its threshold, a NaN value and a NaN threshold add nothing.
//
// Columns of x are independent, so several run at once in vector lanes, each
// lane adding exactly as the one-column loop adds: the results do not depend
// on how many columns share a pass.
#pragma once

#include "arith.h"
#include "index.h"
#include "interrupt.h"
#include "status.h"

namespace kernels {

// The one update: the excess of value over h, folded into the sum s.
inline double fold(double s, double h, double value) { return value > h ? (s - h) + value : s; }

// Status::bad_index unless every one of the m host numbers names a row of
// the q (none does when q is 0).
inline gw::Status rows_named(const double* idx, int m, int q) {
    return gw::first_unnamed(idx, m, q) == m ? gw::Status::ok : gw::Status::bad_index;
}

// s[i] for every column i of x, value column j paired with position j.
// Refuses (bad_index, s untouched) a row number that names no row of x.
// Both look at `interrupt` between columns (or blocks of columns), every
// millisecond or so of work, and return interrupted once it is raised.
gw::Status overshoot(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s,
                     gw::Interrupt& interrupt = gw::no_interrupt());

// s[i] for every column i of x, value column i paired with every position.
gw::Status overshootalt(const double* x, int q, int n, const double* v, int d, const double* idx, int m, double* s,
                        gw::Interrupt& interrupt = gw::no_interrupt());

}  // namespace kernels
