// The builder keeps the points of every run contiguous, in the run's order,
// so that each of a node's passes (radius, two farthest-point scans,
// projections) streams through memory; a split gathers the run's columns in
// their new order once, and sums each child's centre on the way. Wide points
// (a dimension read at run time) are built with AVX2 where the processor has
// it, four points per register in the scans, or AVX-512, eight points; three
// coordinates with AVX-512, eight points per register in the scans and the
// projections; every form with the same additions in the same order as
// without it.
//
// The threaded build (grow_threaded) builds the same tree: one draw per
// split in processing order ties every split to the splits before it (a
// node's draw is the one after all draws of the subtrees processed before
// it, whose number is known only once they are built), so the nodes are
// split one after another, in the same order, and the threads share the
// passes over the points of each node large enough to pay for it. Every
// distance and projection is the same computation whichever thread makes
// it; a farthest point is combined from the threads' stretches by its
// distance, the earlier position winning ties, as the one scan in order
// decides; every sum is taken in the same order.
#include "grow.h"

#include "arith.h"
#include "dims.h"
#include "lanes.h"
#include "index.h"
#include "team.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace balltree {

namespace {

// Offsets in the run of the points at offsets [begin, end) farthest from
// each of the K points ref[k], into best[k], and their squared distances in
// far[k], in one sweep over the points. The best starts at 0 and only a
// strictly greater distance replaces it: the earliest of equal distances
// wins, and with no point at a positive distance (or only NaN) the answer
// is begin. `wide`: with the AVX2 form of the four-point distance.
// What `wide` says a build may use (see build_for): 0 the baseline, else
// the AVX2 forms at a dimension read at run time; wide_avx512 also the
// AVX-512 forms, there and at three coordinates.
constexpr int wide_avx2 = 1, wide_avx512 = 2;

#ifdef GW_X86_DISPATCH
// farthest_of at three coordinates for processors with AVX-512, eight points
// at a time from `begin` while eight are left: each lane keeps the farthest
// of its own points (every eighth), replaced only by a strictly greater
// distance; the lanes are then combined by distance, the earlier position
// winning ties, which is what one scan in order picks. Returns where the
// points it took end; far and best hold their farthest.
template <int K>
__attribute__((target("avx512f"))) int farthest8_d3(const double* run, int begin, int end, const double* const* ref,
                                                    double* far, int* best) {
    int p = begin;
    __m512d lane_far[K];
    __m512i lane_best[K];
    for (int k = 0; k < K; ++k) lane_far[k] = _mm512_setzero_pd(), lane_best[k] = _mm512_set1_epi64(begin);
    __m512i at = _mm512_add_epi64(_mm512_set1_epi64(begin), _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7));
    for (; p + 8 <= end; p += 8) {
        for (int k = 0; k < K; ++k) {
            const __m512d s = sqdist8_d3(gw::col(run, 3, p), ref[k]);
            const __mmask8 farther = _mm512_cmp_pd_mask(s, lane_far[k], _CMP_GT_OQ);
            lane_far[k] = _mm512_mask_mov_pd(lane_far[k], farther, s);
            lane_best[k] = _mm512_mask_mov_epi64(lane_best[k], farther, at);
        }
        at = _mm512_add_epi64(at, _mm512_set1_epi64(8));
    }
    for (int k = 0; k < K; ++k) {
        alignas(64) double f[8];
        alignas(64) long long b[8];
        _mm512_store_pd(f, lane_far[k]);
        _mm512_store_si512(b, lane_best[k]);
        far[k] = 0.0, best[k] = begin;
        for (int i = 0; i < 8; ++i)
            if (f[i] > far[k] || (f[i] == far[k] && b[i] < best[k])) far[k] = f[i], best[k] = int(b[i]);
    }
    return p;
}

