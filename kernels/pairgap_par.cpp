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
    // One flag per thread, set where a block holds a pair that names no
    // column; where even these cannot be had, the calling thread runs the
    // loop.
    std::vector<char> bad;
    try {
        bad.assign(std::size_t(team.threads), 0);
    } catch (const std::bad_alloc&) {
        return pair_range(x, d, n, norms, a, b, 0, m, out);
    }
    // Each block is one pair_range, asking ahead for its own pairs' columns.
    gw::share_blocks(team, m, [&](int j0, int j1, int slot) {
        if (pair_range(x, d, n, norms, a, b, j0, j1, out) != gw::Status::ok) bad[std::size_t(slot)] = 1;
    });
    for (char c : bad)
        if (c) return gw::Status::bad_index;
    return gw::Status::ok;
}

}  // namespace kernels
