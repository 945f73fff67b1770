// The large-margin objective of metric learning and its gradient.
//
// X is d x n, column-major, one point per column. Column p of the kt x n
// target matrix lists the kt target neighbours of point p, column p of the
// ki x n impostor matrix its ki impostor candidates, both as 1-based point
// numbers stored as signed 16-bit integers. The loss of point p is
//
//   loss_p = 1/2 (sum_k D(p,t_k) + sum_m sum_k max(0, 1 + D(p,t_k) - D(p,l_m)))
//
// with D the squared Euclidean distance; a hinge counts only when
// 1 + D(p,t_k) is strictly greater than D(p,l_m). The gradient is the
// derivative of the sum of the losses with respect to X, accumulated into a
// zero-filled d x n matrix point by point in ascending order.
#pragma once

#include "interrupt.h"
#include "status.h"

#include <cstddef>
#include <cstdint>

namespace objectives {

// True when each of the `count` values names a point 1..n.
bool indices_in_range(const int16_t* v, std::ptrdiff_t count, int n);

// The first of the `count` values that names no point 1..n; count if none.
std::ptrdiff_t first_outside(const int16_t* v, std::ptrdiff_t count, int n);

// loss[p] = the loss of point p for every p = 0..n-1 in ascending order;
// the gradient (d x n, zero-filled by the caller) receives every term.
// Every index value must lie in 1..n (see indices_in_range). Scratch of kt
// + ki doubles, taken only when there is a point; no_memory, with nothing
// written, when it cannot be had, else ok.
// Looks at `interrupt` between points, every millisecond or so of work,
// and returns interrupted, the loss and gradient incomplete, once it is
// raised.
gw::Status marginloss(const double* x, int d, int n, const int16_t* targets, int kt, const int16_t* impostors, int ki,
                      double* loss, double* gradient, gw::Interrupt& interrupt = gw::no_interrupt());

}  // namespace objectives
