// The threaded twin of lowestset, in a file of its own so that only the
// threaded plug-in is compiled with the team of gateway/team.h.
#include "lowestset.h"
#include "team.h"

namespace kernels {

void lowestsetpar(const double* x, int r, int n, int k, double fill, double* v, double* rows) {
    if (k <= 0) return;
    const gw::Team team(n, gw::ops(double(n) * (double(r) + k)));
    gw::share_blocks(team, n, [&](int t0, int t1, int) { lowest_columns(x, r, k, fill, v, rows, t0, t1); });
}

}  // namespace kernels
