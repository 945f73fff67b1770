// The frame of the sorted-list differences: [U, W] = bothonly(A, B), and
// [N, G, T] = bothonlyidx(P, Q, S) with its two-pair form bothonlyidxalt,
// which differ only in how many pairs (Q, S) are measured against P.
// Every result is a row made at its largest length and trimmed to what the
// merge wrote; every result is computed whatever number was requested.
#pragma once

#include "bothonly.h"
#include "frame.h"

// Every argument a full double array (the first one's class is checked in
// its place among the checks).
inline void require_lists(const gw::Args& in, int nrhs) {
    gw::require_full(in, 0);
    for (int a = 1; a < nrhs; ++a) gw::require_full_double(in, a);
}

inline void bothonly_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { A, B, ARGS };
    enum { U, W, RESULTS };
    gw::require(nrhs == ARGS, msg::two);
    gw::require(nlhs <= RESULTS, msg::too_many_outputs);
    gw::require(mxIsDouble(prhs[A]), msg::not_double);

    const gw::Args in(prhs, names::bothonly);
    require_lists(in, nrhs);
    gw::Vector a = gw::vector(in, A), b = gw::vector(in, B);
    double* u = gw::result(nlhs, plhs, U, 1, a.size);
    double* w = gw::result(nlhs, plhs, W, 1, b.size);
    kernels::MergeState m = kernels::bothonly(a.data, a.size, b.data, b.size, u, w);
    gw::trim(nlhs, plhs, U, m.first);
    gw::trim(nlhs, plhs, W, m.second);
}

// pairs = 1: bothonlyidx(P, Q, S); pairs = 2: bothonlyidxalt(P, Q1, S1, Q2, S2).
inline void bothonlyidx_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], int pairs) {
    enum { P, Q1, S1, Q2, S2 };
    const int args = 1 + 2 * pairs, results = 3 * pairs;
    if (nrhs != args) {
        if (pairs == 1) gw::fail(msg::three);
        gw::refuse_text(msg::five, nrhs);
    }
    gw::require(nlhs <= results, msg::too_many_outputs);
    gw::require(mxIsDouble(prhs[P]), msg::not_double);
    size_t p = mxGetNumberOfElements(prhs[P]);
    gw::require(mxGetNumberOfElements(prhs[Q1]) == p, msg::first_two_lengths);
    if (pairs == 2) gw::require(mxGetNumberOfElements(prhs[Q2]) == p, msg::first_third_lengths);

    const gw::Args in = pairs == 1 ? gw::Args(prhs, names::bothonlyidx) : gw::Args(prhs, names::bothonlyidxalt);
    require_lists(in, nrhs);
    gw::Vector pv = gw::vector(in, P);
    kernels::Exceeding e[2];
    for (int c = 0; c < pairs; ++c) {
        gw::Vector q = gw::vector(in, c == 0 ? Q1 : Q2), s = gw::vector(in, c == 0 ? S1 : S2);
        e[c].q = q.data;
        e[c].s = s.data;
        e[c].ns = s.size;
        // N, G, T of the pair, in this order, at their largest lengths.
        e[c].n = gw::result(nlhs, plhs, 3 * c, 1, pv.size);
        e[c].g = gw::result(nlhs, plhs, 3 * c + 1, 1, s.size);
        e[c].t = gw::result(nlhs, plhs, 3 * c + 2, 1, pv.size);
    }
    kernels::bothonlyidx(pv.data, pv.size, e, pairs);
    for (int c = 0; c < pairs; ++c) {
        gw::trim(nlhs, plhs, 3 * c, e[c].nn);
        gw::trim(nlhs, plhs, 3 * c + 1, e[c].ng);
        gw::trim(nlhs, plhs, 3 * c + 2, e[c].nt);
    }
}
