// The weighted all-pairs loss and the write of an optimiser's history column.
//
// weightedpairsum: A is d x na and B is d x nb, column-major; W is nb x na
// (W[j,i] weighs column i of A against column j of B) and v holds a weight
// per column of A. The loss is
//   s * sum_i sum_j sum_k ((A[k,i] - B[k,j])^2 * v[i]) * W[j,i]
// accumulated term by term in one running sum, i outermost, then j, then k,
// each term multiplied in exactly the order written.
//
// historystore: column `column` (0-based) of two r-row history matrices takes
// the contents of two vectors, element by element.
#pragma once

#include "interrupt.h"
#include "status.h"

namespace objectives {

// The loss goes to `loss`; the status is ok, or interrupted once
// `interrupt` is raised (looked at every millisecond or so of work; `loss`
// is then not written).
gw::Status weightedpairsum(const double* a, int d, int na, const double* b, int nb, const double* w, const double* v,
                           double scale, double& loss, gw::Interrupt& interrupt = gw::no_interrupt());

// For i = 0..r-1: second_history[column][i] = second[i], then
// first_history[column][i] = first[i]. The arrays may be the same array: each
// element is read just before it is written, so when both histories are one
// array the first vector is what stays.
void historystore(const double* first, const double* second, double* first_history, double* second_history, int r,
                  int column);

}  // namespace objectives
