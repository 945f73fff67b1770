// The builder keeps a copy of the points in the current tree order, so that
// each of a node's five passes (centre, radius, two farthest-point scans,
// projections) streams through one contiguous run; a split rearranges the
// order and gathers the run's columns again.
#include "grow.h"

#include "arith.h"
#include "index.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace balltree {

namespace {

// Offset in the run of cnt points of the point farthest from `ref`, and its
// squared distance in `far`. The best starts at 0 and only a strictly greater
// distance replaces it: the earliest of equal distances wins, and with no
// point at a positive distance (or only NaN) the answer is 0.
int farthest(const double* run, int d, int cnt, const double* ref, double& far) {
    int best = 0;
    far = 0.0;
    for (int p = 0; p < cnt; ++p) {
        double s = gw::sqdist(d, ref, gw::col(run, d, p));
        if (s > far) {
            far = s;
            best = p;
        }
    }
    return best;
}

// Each coordinate summed over the run in position order, then divided.
void centre(const double* run, int d, int cnt, double* mu) {
    for (int r = 0; r < d; ++r) mu[r] = 0.0;
    for (int p = 0; p < cnt; ++p) {
        const double* y = gw::col(run, d, p);
        for (int r = 0; r < d; ++r) mu[r] += y[r];
    }
    for (int r = 0; r < d; ++r) mu[r] /= cnt;
}

// One draw in 0..32767: the low 15 bits of the C library's generator, which
// the builder never seeds.
int draw() { return std::rand() & 0x7FFF; }

}  // namespace

GrowStatus grow(const double* x, int d, int n, int a, int room, const GrowScratch& s, double* order,
                double* pivots, double* radius, double* jumpindex, double* kids, int& m) {
    m = 0;
    if (n == 0) return GrowStatus::ok;
    std::memcpy(s.points, x, sizeof(double) * d * std::size_t(n));
    for (int i = 0; i < n; ++i) s.order[i] = i;

    int h = 0, top = 0;
    auto push = [&](int e, int f, int l) {
        s.stack[3 * std::ptrdiff_t(top)] = e;
        s.stack[3 * std::ptrdiff_t(top) + 1] = f;
        s.stack[3 * std::ptrdiff_t(top) + 2] = l;
        ++top;
    };
    push(0, 0, n - 1);
    while (top > 0) {
        --top;
        int e = s.stack[3 * std::ptrdiff_t(top)], f = s.stack[3 * std::ptrdiff_t(top) + 1];
        int l = s.stack[3 * std::ptrdiff_t(top) + 2], cnt = l - f + 1;
        const double* run = gw::col(s.points, d, f);

        double* mu = gw::col(pivots, d, e);
        centre(run, d, cnt, mu);
        double far;
        farthest(run, d, cnt, mu, far);
        double r = std::sqrt(far);
        radius[e] = r;
        jumpindex[2 * std::ptrdiff_t(e)] = f + 1;
        jumpindex[2 * std::ptrdiff_t(e) + 1] = l + 1;
        if (cnt < a || r < 0.0001) {
            kids[2 * std::ptrdiff_t(e)] = -1;
            kids[2 * std::ptrdiff_t(e) + 1] = -1;
            continue;
        }
        if (h + 2 >= room) return GrowStatus::no_room;
        kids[2 * std::ptrdiff_t(e)] = h + 2;
        kids[2 * std::ptrdiff_t(e) + 1] = h + 3;

        // R * 2^-15 < 1, so the start lies in the run; the product is exact.
        int start = int(std::floor(draw() * 0x1p-15 * cnt));
        int pa = farthest(run, d, cnt, gw::col(run, d, start), far);
        int pb = farthest(run, d, cnt, gw::col(run, d, pa), far);
        const double *ya = gw::col(run, d, pa), *yb = gw::col(run, d, pb);
        for (int j = 0; j < d; ++j) s.direction[j] = ya[j] - yb[j];

        double sum = 0.0;
        for (int p = 0; p < cnt; ++p) {
            s.projection[p] = gw::dotp(d, gw::col(run, d, p), s.direction);
            sum += s.projection[p];
        }
        double tau = sum / cnt;

        // Stable partition of the order: the first side moves forward in
        // place, the second waits in `spare`. A NaN projection fails the
        // test and goes to the second side.
        int* ord = s.order + f;
        int K = 0, J = 0;
        for (int p = 0; p < cnt; ++p) {
            if (tau < s.projection[p]) ord[K++] = ord[p];
            else s.spare[J++] = ord[p];
        }
        if (K == 0 || J == 0) return GrowStatus::empty_child;
        std::memcpy(ord + K, s.spare, sizeof(int) * J);
        for (int p = 0; p < cnt; ++p)
            std::memcpy(gw::col(s.points, d, f + p), gw::col(x, d, ord[p]), sizeof(double) * d);

        push(h + 1, f, f + K - 1);
        push(h + 2, f + K, l);
        h += 2;
    }
    m = h + 1;
    for (int i = 0; i < n; ++i) order[i] = gw::to_number(s.order[i]);
    return GrowStatus::ok;
}

}  // namespace balltree
