// Bench-only plug-in (never shipped): the memory-bound limit of a layer scan.
// T = layerfloor(values, points, targets, nodes, o, mode) touches, for every
// position of one feature column, the bytes the split scan touches there:
// the value and point number (read in order), o targets and the node number
// of that point. mode 0 streams all four arrays in order, the machine's
// bandwidth for those bytes; mode 1 reads targets and node numbers at the
// point named, as the scan does; mode 2 does the same and asks for the
// lines of the point 64 positions ahead first, as the scan does, which is
// the least time those scattered reads take on this machine. It only adds what it reads, with enough
// independent sums that the loads alone set the pace. Point numbers are
// whole numbers 1..P, unchecked: the benchmark makes them.
// T = layerfloor(..., mode, threaded) takes every column of values and
// points; with threaded true the columns are shared among the plug-ins' team
// (gateway/team.h), dealt by progress as the threaded searches deal them:
// the most the machine's memory gives that many threads for these reads.
#include "mex.h"
#include "team.h"

#include <cstddef>
#include <vector>

namespace {

double touch(const double* v, const double* p, const double* y, const double* nd, std::ptrdiff_t o,
             std::ptrdiff_t m, int mode) {
    const bool gather = mode != 0;
    constexpr std::ptrdiff_t ahead = 64;
    double acc[4] = {0, 0, 0, 0};
    for (std::ptrdiff_t r = 0; r < m; ++r) {
        if (mode == 2 && r + ahead < m) {
            std::ptrdiff_t a = std::ptrdiff_t(p[r + ahead]) - 1;
            __builtin_prefetch(nd + a);
            __builtin_prefetch(y + o * a);
        }
        std::ptrdiff_t q = gather ? std::ptrdiff_t(p[r]) - 1 : r;
        double t = 0;
        for (std::ptrdiff_t k = 0; k < o; ++k) t += y[o * q + k];
        acc[r & 3] += (v[r] + p[r]) + (t + nd[q]);
    }
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const double* v = mxGetPr(prhs[0]);
    const double* p = mxGetPr(prhs[1]);
    const double* y = mxGetPr(prhs[2]);
    const double* nd = mxGetPr(prhs[3]);
    const std::ptrdiff_t o = std::ptrdiff_t(mxGetScalar(prhs[4]));
    const int mode = int(mxGetScalar(prhs[5]));
    const bool threaded = nrhs > 6 && mxGetScalar(prhs[6]) != 0;
    const std::ptrdiff_t m = std::ptrdiff_t(mxGetM(prhs[0]));
    const int g = int(mxGetN(prhs[0]));
    double total = 0;
    if (!threaded) {
        for (int i = 0; i < g; ++i) total += touch(v + m * i, p + m * i, y, nd, o, m, mode);
    } else {
        // The work the searches state for their team, without the nodes'
        // share: the same threads.
        const gw::Team team(g, gw::ops(double(g) * double(m) * (6 + 2.0 * double(o))));
        std::vector<double> totals(8 * std::size_t(team.threads));  // a cache line apart
        gw::share(team, g, [&](int i, int slot) {
            totals[8 * std::size_t(slot)] += touch(v + m * i, p + m * i, y, nd, o, m, mode);
        });
        for (std::size_t t = 0; t < totals.size(); t += 8) total += totals[t];
    }
    plhs[0] = mxCreateDoubleScalar(total);
}
