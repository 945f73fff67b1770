// The margin loss, point by point. Rounding order, kept everywhere:
//  - a target distance has four partial sums, lane q taking coordinates
//    q, q + 4, ... of every full group of four; the coordinates after the
//    last full group go to lane 2 one at a time; the distance is
//    (s0 + s1) + (s2 + s3), and the reach is distance + 1;
//  - the pull sum gains (reach - 1), the hinge sum (reach - e);
//  - an impostor distance e is the bounded distance of arith.h: groups of
//    four combined ((q0 + q1) + q2) + q3 into one running sum;
//  - gradient entries are updated as G[j,p] = (X[j,p] - X[j,t]) + G[j,p],
//    G[j,t] = G[j,t] - (X[j,p] - X[j,t]) and so on, one element at a time,
//    each element seeing its updates in the order the points and their
//    hinges come.
// Vectorising over coordinates keeps every one of these roundings: lanes are
// distinct gradient elements or the four fixed partial sums.
#include "marginloss.h"

#include "arith.h"

#include <vector>

namespace objectives {

namespace {

// Target distance with the four-lane grouping above. It differs from
// gw::sqdist (one running sum of groups), so it lives here.
inline double reach_distance(int d, const double* __restrict a, const double* __restrict b) {
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= d; j += 4)
        for (int q = 0; q < 4; ++q) s[q] += gw::square(a[j + q] - b[j + q]);
    for (; j < d; ++j) s[2] += gw::square(a[j] - b[j]);
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Pull of target t on point p. The gradient columns gp and gt are the same
// column when t is p; then each element takes both updates in turn. X is
// never written, so its columns may be marked as not aliasing the gradient.
inline void pull(int d, const double* __restrict xp, const double* __restrict xt, double* gp, double* gt) {
    for (int j = 0; j < d; ++j) {
        gp[j] = (xp[j] - xt[j]) + gp[j];
        gt[j] = gt[j] - (xp[j] - xt[j]);
    }
}

// An active hinge of target t and impostor l on point p; any two of the
// three gradient columns may be the same column.
inline void push(int d, const double* __restrict xp, const double* __restrict xt, const double* __restrict xl,
                 double* gp, double* gt, double* gl) {
    for (int j = 0; j < d; ++j) {
        gp[j] = gp[j] - (xt[j] - xl[j]);
        gt[j] = gt[j] - (xp[j] - xt[j]);
        gl[j] = (xp[j] - xl[j]) + gl[j];
    }
}

// The loss of the point in 0-based column `column`, with its kt targets and
// ki impostors; adds the point's terms into `gradient` (d x n). `reach`
// holds the kt target reaches (squared distance + 1) while the point is
// under work: scratch of the caller, so that it is allocated once per call.
// Inlined into each clone of marginloss, so that it gets that clone's
// instruction set.
[[gnu::always_inline]] inline double computeloss(const double* x, const int16_t* targets,
                                                 const int16_t* impostors, int d, int kt, int ki, int column,
                                                 double* gradient, double* reach) {
    // 1-based point numbers become 0-based columns here, by subtracting 1.
    const double* xp = gw::col(x, d, column);
    double* gp = gw::col(gradient, d, column);
    double bound = 0.0, pulls = 0.0, hinges = 0.0;

    for (int k = 0; k < kt; ++k) {
        int t = targets[k] - 1;
        const double* xt = gw::col(x, d, t);
        double r = reach_distance(d, xp, xt) + 1.0;
        reach[k] = r;
        pulls += r - 1.0;
        if (r > bound) bound = r;
        pull(d, xp, xt, gp, gw::col(gradient, d, t));
    }

    for (int m = 0; m < ki; ++m) {
        int l = impostors[m] - 1;
        const double* xl = gw::col(x, d, l);
        // Stops once past every reach, so a far impostor costs a few groups.
        double e = gw::sqdist_bounded(d, xp, xl, bound);
        for (int k = 0; k < kt; ++k) {
            if (!(reach[k] > e)) continue;
            int t = targets[k] - 1;
            push(d, xp, gw::col(x, d, t), xl, gp, gw::col(gradient, d, t), gw::col(gradient, d, l));
            hinges += reach[k] - e;
        }
    }
    return (hinges + pulls) * 0.5;
}

}  // namespace

bool indices_in_range(const int16_t* v, std::ptrdiff_t count, int n) {
    int bad = 0;
    for (std::ptrdiff_t i = 0; i < count; ++i) bad |= (v[i] < 1) | (v[i] > n);
    return bad == 0;
}

// One clone per instruction set: wider vectors for the same element-wise
// and lane-wise operations give the same bits.
__attribute__((target_clones("avx2", "default")))
void marginloss(const double* x, int d, int n, const int16_t* targets, int kt, const int16_t* impostors, int ki,
                double* loss, double* gradient) {
    std::vector<double> reach(static_cast<size_t>(kt));
    for (int p = 0; p < n; ++p)
        loss[p] = computeloss(x, targets + static_cast<std::ptrdiff_t>(p) * kt,
                              impostors + static_cast<std::ptrdiff_t>(p) * ki, d, kt, ki, p, gradient,
                              reach.data());
}

}  // namespace objectives
