// The margin loss, point by point. Rounding order, kept everywhere:
//  - a target distance has four partial sums, lane q taking coordinates
//    q, q + 4, ... of every full group of four; the coordinates after the
//    last full group go to lane 2 one at a time; the distance is
//    (s0 + s1) + (s2 + s3), and the reach is distance + 1;
//  - the pull sum gains (reach - 1), the hinge sum (reach - e), and the
//    loss is (hinge sum + pull sum) * 0.5;
//  - an impostor distance e is the bounded distance of arith.h: groups of
//    four combined ((q0 + q1) + q2) + q3 into one running sum (four
//    impostors are summed side by side, each in its own sum);
//  - a pull updates G[j,p] = (X[j,p] - X[j,t]) + G[j,p], then
//    G[j,t] = G[j,t] - (X[j,p] - X[j,t]); an active hinge updates
//    G[j,p] = G[j,p] - (X[j,t] - X[j,l]), G[j,t] = G[j,t] - (X[j,p] - X[j,t]),
//    G[j,l] = (X[j,p] - X[j,l]) + G[j,l]; every element sees its updates in
//    the order of the points, of their targets, then of their impostors and,
//    for each impostor, of the targets.
// Vector lanes hold distinct gradient elements, the four fixed partial sums
// of a target distance, or the running sums of four different impostors, so
// vectorising keeps every one of these roundings.
#include "marginloss.h"

#include "arith.h"

#include <memory>
#include <new>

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

// Bounded distances of xp to four columns c[0..3] at once, each lane with
// exactly the roundings of gw::sqdist_bounded; four independent sums keep
// the adders and the loads of four columns busy together. The groups stop
// once every lane exceeds the bound. A lane past the bound may run on: its
// sum only grows (every term is non-negative), so it stays past every reach
// of the point and activates no hinge, as its early-stopped value would not.
//
// Where the compiler has vector types, the four sums are one vector: the
// squared differences of a group, one vector per column with the group's
// coordinates in its lanes, are transposed so that vector q_a holds
// coordinate a of the group for the four columns, and ((q0 + q1) + q2) + q3
// is added to the sums lane by lane, the same additions as four scalar sums
// (bench/marginlossscalar.cpp builds the scalar form to show the gain and
// the same bits).
#if defined(__GNUC__) && (defined(__clang__) || __GNUC__ >= 12) && !defined(MARGINLOSS_SCALAR_LANES)
typedef double lanes4 __attribute__((vector_size(32)));

inline void bounded4(int d, const double* __restrict xp, const double* const* c, double bound, double* e) {
    lanes4 s = {0.0, 0.0, 0.0, 0.0};
    const lanes4 b = {bound, bound, bound, bound};
    int j = 0;
    for (; j + 4 <= d; j += 4) {
        lanes4 p, a0, a1, a2, a3;
        __builtin_memcpy(&p, xp + j, sizeof p);
        __builtin_memcpy(&a0, c[0] + j, sizeof a0);
        __builtin_memcpy(&a1, c[1] + j, sizeof a1);
        __builtin_memcpy(&a2, c[2] + j, sizeof a2);
        __builtin_memcpy(&a3, c[3] + j, sizeof a3);
        a0 = (p - a0) * (p - a0);
        a1 = (p - a1) * (p - a1);
        a2 = (p - a2) * (p - a2);
        a3 = (p - a3) * (p - a3);
        lanes4 t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6), t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
        lanes4 t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6), t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
        lanes4 q0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5), q1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        lanes4 q2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7), q3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
        s += ((q0 + q1) + q2) + q3;
        auto past = s > b;
        if (past[0] & past[1] & past[2] & past[3]) {
            j = d;  // stopped: the coordinates left over are not added
            break;
        }
    }
    double r[4] = {s[0], s[1], s[2], s[3]};
    for (; j < d; ++j)
        for (int i = 0; i < 4; ++i) r[i] += gw::square(xp[j] - c[i][j]);
    for (int i = 0; i < 4; ++i) e[i] = r[i];
}
#else
inline void bounded4(int d, const double* __restrict xp, const double* const* c, double bound, double* e) {
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= d; j += 4) {
        for (int i = 0; i < 4; ++i) {
            const double* __restrict y = c[i];
            double q0 = gw::square(xp[j] - y[j]), q1 = gw::square(xp[j + 1] - y[j + 1]);
            double q2 = gw::square(xp[j + 2] - y[j + 2]), q3 = gw::square(xp[j + 3] - y[j + 3]);
            s[i] += ((q0 + q1) + q2) + q3;
        }
        if ((s[0] > bound) & (s[1] > bound) & (s[2] > bound) & (s[3] > bound)) {
            j = d;  // stopped: the coordinates left over are not added
            break;
        }
    }
    for (; j < d; ++j)
        for (int i = 0; i < 4; ++i) s[i] += gw::square(xp[j] - c[i][j]);
    for (int i = 0; i < 4; ++i) e[i] = s[i];
}
#endif

