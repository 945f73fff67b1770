// [U, K] = count(X): the runs of adjacent columns of X with equal first
// entries, a copy of each run's first column and its length.
#include "count.h"
#include "frame.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { X, ARGS };
    enum { U, K, RESULTS };
    gw::require(nrhs == ARGS, msg::one);
    gw::require(nlhs <= RESULTS, msg::too_many_outputs);
    gw::require(mxIsDouble(prhs[X]), msg::not_double);

    const gw::Args in(prhs, names::count);
    gw::require_full(in, X);
    gw::Matrix x = gw::matrix(in, X);
    double* u = gw::result(nlhs, plhs, U, x.rows, x.cols);
    double* k = gw::result(nlhs, plhs, K, 1, x.cols);
    int runs = kernels::count(x.data, x.rows, x.cols, u, k);
    gw::trim(nlhs, plhs, U, runs);
    gw::trim(nlhs, plhs, K, runs);
}
