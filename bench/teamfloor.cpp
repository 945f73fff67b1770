// Bench-only plug-in (never shipped): the machine's own scaling, for the
// threaded benchmarks to print beside their rows. A loop of pure arithmetic
// on registers (no memory traffic) run on one thread, then shared among the
// plug-ins' team (gateway/team.h) in static contiguous blocks as the
// threaded kernels share their loops: the ratio of the two times is the most any such split can
// gain on this machine at that moment, whose processors differ in speed.
// [S, TEAM] = teamfloor(ITEMS, THREADED): ITEMS equal pieces of work (a
// chain of xorshift steps each), on one thread or shared among
// gw::team_size(ITEMS) threads; S is a checksum that keeps the work alive,
// TEAM the team size asked for (1 on one thread).
#include <cstdint>
#include <vector>

#include "mex.h"
#include "team.h"

namespace {

uint64_t piece(uint64_t x) {
    for (int s = 0; s < (1 << 14); ++s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    long long items = nrhs > 0 ? (long long)mxGetScalar(prhs[0]) : 0;
    bool threaded = nrhs > 1 && mxGetScalar(prhs[1]) != 0;
    const gw::Team team(threaded ? items : 1);
    // One sum per thread, a cache line apart.
    std::vector<uint64_t> sums(8 * std::size_t(team.threads));
    gw::share(team, int(items), [&](int i, int slot) { sums[8 * std::size_t(slot)] ^= piece(uint64_t(i) + 1); });
    uint64_t sum = 0;
    for (std::size_t t = 0; t < sums.size(); t += 8) sum ^= sums[t];
    plhs[0] = mxCreateDoubleScalar(double(sum >> 11));
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(team.blocks);
}
