// The threaded twin of pairgap, in a file of its own so that only the
// threaded plug-in is compiled with the team of gateway/team.h.
#include "pairgap.h"
#include "team.h"

#include <atomic>

namespace kernels {

gw::Status pairgappar(const double* x, int d, int n, const double* norms, const double* a, const double* b, int m,
                      double* out, gw::Interrupt& interrupt) {
    gw::Team team(m, gw::ops(double(m) * double(pair_cost(d))));
    team.interrupt = &interrupt;
    // Set by a block that holds a pair naming no column; the team's return
    // orders every block's store before the read below.
    std::atomic<bool> bad{false};
    // Each block is pair_range in pieces of a look's work, asking ahead for
    // its own pairs' columns; the calling thread's looks ask the host.
    gw::share_blocks(team, m, [&](int j0, int j1, int slot) {
        gw::Watch watch(interrupt, slot == 0);
        gw::watched(watch, j0, j1, pair_cost(d), [&](int p0, int p1) {
            if (pair_range(x, d, n, norms, a, b, p0, p1, out) == gw::Status::ok) return true;
            bad.store(true, std::memory_order_relaxed);
            return false;
        });
    });
    if (bad.load(std::memory_order_relaxed)) return gw::Status::bad_index;
    return interrupt.stopped() ? gw::Status::interrupted : gw::Status::ok;
}

}  // namespace kernels
