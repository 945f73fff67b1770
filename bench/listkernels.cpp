// Bench-only plug-in (never shipped): the list kernels alone, with their
// outputs made and touched once, beside one streaming read of the same input
// bytes, so that neither time holds the host's making of fresh result pages
// (which, for results of tens of megabytes, can cost more than the kernels).
// [ours, floor] = listkernels(name, runs, args...) gives the median ms of
// `runs` calls of kernel `name` (bothonly, bothonlyidx, count) on the
// arguments as the plug-in reads them, and of a read of those arguments.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bothonly.h"
#include "count.h"
#include "mex.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Every element of every list once, with enough independent sums that the
// loads alone set the pace.
double read_all(const std::vector<std::pair<const double*, size_t>>& lists) {
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (auto [x, n] : lists) {
        size_t r = 0;
        for (; r + 8 <= n; r += 8)
            for (int l = 0; l < 8; ++l) acc[l] += x[r + l];
        for (; r < n; ++r) acc[0] += x[r];
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    char name[32] = {0};
    mxGetString(prhs[0], name, sizeof name);
    int runs = int(mxGetScalar(prhs[1]));
    std::vector<std::pair<const double*, size_t>> in;
    for (int a = 2; a < nrhs; ++a) in.push_back({mxGetPr(prhs[a]), mxGetNumberOfElements(prhs[a])});
    std::string k = name;
    size_t n0 = in[0].second, n1 = in.size() > 1 ? in[1].second : 0, n2 = in.size() > 2 ? in[2].second : 0;
    std::vector<double> o1(n0 + 1, 1.0), o2(std::max(n0, n1) + 1, 1.0), o3(std::max(n0, n2) + 1, 1.0);
    std::vector<double> ours, floor;
    volatile double sink = 0;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        if (k == "bothonly") {
            sink = kernels::bothonly(in[0].first, int(n0), in[1].first, int(n1), o1.data(), o2.data()).first;
        } else if (k == "bothonlyidx") {
            kernels::Exceeding e;
            e.q = in[1].first;
            e.s = in[2].first;
            e.ns = int(n2);
            e.n = o1.data();
            e.g = o3.data();
            e.t = o2.data();
            kernels::bothonlyidx(in[0].first, int(n0), &e, 1);
            sink = e.nn;
        } else {
            sink = kernels::count(in[0].first, int(mxGetM(prhs[2])), int(mxGetN(prhs[2])), o1.data(), o2.data());
        }
        ours.push_back(ms_since(t0));
        t0 = std::chrono::steady_clock::now();
        sink = read_all(in);
        floor.push_back(ms_since(t0));
    }
    (void)sink;
    plhs[0] = mxCreateDoubleScalar(median(ours));
    plhs[1] = mxCreateDoubleScalar(median(floor));
}
