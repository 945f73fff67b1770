// Bench-only plug-in (never shipped): the list kernels alone, with their
// outputs made and touched once, beside two streaming passes over the same
// bytes, so that no time holds the host's making of fresh result pages
// (which, for results of tens of megabytes, can cost more than the kernels).
// [ours, read, readwrite] = listkernels(name, runs, args...) gives the median
// ms of `runs` calls of kernel `name` (bothonly, bothonlyidx, count, pairgap) on the
// arguments as the plug-in reads them, of one read of those arguments, and of
// one read of them that also writes the outputs once: each output, as many
// elements as the kernel wrote to it, copied from the input it comes from
// (bothonly: A to U, B to W; bothonlyidx: P to N, Q to T, S to G; count: X to
// both U and K; pairgap: X is read once and the pairs' results written, the
// random column reads are benchfloor's).
#include <algorithm>
#include <string>
#include <vector>

#include "bothonly.h"
#include "count.h"
#include "pairgap.h"
#include "mex.h"
#include "timing.h"

namespace {

using bench::median;
using bench::ms_since;

// Every element of every list once, with enough independent sums that the
// loads alone set the pace.
double read_all(const std::vector<std::pair<const double *, size_t>> &lists) {
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (auto [x, n] : lists) {
        size_t r = 0;
        for (; r + 8 <= n; r += 8)
            for (int l = 0; l < 8; ++l) acc[l] += x[r + l];
        for (; r < n; ++r) acc[0] += x[r];
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// Every element of src (n) read once, the first m (<= n) also written to
// out, and to out2 when given: a pass that reads the inputs and writes the
// outputs once, as the cheapest kernel could.
double read_write(const double *src, size_t n, double *out, size_t m, double *out2 = nullptr) {
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t r = 0;
    for (; r + 8 <= m; r += 8)
        for (int l = 0; l < 8; ++l) {
            acc[l] += src[r + l];
            out[r + l] = src[r + l];
            if (out2) out2[r + l] = src[r + l];
        }
    for (; r < m; ++r) {
        acc[0] += src[r];
        out[r] = src[r];
        if (out2) out2[r] = src[r];
    }
    for (; r + 8 <= n; r += 8)
        for (int l = 0; l < 8; ++l) acc[l] += src[r + l];
    for (; r < n; ++r) acc[0] += src[r];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

}  // namespace

void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    char name[32] = {0};
    mxGetString(prhs[0], name, sizeof name);
    int runs = int(mxGetScalar(prhs[1]));
    std::vector<std::pair<const double *, size_t>> in;
    for (int a = 2; a < nrhs; ++a) in.push_back({mxGetPr(prhs[a]), mxGetNumberOfElements(prhs[a])});
    std::string k = name;
    size_t n0 = in[0].second, n1 = in.size() > 1 ? in[1].second : 0, n2 = in.size() > 2 ? in[2].second : 0;
    std::vector<double> o1(n0 + 1, 1.0), o2(std::max(n0, n1) + 1, 1.0), o3(std::max(n0, n2) + 1, 1.0);
    std::vector<double> ours, floor, floor_rw;
    volatile double sink = 0;
    size_t written[3] = {0, 0, 0};  // by the kernel to o1, o2, o3
    for (int r = 0; r < runs; ++r) {
        auto t0 = bench::Clock::now();
        if (k == "bothonly") {
            auto m = kernels::bothonly(in[0].first, int(n0), in[1].first, int(n1), o1.data(), o2.data());
            written[0] = m.first;
            written[1] = m.second;
        } else if (k == "bothonlyidx") {
            kernels::Exceeding e;
            e.q = in[1].first;
            e.s = in[2].first;
            e.ns = int(n2);
            e.n = o1.data();
            e.g = o3.data();
            e.t = o2.data();
            kernels::bothonlyidx(in[0].first, int(n0), &e, 1);
            written[0] = e.nn;
            written[1] = e.nt;
            written[2] = e.ng;
        } else if (k == "pairgap") {
            std::vector<double> norms(mxGetN(prhs[2]));
            kernels::column_norms(in[0].first, int(mxGetM(prhs[2])), int(mxGetN(prhs[2])), norms.data());
            kernels::pairgap(in[0].first, int(mxGetM(prhs[2])), int(mxGetN(prhs[2])), norms.data(), in[1].first,
                             in[2].first, int(n1), o2.data());
            written[1] = n1;
        } else {
            written[0] = kernels::count(in[0].first, int(mxGetM(prhs[2])), int(mxGetN(prhs[2])), o1.data(), o2.data());
        }
        ours.push_back(ms_since(t0));
        t0 = bench::Clock::now();
        sink = read_all(in);
        floor.push_back(ms_since(t0));
        t0 = bench::Clock::now();
        if (k == "bothonly") {
            sink =
                read_write(in[0].first, n0, o1.data(), written[0]) + read_write(in[1].first, n1, o2.data(), written[1]);
        } else if (k == "bothonlyidx") {
            sink = read_write(in[0].first, n0, o1.data(), written[0]) +
                   read_write(in[1].first, n1, o2.data(), written[1]) +
                   read_write(in[2].first, n2, o3.data(), written[2]);
        } else if (k == "pairgap") {
            sink = read_all({in[0]}) + read_write(in[1].first, n1, o2.data(), written[1]);
        } else {
            sink = read_write(in[0].first, n0, o1.data(), written[0], o2.data());
        }
        floor_rw.push_back(ms_since(t0));
    }
    (void)sink;
    plhs[0] = mxCreateDoubleScalar(median(ours));
    plhs[1] = mxCreateDoubleScalar(median(floor));
    plhs[2] = mxCreateDoubleScalar(median(floor_rw));
}
