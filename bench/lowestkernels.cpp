// Bench-only plug-in (never shipped): the kernels of lowestset and
// lowestsetpar alone, writing into result storage made and touched once
// before the timing, so that neither time holds the host's making of the
// k x n results. When the host hands out fresh pages for them, a first write
// to each costs far more on some machines than the threaded kernel's work.
// [SERIAL, THREADED] = lowestkernels(X, k, runs): median ms of `runs` calls
// of each, all serial calls first (after a threaded call the team's threads
// spin for a while, which would slow a one-thread call that follows).
#include <algorithm>
#include <limits>
#include <vector>

#include "lowestset.h"
#include "mex.h"
#include "timing.h"

namespace {

template <class Call>
double median_ms(int runs, Call call) {
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        auto t0 = bench::Clock::now();
        call();
        t.push_back(bench::ms_since(t0));
    }
    return bench::median(t);
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    const double* x = mxGetPr(prhs[0]);
    int r = int(mxGetM(prhs[0])), n = int(mxGetN(prhs[0]));
    int k = int(mxGetScalar(prhs[1])), runs = std::max(1, int(mxGetScalar(prhs[2])));
    const double fill = std::numeric_limits<double>::infinity();
    std::vector<double> v(size_t(k) * n, 1.0), rows(size_t(k) * n, 1.0);
    double serial = median_ms(runs, [&] { kernels::lowestset(x, r, n, k, fill, v.data(), rows.data()); });
    double threaded = median_ms(runs, [&] { kernels::lowestsetpar(x, r, n, k, fill, v.data(), rows.data()); });
    plhs[0] = mxCreateDoubleScalar(serial);
    plhs[1] = mxCreateDoubleScalar(threaded);
}
