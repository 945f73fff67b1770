// The builder keeps a copy of the points in the current tree order, so that
// each of a node's five passes (centre, radius, two farthest-point scans,
// projections) streams through one contiguous run; a split rearranges the
// run's columns along with the order, in one more streaming pass.
#include "grow.h"

#include "arith.h"
#include "dims.h"
#include "index.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace balltree {

namespace {

// Offset in the run of cnt points of the point farthest from `ref`, and its
// squared distance in `far`. The best starts at 0 and only a strictly greater
// distance replaces it: the earliest of equal distances wins, and with no
// point at a positive distance (or only NaN) the answer is 0.
template <int D>
int farthest(const double* run, int d, int cnt, const double* ref, double& far) {
    d = dims<D>(d);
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
template <int D>
void centre(const double* run, int d, int cnt, double* mu) {
    d = dims<D>(d);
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

// Working storage of a build over n points of dimension d.
struct Scratch {
    std::unique_ptr<double[]> points;        // d x n: the points in the current tree order
    std::unique_ptr<double[]> spare_points;  // d x n: second side of a split
    std::unique_ptr<int[]> order, spare;   // 0-based data column of each position; second side of a split
    std::unique_ptr<double[]> projection;  // n
    std::vector<double> direction;         // d
    struct Pending {
        int node, first, last;
    };
    std::vector<Pending> stack;
    Scratch(int d, int n)
        : points(new double[std::size_t(d) * n]), spare_points(new double[std::size_t(d) * n]), order(new int[n]), spare(new int[n]),
          projection(new double[n]), direction(d) {}
};

// Makes room for nodes 0..count-1 in every node array.
void hold(Nodes& t, int d, int count) {
    t.pivots.resize(std::size_t(d) * count);
    t.radius.resize(count);
    t.jumpindex.resize(2 * std::size_t(count));
    t.kids.resize(2 * std::size_t(count));
}

template <int D>
GrowStatus build(const double* x, int d, int n, int a, double* order, Nodes& t) {
    d = dims<D>(d);
    Scratch s(d, n);
    if (d > 0) std::memcpy(s.points.get(), x, sizeof(double) * d * std::size_t(n));
    for (int i = 0; i < n; ++i) s.order[i] = i;

    int h = 0;
    hold(t, d, 1);
    s.stack.push_back({0, 0, n - 1});
    while (!s.stack.empty()) {
        auto [e, f, l] = s.stack.back();
        s.stack.pop_back();
        int cnt = l - f + 1;
        const double* run = gw::col(s.points.get(), d, f);

        double* mu = gw::col(t.pivots.data(), d, e);
        centre<D>(run, d, cnt, mu);
        double far;
        farthest<D>(run, d, cnt, mu, far);
        double r = std::sqrt(far);
        t.radius[e] = r;
        t.jumpindex[2 * std::size_t(e)] = f + 1;
        t.jumpindex[2 * std::size_t(e) + 1] = l + 1;
        if (cnt < a || r < 0.0001) {
            t.kids[2 * std::size_t(e)] = -1;
            t.kids[2 * std::size_t(e) + 1] = -1;
            continue;
        }
        t.kids[2 * std::size_t(e)] = h + 2;
        t.kids[2 * std::size_t(e) + 1] = h + 3;

        // R * 2^-15 < 1, so the start lies in the run; the product is exact.
        int start = int(std::floor(draw() * 0x1p-15 * cnt));
        int pa = farthest<D>(run, d, cnt, gw::col(run, d, start), far);
        int pb = farthest<D>(run, d, cnt, gw::col(run, d, pa), far);
        const double *ya = gw::col(run, d, pa), *yb = gw::col(run, d, pb);
        double* v = s.direction.data();
        for (int j = 0; j < d; ++j) v[j] = ya[j] - yb[j];

        double* proj = s.projection.get();
        double sum = 0.0;
        for (int p = 0; p < cnt; ++p) {
            proj[p] = gw::dotp(d, gw::col(run, d, p), v);
            sum += proj[p];
        }
        double tau = sum / cnt;

        // Stable partition of the run: the first side moves forward in
        // place, the second waits in the spare arrays. A NaN projection
        // fails the test and goes to the second side. Both copies are made
        // and only one count moves: the side is as good as random, so a
        // branch on it would be mispredicted half the time.
        int *ord = s.order.get() + f, *spare = s.spare.get();
        double *pts = gw::col(s.points.get(), d, f), *spare_pts = s.spare_points.get();
        int K = 0, J = 0;
        for (int p = 0; p < cnt; ++p) {
            bool first = tau < proj[p];
            // K <= p: the column and the entry at K have been read.
            const double* y = gw::col(pts, d, p);
            double *to_first = gw::col(pts, d, K), *to_spare = gw::col(spare_pts, d, J);
            for (int j = 0; j < d; ++j) {
                double c = y[j];
                to_first[j] = c;
                to_spare[j] = c;
            }
            int w = ord[p];
            ord[K] = w;
            spare[J] = w;
            K += first;
            J += !first;
        }
        if (K == 0 || J == 0) return GrowStatus::empty_child;
        std::memcpy(ord + K, spare, sizeof(int) * J);
        std::memcpy(gw::col(pts, d, K), spare_pts, sizeof(double) * d * std::size_t(J));

        hold(t, d, h + 3);
        s.stack.push_back({h + 1, f, f + K - 1});
        s.stack.push_back({h + 2, f + K, l});
        h += 2;
    }
    t.m = h + 1;
    for (int i = 0; i < n; ++i) order[i] = gw::to_number(s.order[i]);
    return GrowStatus::ok;
}

}  // namespace

GrowStatus grow(const double* x, int d, int n, int a, double* order, Nodes& nodes) {
    nodes = Nodes{};
    if (n == 0) return GrowStatus::ok;
    try {
        return with_dims(d, [&](auto dim) { return build<decltype(dim)::value>(x, d, n, a, order, nodes); });
    } catch (const std::bad_alloc&) {
        nodes = Nodes{};
        return GrowStatus::no_memory;
    }
}

}  // namespace balltree
