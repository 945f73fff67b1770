#include "count.h"

#include <algorithm>

#include "arith.h"

namespace kernels {

namespace {

// One row: each value is written to the next free slot of u whether or not
// it starts a run, and the slot is kept only when it does, so the loop has
// no branch on the data; the run's length so far is written in place of the
// last. The slot past the last run may hold a value that started none: it is
// put back to zero.
int count_row(const double* x, int n, double* u, double* k) {
    int runs = 0;
    long long length = 0;
    double before = 0.0;
    for (int i = 0; i < n; ++i) {
        double v = x[i];
        int fresh = i == 0 || !(v == before);
        before = v;
        u[runs] = v;
        runs += fresh;
        length = (length & (static_cast<long long>(fresh) - 1)) + 1;  // 1 on a fresh run, else one more
        k[runs - 1] = static_cast<double>(length);
    }
    if (runs < n) u[runs] = 0.0;
    return runs;
}

}  // namespace

int count(const double* x, int q, int n, double* u, double* k) {
    if (n <= 0) return 0;
    if (q == 1) return count_row(x, n, u, k);
    if (q == 0) {
        k[0] = n;
        return 1;
    }
    int runs = 0;
    for (int i = 0; i < n; ++i) {
        const double* c = gw::col(x, q, i);
        if (i == 0 || !(c[0] == gw::col(x, q, i - 1)[0])) {
            std::copy(c, c + q, gw::col(u, q, runs));
            k[runs++] = 0.0;
        }
        k[runs - 1] += 1.0;
    }
    return runs;
}

}  // namespace kernels
