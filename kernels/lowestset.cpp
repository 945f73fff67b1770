/*
 * Serial pass over all n columns; k <= 0 writes nothing.
 */
#include "lowestset.h"

namespace kernels {

void lowestset(const double* x, int r, int n, int k, double fill, double* v, double* rows) {
    lowest_columns(x, r, k, fill, v, rows, 0, n);
}

}  // namespace kernels
