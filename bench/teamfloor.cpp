// Bench-only plug-in (never shipped): the machine's own scaling, for the
// threaded benchmarks to print beside their rows. A loop of pure arithmetic
// on registers (no memory traffic) run on one thread, then shared among the
// plug-ins' team (gateway/team.h) as the threaded kernels share their loops,
// by progress: the ratio of the two times is what an independent loop of that
// size gains on this machine at that moment, whose processors differ in speed.
// [S, TEAM] = teamfloor(ITEMS, THREADED, STEPS, LOOPS): ITEMS equal pieces of
// work (a chain of STEPS xorshift steps each, 2^14 if not given), on one
// thread or shared among the team, LOOPS times over in one call (once if not
// given: more measure what a loop costs the team); S is a checksum that
// keeps the work alive, TEAM the team size asked for (1 on one thread).
#include <cstdint>
#include <vector>

#include "mex.h"
#include "team.h"

namespace {

uint64_t piece(uint64_t x, long long steps) {
    for (long long s = 0; s < steps; ++s) {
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
    long long steps = nrhs > 2 ? (long long)mxGetScalar(prhs[2]) : 1 << 14;
    if (steps < 1) steps = 1;
    gw::Team team(threaded ? items : 1, threaded ? items * steps * 3 : 0);
    // One sum per thread, a cache line apart.
    std::vector<uint64_t> sums(8 * std::size_t(team.threads));
    const long long loops = nrhs > 3 ? (long long)mxGetScalar(prhs[3]) : 1;
    for (long long l = 0; l < loops; ++l)
        gw::share(team, int(items), [&](int i, int slot) { sums[8 * std::size_t(slot)] ^= piece(uint64_t(i) + 1, steps); });
    uint64_t sum = 0;
    for (std::size_t t = 0; t < sums.size(); t += 8) sum ^= sums[t];
    plhs[0] = mxCreateDoubleScalar(double(sum >> 11));
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(team.blocks);
}