// The loss of the point in 0-based column `column`, with its kt targets and
// ki impostors; adds the point's terms into `gradient` (d x n). Scratch of
// the caller, allocated once per call and rewritten for every point: `reach`
// (kt doubles) gets the target reaches, squared distance + 1, and `dist` (ki
// doubles) the impostor distances, all computed before the first hinge, which
// changes no rounding since distances never read the gradient. Inlined into
// each clone of marginloss, so that it gets that clone's instruction set.
[[gnu::always_inline]] inline double computeloss(const double* x, const int16_t* targets,
                                                 const int16_t* impostors, int d, int kt, int ki, int column,
                                                 double* gradient, double* reach, double* dist) {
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

    // Far impostors stop after a few groups, once past every reach.
    int m = 0;
    for (; m + 4 <= ki; m += 4) {
        const double* c[4];
        for (int i = 0; i < 4; ++i) c[i] = gw::col(x, d, impostors[m + i] - 1);
        bounded4(d, xp, c, bound, dist + m);
    }
    for (; m < ki; ++m) dist[m] = gw::sqdist_bounded(d, xp, gw::col(x, d, impostors[m] - 1), bound);

    for (m = 0; m < ki; ++m) {
        int l = impostors[m] - 1;
        const double* xl = gw::col(x, d, l);
        double e = dist[m];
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

std::ptrdiff_t first_outside(const int16_t* v, std::ptrdiff_t count, int n) {
    std::ptrdiff_t i = 0;
    while (i < count && v[i] >= 1 && v[i] <= n) ++i;
    return i;
}

// One clone per instruction set, chosen when the plug-in is loaded: wider
// vectors for the same element-wise and lane-wise operations give the same
// bits. Where the toolchain cannot dispatch (no GNU ifunc), one plain build.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
gw::Status marginloss(const double* x, int d, int n, const int16_t* targets, int kt, const int16_t* impostors,
                      int ki, double* loss, double* gradient, gw::Interrupt& interrupt) {
    // With no point the lists hold no entry, whatever their row counts say.
    if (n == 0) return gw::Status::ok;
    // Every entry is written before it is read: no need to fill the scratch.
    std::unique_ptr<double[]> reach, dist;
    try {
        reach.reset(new double[static_cast<size_t>(kt)]);
        dist.reset(new double[static_cast<size_t>(ki)]);
    } catch (const std::bad_alloc&) {
        return gw::Status::no_memory;
    }
    // A point costs its targets' and impostors' distances and pulls, and
    // at most a push per target and impostor.
    gw::Watch watch(interrupt, true);
    const long long cost = (2LL * kt + ki) * d + (long long)kt * ki * (3LL * d + 1) / 4 + 1;
    for (int p = 0; p < n; ++p) {
        if (watch.done(cost)) return gw::Status::interrupted;
        loss[p] = computeloss(x, targets + static_cast<std::ptrdiff_t>(p) * kt,
                              impostors + static_cast<std::ptrdiff_t>(p) * ki, d, kt, ki, p, gradient, reach.get(),
                              dist.get());
    }
    return gw::Status::ok;
}

}  // namespace objectives
