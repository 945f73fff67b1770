// Bench-only plug-in (never shipped): the memory floor of a pair workload.
// T = benchfloor(X, a, b, threaded) reads both columns of every pair, as
// pairgap does, and does nothing but add them up, with enough independent
// sums that the loads alone set the pace. With threaded true the pairs are
// shared among the OpenMP team in static blocks, as pairgappar shares them:
// the most the machine's memory gives that many threads. Indices are whole
// numbers 1..n, unchecked: the benchmark makes them.
#include "arith.h"
#include "mex.h"

#include <omp.h>

namespace {

double read_pairs(const double* x, int d, const double* a, const double* b, long lo, long hi) {
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (long j = lo; j < hi; ++j) {
        const double* u = gw::col(x, d, int(a[j]) - 1);
        const double* v = gw::col(x, d, int(b[j]) - 1);
        int r = 0;
        for (; r + 8 <= d; r += 8)
            for (int l = 0; l < 8; ++l) acc[l] += u[r + l] + v[r + l];
        for (; r < d; ++r) acc[0] += u[r] + v[r];
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const double* x = mxGetPr(prhs[0]);
    int d = int(mxGetM(prhs[0]));
    const double* a = mxGetPr(prhs[1]);
    const double* b = mxGetPr(prhs[2]);
    long m = long(mxGetNumberOfElements(prhs[1]));
    bool threaded = nrhs > 3 && mxGetScalar(prhs[3]) != 0;
    double total = 0;
    if (!threaded) {
        total = read_pairs(x, d, a, b, 0, m);
    } else {
#pragma omp parallel reduction(+ : total)
        {
            int t = omp_get_thread_num(), teams = omp_get_num_threads();
            total += read_pairs(x, d, a, b, m * t / teams, m * (t + 1) / teams);
        }
    }
    plhs[0] = mxCreateDoubleScalar(total);
}
