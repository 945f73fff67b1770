// The threaded twin of pairgap, in a file of its own so that only the
// threaded plug-in is compiled with the team of gateway/team.h.
#include "pairgap.h"
#include "team.h"

#include <atomic>

namespace kernels {

gw::Status pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                      double* out) {
    // Each pair costs its d products and, its columns lying anywhere in x,
    // about as much again in waiting for memory.
    const gw::Team team(m, gw::ops(double(m) * (double(d) + 16)));
    // Set by a block that holds a pair naming no column; the team's return
    // orders every block's store before the read below.
    std::atomic<bool> bad{false};
    // Each block is one pair_range, asking ahead for its own pairs' columns.
    gw::share_blocks(team, m, [&](int j0, int j1, int) {
        if (pair_range(x, d, n, norms, a, b, j0, j1, out) != gw::Status::ok) bad.store(true, std::memory_order_relaxed);
    });
    return bad.load(std::memory_order_relaxed) ? gw::Status::bad_index : gw::Status::ok;
}

}  // namespace kernels
