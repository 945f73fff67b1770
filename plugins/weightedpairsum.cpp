// loss = weightedpairsum(A, B, W, s, v): s times the sum over every column i
// of A and column j of B of v(i) * W(j,i) * |A(:,i) - B(:,j)|^2.
#include "frame.h"
#include "pairloss.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { A, B, W, SCALE, V, ARGS };
    // None of these is examined by the loss as it has always been defined;
    // each refuses what would make it read outside an array.
    gw::require(nrhs >= ARGS, msg::five_inputs);
    for (int k = 0; k < ARGS; ++k) gw::require_dense_double(prhs[k], msg::pairsum_not_double);
    gw::require(mxGetM(prhs[B]) == mxGetM(prhs[A]), msg::pairsum_rows);

    gw::Matrix a = gw::matrix(prhs[A]), b = gw::matrix(prhs[B]);
    gw::Vector w = gw::vector(prhs[W]), v = gw::vector(prhs[V]), scale = gw::vector(prhs[SCALE]);
    gw::require(static_cast<long long>(a.cols) * b.cols <= w.size, msg::pairsum_weights);
    gw::require(v.size >= a.cols, msg::pairsum_column_weights);
    gw::require(scale.size >= 1, msg::pairsum_scale);

    double* loss = gw::result(nlhs, plhs, 0, 1, 1);
    loss[0] = objectives::weightedpairsum(a.data, a.rows, a.cols, b.data, b.cols, w.data, v.data, scale.data[0]);
}
