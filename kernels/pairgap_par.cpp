// The threaded twin of pairgap, in a file of its own so that only the
// threaded plug-in is compiled with and linked to OpenMP.
#include "pairgap.h"
#include "threads.h"

namespace kernels {

gw::Status pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                      double* out) {
    bool bad = false;
    [[maybe_unused]] const int team = gw::team_size(m);  // read by the pragma alone
#ifdef _OPENMP
#pragma omp parallel for schedule(static) num_threads(team) reduction(|| : bad)
#endif
    for (int j = 0; j < m; ++j)
        if (!pair_distance(x, d, n, norms, a[j], b[j], out[j])) bad = true;
    return bad ? gw::Status::bad_index : gw::Status::ok;
}

}  // namespace kernels
