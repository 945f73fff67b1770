// loss = weightedpairsum(A, B, W, s, v): s times the sum over every column i
// of A and column j of B of v(i) * W(j,i) * |A(:,i) - B(:,j)|^2.
#include "frame.h"
#include "pairloss.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { A, B, W, SCALE, V, ARGS };
    // None of these is examined by the loss as it has always been defined;
    // each refuses what would make it read outside an array.
    if (nrhs < ARGS) gw::refuse_text(msg::five_inputs, nrhs);
    const gw::Args in(prhs, names::weightedpairsum);
    for (int k = 0; k < ARGS; ++k) gw::require_full_double(in, k);
    gw::require_rows(in, B, A, mxGetM(in[A]));

    gw::Matrix a = gw::matrix(in, A), b = gw::matrix(in, B);
    gw::Vector w = gw::vector(in, W), v = gw::vector(in, V), scale = gw::vector(in, SCALE);
    if (static_cast<long long>(a.cols) * b.cols > w.size)
        gw::refuse(in.arg(W), in[W], msg::pairsum_weights, static_cast<long long>(a.cols) * b.cols);
    if (v.size < a.cols) gw::refuse(in.arg(V), in[V], msg::pairsum_column_weights, a.cols);
    if (scale.size < 1) gw::refuse(in.arg(SCALE), in[SCALE], msg::pairsum_scale);

    double* loss = gw::result(nlhs, plhs, 0, 1, 1);
    gw::Interrupt interrupt(gw::host_interrupt());
    gw::require_ok(objectives::weightedpairsum(a.data, a.rows, a.cols, b.data, b.cols, w.data, v.data, scale.data[0],
                                               loss[0], interrupt),
                   [](gw::Status) -> const char* { return nullptr; });
}