// project_in at three coordinates for processors with AVX-512, eight points
// at a time while eight are left; returns where the points it took end.
__attribute__((target("avx512f"))) inline int project8_d3(const double* run, int begin, int end, const double* v,
                                                         double* proj) {
    int p = begin;
    for (; p + 8 <= end; p += 8) _mm512_storeu_pd(proj + p, dotp8_d3(gw::col(run, 3, p), v));
    return p;
}
#endif

template <int D, int wide, int K>
void farthest_of(const double* run, int d, int begin, int end, const double* const* ref, double* far, int* best) {
    d = dims<D>(d);
    int p = begin;
    for (int k = 0; k < K; ++k) far[k] = 0.0, best[k] = begin;
#ifdef GW_X86_DISPATCH
    if constexpr (D == 3 && wide) p = farthest8_d3<K>(run, begin, end, ref, far, best);
    if constexpr (D == 0 && wide == wide_avx512) {
        for (; p + 7 < end; p += 8) {
            const double* y[8];
            for (int i = 0; i < 8; ++i) y[i] = gw::col(run, d, p + i);
            for (int k = 0; k < K; ++k) {
                double s[8];
                sqdist8_avx512(d, y, ref[k], s);
                for (int i = 0; i < 8; ++i) {
                    if (s[i] > far[k]) {
                        far[k] = s[i];
                        best[k] = p + i;
                    }
                }
            }
        }
    }
#endif
    // Four points at a time: four independent sums, two or four points per
    // register where the machine has them.
    for (; p + 3 < end; p += 4) {
        for (int k = 0; k < K; ++k) {
            double s[4];
            if constexpr (wide && D == 0)
                sqdist_bounded4_avx2(d, gw::col(run, d, p), ref[k], std::numeric_limits<double>::infinity(), s);
            else
                sqdist_bounded4<D>(d, gw::col(run, d, p), ref[k], std::numeric_limits<double>::infinity(), s);
            for (int i = 0; i < 4; ++i) {
                if (s[i] > far[k]) {
                    far[k] = s[i];
                    best[k] = p + i;
                }
            }
        }
    }
    for (; p < end; ++p) {
        for (int k = 0; k < K; ++k) {
            double s = gw::sqdist(d, ref[k], gw::col(run, d, p));
            if (s > far[k]) {
                far[k] = s;
                best[k] = p;
            }
        }
    }
}

// The projections t_p = dotp(point p, v) of the points at offsets
// [begin, end) of the run into proj.
template <int D, int wide>
void project_in(const double* run, int d, int begin, int end, const double* v, double* proj) {
    d = dims<D>(d);
#ifdef GW_X86_DISPATCH
    if constexpr (D == 3 && wide) begin = project8_d3(run, begin, end, v, proj);
#endif
    for (int p = begin; p < end; ++p) {
        if constexpr (wide && D == 0)
            proj[p] = dotp_avx2(d, gw::col(run, d, p), v);
        else
            proj[p] = gw::dotp(d, gw::col(run, d, p), v);
    }
}

// A stretch of a shared pass, compiled for AVX2 as the whole build is where
// it runs with AVX2 (see build_avx2): a thread's stretch is one call, and
// the four-point distances and products inside it are built into it,
// rather than each a call of its own.
#ifdef GW_X86_DISPATCH
template <int D, int K>
__attribute__((target("avx2"), flatten)) void farthest_of_avx2(const double* run, int d, int begin, int end,
                                                              const double* const* ref, double* far, int* best) {
    farthest_of<D, wide_avx2, K>(run, d, begin, end, ref, far, best);
}
template <int D>
__attribute__((target("avx2"), flatten)) void project_in_avx2(const double* run, int d, int begin, int end,
                                                             const double* v, double* proj) {
    project_in<D, wide_avx2>(run, d, begin, end, v, proj);
}
template <int K>
__attribute__((target("avx512f"), flatten)) void farthest_of_d3_avx512(const double* run, int d, int begin, int end,
                                                                      const double* const* ref, double* far,
                                                                      int* best) {
    farthest_of<3, wide_avx512, K>(run, d, begin, end, ref, far, best);
}
template <int K>
__attribute__((target("avx512f"), flatten)) void farthest_of_avx512(const double* run, int d, int begin, int end,
                                                                   const double* const* ref, double* far, int* best) {
    farthest_of<0, wide_avx512, K>(run, d, begin, end, ref, far, best);
}
__attribute__((target("avx512f"), flatten)) inline void project_in_avx512(const double* run, int d, int begin, int end,
                                                                         const double* v, double* proj) {
    project_in<0, wide_avx512>(run, d, begin, end, v, proj);
}
__attribute__((target("avx512f"), flatten)) inline void project_in_d3_avx512(const double* run, int d, int begin,
                                                                            int end, const double* v,
                                                                            double* proj) {
    project_in<3, wide_avx512>(run, d, begin, end, v, proj);
}
#endif

