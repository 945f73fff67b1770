// The threaded twin of pairgap, in a file of its own so that only the
// threaded plug-in is compiled with the team of gateway/team.h.
#include "pairgap.h"
#include "team.h"

#include <new>
#include <vector>

namespace kernels {

gw::Status pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                      double* out) {
    const gw::Team team(m);
    // One flag per thread, set where a pair names no column; where even
    // these cannot be had, the calling thread runs the loop.
    std::vector<char> bad;
    try {
        bad.assign(std::size_t(team.threads), 0);
    } catch (const std::bad_alloc&) {
        return pairgap(x, d, n, norms, a, b, m, out);
    }
    gw::share(team, m, [&](int j, int slot) {
        if (!pair_distance(x, d, n, norms, a[j], b[j], out[j])) bad[std::size_t(slot)] = 1;
    });
    for (char c : bad)
        if (c) return gw::Status::bad_index;
    return gw::Status::ok;
}

}  // namespace kernels