template <int D, int wide, int K>
void farthest_stretch(const double* run, int d, int begin, int end, const double* const* ref, double* far, int* best) {
#ifdef GW_X86_DISPATCH
    if constexpr (wide && D == 3) return farthest_of_d3_avx512<K>(run, d, begin, end, ref, far, best);
    if constexpr (wide == wide_avx512 && D == 0) return farthest_of_avx512<K>(run, d, begin, end, ref, far, best);
    if constexpr (wide) return farthest_of_avx2<D, K>(run, d, begin, end, ref, far, best);
#endif
    farthest_of<D, false, K>(run, d, begin, end, ref, far, best);
}

template <int D, int wide>
void project_stretch(const double* run, int d, int begin, int end, const double* v, double* proj) {
#ifdef GW_X86_DISPATCH
    if constexpr (wide && D == 3) return project_in_d3_avx512(run, d, begin, end, v, proj);
    if constexpr (wide == wide_avx512 && D == 0) return project_in_avx512(run, d, begin, end, v, proj);
    if constexpr (wide) return project_in_avx2<D>(run, d, begin, end, v, proj);
#endif
    project_in<D, false>(run, d, begin, end, v, proj);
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

// Asks for the cache lines of the n doubles from y on, without waiting for
// them, where the compiler offers a way.
inline void fetch(const double* y, int n) {
#if defined(__GNUC__)
    const char* bytes = reinterpret_cast<const char*>(y);
    for (std::size_t b = 0; b < sizeof(double) * std::size_t(n); b += 64) __builtin_prefetch(bytes + b);
#else
    (void)y, (void)n;
#endif
}

// Copies the columns `which` of x (cnt of them) to `to` in that order and
// leaves their centre in mu, summed and divided as `centre` does it: the
// copy is the child's run, so the child's centre pass needs no pass of its
// own. Taken through the order, the columns lie anywhere in x: each is
// fetched a few columns ahead of its copy.
template <int D>
void gather_centre(const double* __restrict x, int d, const int* which, int cnt, double* __restrict to,
                   double* __restrict mu) {
    d = dims<D>(d);
    for (int r = 0; r < d; ++r) mu[r] = 0.0;
    constexpr int ahead = 8;
    for (int p = 0; p < cnt; ++p) {
        if (p + ahead < cnt) fetch(gw::col(x, d, which[p + ahead]), d);
        const double* __restrict y = gw::col(x, d, which[p]);
        double* __restrict dest = gw::col(to, d, p);
        for (int r = 0; r < d; ++r) {
            dest[r] = y[r];
            mu[r] += y[r];
        }
    }
    for (int r = 0; r < d; ++r) mu[r] /= cnt;
}

// How the passes over a node's run are made: on the calling thread, or
// shared among a team where the pass is large enough to pay for it.
struct Share {
    gw::Team* team = nullptr;  // null: every pass on the calling thread
    gw::Interrupt* interrupt = nullptr;  // looked at between nodes
    // The farthest point of each thread's stretches, a cache line apart.
    struct alignas(64) Far {
        double far;
        int best;
    };
    std::vector<Far> slots;
    // A pass of `work` operations (points times coordinates) is shared
    // where it gives each thread 2^18 of them, some hundreds of
    // microseconds: on this project's machines (processors on several
    // chips, shared with other work; a node's points in the caches of the
    // thread that gathered them) passes of 2^16 values a thread, shared out
    // at 15 threads, made a build of 50,000 points of 64 coordinates take
    // 1.4 times as long as on one thread, and of 2^12 two to three times.
    bool pays(long long work) const { return team && team->threads > 1 && work >= (1LL << 18) * team->threads; }
};

// Whether (far, best) beats (m.far, m.best): the greater distance, the
// earlier position on a tie. Distances here are never NaN (a scan keeps 0
// over a NaN), so this picks what one scan in position order picks.
inline bool beats(double far, int best, const Share::Far& m) { return far > m.far || (far == m.far && best < m.best); }

// farthest_of over the whole run of cnt points, its stretches shared out
// where that pays.
template <int D, int wide, int K>
void farthest_shared(Share& sh, const double* run, int d, int cnt, const double* const* ref, double* far, int* best) {
    if (!sh.pays((long long)cnt * dims<D>(d) * K)) return farthest_of<D, wide, K>(run, d, 0, cnt, ref, far, best);
    for (Share::Far& m : sh.slots) m = {0.0, cnt};
    gw::share_blocks(*sh.team, cnt, [&](int begin, int end, int slot) {
        double f[K];
        int i[K];
        farthest_stretch<D, wide, K>(run, d, begin, end, ref, f, i);
        for (int k = 0; k < K; ++k)
            if (beats(f[k], i[k], sh.slots[K * slot + k])) sh.slots[K * slot + k] = {f[k], i[k]};
    });
    for (int k = 0; k < K; ++k) {
        Share::Far m = {0.0, cnt};
        for (std::size_t t = k; t < sh.slots.size(); t += K)
            if (beats(sh.slots[t].far, sh.slots[t].best, m)) m = sh.slots[t];
        far[k] = m.far, best[k] = m.best;
    }
}

// The point of the run farthest from ref, and its squared distance in far.
template <int D, int wide>
int farthest(Share& sh, const double* run, int d, int cnt, const double* ref, double& far) {
    int best;
    farthest_shared<D, wide, 1>(sh, run, d, cnt, &ref, &far, &best);
    return best;
}

// The centre of a run whose points lie side by side: each coordinate
// summed over the run in position order, then divided. Shared out by
// coordinates, a cache line of them per stretch, where that pays: each
// coordinate's sum is the same whichever thread takes it.
template <int D>
void centre_shared(Share& sh, const double* run, int d, int cnt, double* mu) {
    d = dims<D>(d);
    if (d < 16 || !sh.pays((long long)cnt * d)) return centre<D>(run, d, cnt, mu);
    const int lines = (d + 7) / 8;
    gw::share(*sh.team, lines, [&](int line, int) {
        const int r0 = 8 * line, w = std::min(8, d - r0);
        // The sums stay in registers: kept in mu, each add would wait on
        // the store before it (mu might alias the points, as far as the
        // compiler knows).
        double sum[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (w == 8) {
            for (int p = 0; p < cnt; ++p) {
                const double* y = gw::col(run, d, p) + r0;
                for (int r = 0; r < 8; ++r) sum[r] += y[r];
            }
        } else {
            for (int p = 0; p < cnt; ++p) {
                const double* y = gw::col(run, d, p) + r0;
                for (int r = 0; r < w; ++r) sum[r] += y[r];
            }
        }
        for (int r = 0; r < w; ++r) mu[r0 + r] = sum[r] / cnt;
    });
}

// The projections of the run's points on v, t_p = dotp(point p, v), into
// proj; their sum from 0 in position order is returned.
template <int D, int wide>
double project(Share& sh, const double* run, int d, int cnt, const double* v, double* proj) {
    d = dims<D>(d);
    if (sh.pays((long long)cnt * d))
        gw::share_blocks(*sh.team, cnt,
                         [&](int begin, int end, int) { project_stretch<D, wide>(run, d, begin, end, v, proj); });
    else
        project_in<D, wide>(run, d, 0, cnt, v, proj);
    double sum = 0.0;
    for (int p = 0; p < cnt; ++p) sum += proj[p];
    return sum;
}

// The columns `which` of x (cnt of them) copied to `to` in that order, with
// the centre of the first `first` and of the rest into mu_a and mu_b, each
// summed and divided as `centre` does it (gather_centre, one pass each).
// Every coordinate of a centre is summed over its points in order, by one
// thread; shared, the two children are gathered side by side, each by one
// thread. (Cut finer, by points or by coordinates, two threads would write
// to the same cache lines, or each sum's order would change.)
template <int D>
void gather_children(Share& sh, const double* x, int d, const int* which, int first, int cnt, double* to,
                     double* mu_a, double* mu_b) {
    d = dims<D>(d);
    auto child = [&](int c, int) {
        if (c == 0) gather_centre<D>(x, d, which, first, to, mu_a);
        else gather_centre<D>(x, d, which + first, cnt - first, gw::col(to, d, first), mu_b);
    };
    if (sh.pays((long long)cnt * d)) return gw::share(*sh.team, 2, child);
    if (D == 0) return child(0, 0), child(1, 0);
    // At the fixed small dimensions each add of a centre waits on the one
    // before it: the two children's sums are made side by side, a point of
    // each in turn, so that two chains of adds run at once (about 10% off
    // the build at d = 3). Each sum still takes its points in order.
    const int second = cnt - first, both = std::min(first, second);
    double sa[D > 0 ? D : 1] = {}, sb[D > 0 ? D : 1] = {};
    const int* wb = which + first;
    double* tb = gw::col(to, d, first);
    constexpr int ahead = 8;
    auto take = [&](const int* w, double* t, double* sum, int p, int count) {
        if (p + ahead < count) fetch(gw::col(x, d, w[p + ahead]), d);
        const double* y = gw::col(x, d, w[p]);
        double* dest = gw::col(t, d, p);
        for (int r = 0; r < d; ++r) {
            dest[r] = y[r];
            sum[r] += y[r];
        }
    };
    int p = 0;
    for (; p < both; ++p) {
        take(which, to, sa, p, first);
        take(wb, tb, sb, p, second);
    }
    for (int q = p; q < first; ++q) take(which, to, sa, q, first);
    for (int q = p; q < second; ++q) take(wb, tb, sb, q, second);
    for (int r = 0; r < d; ++r) mu_a[r] = sa[r] / first, mu_b[r] = sb[r] / second;
}

// One draw in 0..32767: the low 15 bits of the C library's generator, which
// the builder never seeds.
int draw() { return std::rand() & 0x7FFF; }

// Working storage of a build over n points of dimension d. The root's run
// is x itself; every other node's points wait in `points`, at the node's
// positions, in the run's order: a split gathers each child's columns from
// x there, reading x through the new order. One buffer of d x n is all the
// extra memory the points take.
struct Scratch {
    std::unique_ptr<double[]> points;      // d x n
    std::unique_ptr<int[]> order, spare;   // 0-based data column of each position; second side of a split
    std::unique_ptr<double[]> projection;  // n
    std::vector<double> direction;         // d
    struct Pending {
        int node, first, last;
    };
    std::vector<Pending> stack;
    Scratch(int d, int n)
        : points(new double[std::size_t(d) * n]), order(new int[n]), spare(new int[n]), projection(new double[n]),
          direction(d) {}
};

// Makes room for nodes 0..count-1 in every node array.
void hold(Nodes& t, int d, int count) {
    t.pivots.resize(std::size_t(d) * count);
    t.radius.resize(count);
    t.jumpindex.resize(2 * std::size_t(count));
    t.kids.resize(2 * std::size_t(count));
}

template <int D, int wide>
gw::Status build(const double* x, int d, int n, int a, double* order, Nodes& t, Share& sh) {
    d = dims<D>(d);
    Scratch s(d, n);
    for (int i = 0; i < n; ++i) s.order[i] = i;

    int h = 0;
    hold(t, d, 1);
    s.stack.push_back({0, 0, n - 1});
    gw::Watch watch(*sh.interrupt, true);
    while (!s.stack.empty()) {
        auto [e, f, l] = s.stack.back();
        s.stack.pop_back();
        int cnt = l - f + 1;
        if (watch.done(5LL * cnt * d)) return gw::Status::interrupted;
        const double* run = e == 0 ? x : gw::col(s.points.get(), d, f);

        double* mu = gw::col(t.pivots.data(), d, e);
        if (e == 0) centre_shared<D>(sh, run, d, cnt, mu);  // a child's centre is made when its points are gathered
        // A node of at least `a` points splits unless its radius is below
        // 0.0001. Where its first point already lies clearly farther than
        // that from the centre, it splits whatever the others hold: its draw
        // is taken now, and one sweep finds both the radius and the point
        // farthest from the start. Otherwise the radius comes first, and the
        // draw only if the node splits. One sweep for two saves the loop's
        // own work at the fixed small dimensions (about 8% of the build at
        // d = 3); at wider points the sweeps are arithmetic, and two apart
        // run faster than one for both (about 5% at d = 16, 10% at d = 64).
        const bool splits = D != 0 && cnt >= a && gw::sqdist(d, mu, run) >= 2e-8;
        int start = 0, pa = 0;
        double far;
        if (splits) {
            start = int(std::floor(draw() * 0x1p-15 * cnt));  // R * 2^-15 < 1: the start lies in the run
            const double* refs[2] = {mu, gw::col(run, d, start)};
            double fars[2];
            int best[2];
            farthest_shared<D, wide, 2>(sh, run, d, cnt, refs, fars, best);
            far = fars[0], pa = best[1];
        } else {
            farthest<D, wide>(sh, run, d, cnt, mu, far);
        }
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

        if (!splits) {
            start = int(std::floor(draw() * 0x1p-15 * cnt));
            pa = farthest<D, wide>(sh, run, d, cnt, gw::col(run, d, start), far);
        }
        int pb = farthest<D, wide>(sh, run, d, cnt, gw::col(run, d, pa), far);
        const double *ya = gw::col(run, d, pa), *yb = gw::col(run, d, pb);
        double* v = s.direction.data();
        for (int j = 0; j < d; ++j) v[j] = ya[j] - yb[j];

        double* proj = s.projection.get();
        double tau = project<D, wide>(sh, run, d, cnt, v, proj) / cnt;

        // Stable partition of the order: points projecting strictly above
        // the mean go first, the rest (a NaN projection included) after
        // them. The side is as good as random, so each step stores to both
        // and moves one count, where a branch would be mispredicted half the
        // time.
        int K = 0;
        for (int p = 0; p < cnt; ++p) K += tau < proj[p];
        int J = cnt - K;
        if (K == 0 || J == 0) return gw::Status::empty_child;
        int *ord = s.order.get() + f, *spare = s.spare.get();
        int i = 0, j = 0;
        for (int p = 0; p < cnt; ++p) {
            bool first = tau < proj[p];
            int w = ord[p];
            ord[i] = w;  // i <= p: this entry has been read
            spare[j] = w;
            i += first;
            j += !first;
        }
        std::memcpy(ord + K, spare, sizeof(int) * J);
        hold(t, d, h + 3);
        double* to = gw::col(s.points.get(), d, f);
        gather_children<D>(sh, x, d, ord, K, cnt, to, gw::col(t.pivots.data(), d, h + 1),
                           gw::col(t.pivots.data(), d, h + 2));

        s.stack.push_back({h + 1, f, f + K - 1});
        s.stack.push_back({h + 2, f + K, l});
        h += 2;
    }
    t.m = h + 1;
    for (int i = 0; i < n; ++i) order[i] = gw::to_number(s.order[i]);
    return gw::Status::ok;
}

#ifdef GW_X86_DISPATCH
// The build with every pass in the AVX2 forms, all of it compiled for AVX2
// (flatten: everything it calls is built into it), for processors that have
// it. The same additions in the same order: the same tree.
template <int D>
__attribute__((target("avx2"), flatten)) gw::Status build_avx2(const double* x, int d, int n, int a, double* order,
                                                               Nodes& t, Share& sh) {
    return build<D, wide_avx2>(x, d, n, a, order, t, sh);
}
// With AVX-512 (lanes.h), for processors that have it: the distance scans
// eight points at a time, at three coordinates the projections too. The
// same tree.
template <int D>
__attribute__((target("avx512f"), flatten)) gw::Status build_avx512(const double* x, int d, int n, int a,
                                                                    double* order, Nodes& t, Share& sh) {
    return build<D, wide_avx512>(x, d, n, a, order, t, sh);
}
#endif

// The build for the dimension instance D, with the widest of `simd` and what
// the processor has: AVX2 or AVX-512 where the dimension is read at run time
// (wide points), AVX-512 at three coordinates, where eight points fill a
// register once their coordinates are regrouped. (The other fixed small
// dimensions keep the baseline.)
template <int D>
gw::Status build_for(const double* x, int d, int n, int a, double* order, Nodes& t, Share& sh, gw::Simd simd) {
#ifdef GW_X86_DISPATCH
    if constexpr (D == 0 || D == 3)
        if (simd >= gw::Simd::avx512 && gw::simd_available(gw::Simd::avx512))
            return build_avx512<D>(x, d, n, a, order, t, sh);
    if constexpr (D == 0)
        if (simd >= gw::Simd::avx2 && gw::simd_available(gw::Simd::avx2)) return build_avx2<D>(x, d, n, a, order, t, sh);
#endif
    (void)simd;
    return build<D, false>(x, d, n, a, order, t, sh);
}

gw::Status build_any(const double* x, int d, int n, int a, double* order, Nodes& nodes, Share& sh, gw::Simd simd) {
    nodes = Nodes{};
    if (n == 0) return gw::Status::ok;
    gw::Status status;
    try {
        if (sh.team) sh.slots.resize(2 * std::size_t(sh.team->threads));
        status = with_dims(d, [&](auto dim) { return build_for<decltype(dim)::value>(x, d, n, a, order, nodes, sh, simd); });
    } catch (const std::bad_alloc&) {
        status = gw::Status::no_memory;
    }
    if (status != gw::Status::ok) nodes = Nodes{};
    return status;
}

}  // namespace

gw::Status grow(const double* x, int d, int n, int a, double* order, Nodes& nodes, gw::Interrupt& interrupt,
                gw::Simd simd) {
    Share serial{nullptr, &interrupt, {}};
    return build_any(x, d, n, a, order, nodes, serial, simd);
}

gw::Status grow_threaded(const double* x, int d, int n, int a, double* order, Nodes& nodes,
                         gw::Interrupt& interrupt, gw::Simd simd) {
    // Five passes over d x n values per level of a tree some log2(n) levels deep.
    long long levels = 1;
    while (levels < 31 && (1LL << levels) < n) ++levels;
    gw::Team team(n, gw::ops(5.0 * d * n * levels), true);
    Share shared{&team, &interrupt, {}};
    return build_any(x, d, n, a, order, nodes, shared, simd);
}

}  // namespace balltree
