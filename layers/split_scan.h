// The one scan behind every layer split search, and the policies of the five
// searches. Included by split_serial.cpp and split_threaded.cpp only.
//
// Each node of the layer has one record: its count N and target sums S, the
// count n_l and sums S_l of its points scanned so far in this column, the
// value of its last scanned point, the best impurity with its threshold, and
// the means of the two children of the best split (both start at the node's
// mean). Candidates are split points between two consecutive points of a
// node whose values strictly increase; each is evaluated before the point at
// that position joins the left side. Squared targets are the same for every
// split of a node, so -(S_l^2 / n_l + (S - S_l)^2 / (N - n_l)) orders the
// splits exactly as their squared errors do.
//
// Every column starts from records set up afresh from the node state. That
// serves all five searches: a set reset after each column (the several-column
// serial search) holds exactly what a fresh set holds.
#pragma once

#include "arith.h"
#include "index.h"
#include "split.h"
#include "team.h"

#include <cfloat>
#include <new>
#include <stdexcept>
#include <vector>

namespace layers {

// ---- a test without divisions -------------------------------------------------
// Every policy's candidate is a function of T = fl(fl(S_l^2 / n_l) +
// fl(R / (N - n_l))), the computed sum of the two quotients (the order of two
// terms does not change a rounded sum, and rounding to nearest is symmetric,
// so (-L) - R = -(L + R) to the bit), and does not increase as T grows. For
// the best of a node, bound() gives b = B (1 - 2^-40) rounded, where any
// T <= B makes a candidate that cannot replace that best; NaN when it finds
// no such B in [2^-800, 2^800]. Then
//     S_l^2 (N - n_l) + R n_l < (b n_l) (N - n_l),
// both sides computed in doubles, proves T < B without dividing: with n_l
// and N - n_l from 1 to 2^33 and b in that range, each side is within a few
// roundings of its exact value (an underflowing product is off by far less
// than 2^-40 of the right side), and T is within two roundings of the exact
// sum. The test is made only where N - n_l >= 1: multiplying by a count of
// zero or below proves nothing (a negative one turns the inequality round),
// and a node's stated count may be below the positions that name it. That,
// a NaN or infinite side and a NaN bound all fail the test, and the
// candidate is evaluated and tested as written.
// Most candidates of a scan are far from their node's best, so the two
// divisions are left for the few that come near.

constexpr double kMargin = 1.0 - 0x1p-40;

// b for a bound B that holds exactly when not NaN.
inline double margin_bound(double B) {
    if (!(B >= 0x1p-800 && B <= 0x1p800)) return __builtin_nan("");
    return B * kMargin;
}

// The largest T found for which off - T stays at or above best (the
// subtraction rounds monotonically, so every smaller T does too); NaN if a
// few steps find none.
inline double below_offset(double best, double off) {
    double t = off - best;
    for (int step = 0; step < 4; ++step) {
        if (off - t >= best) return t;
        t = __builtin_nextafter(t, -__builtin_inf());
    }
    return __builtin_nan("");
}

// ---- what differs between the searches ---------------------------------------
// candidate(): lsq = S_l^2 and rsq = (S - S_l)^2 (sums over the outputs),
// nl = n_l and nr = N - n_l as doubles, off the column's offset. Each policy
// keeps one fixed evaluation order. bound() belongs to the test without
// divisions below.

// One column; the offset is added only to the reported impurity.
struct OneColumn {
    static constexpr double start = 1.0;
    static constexpr bool balanced = false, threaded = false;
    // Order: (-(S_l^2) / n_l) - R.
    static double candidate(double lsq, double nl, double rsq, double nr, double) {
        return (-lsq / nl) - rsq / nr;
    }
    // Ordered tests: the first candidate is taken whatever it is (best is
    // still 1.0, and every candidate of a sound node is at most 0), NaN too,
    // after which nothing replaces a NaN best.
    static bool replaces(double best, double k) { return best > 0.0 || best > k; }
    static double report(double best, double off) { return off + best; }
    // -T >= best when T <= -best, once best <= 0.
    static double bound(double best, double) { return best <= 0.0 ? margin_bound(-best) : __builtin_nan(""); }
};

// Several columns in order; the offset is inside the candidate, so while the
// best is above zero every candidate replaces it.
struct ColumnsInOrder {
    static constexpr double start = 1.0;
    static constexpr bool balanced = false, threaded = false;
    // Order: off - (R + L).
    static double candidate(double lsq, double nl, double rsq, double nr, double off) {
        return off - (rsq / nr + lsq / nl);
    }
    static bool replaces(double best, double k) { return best > 0.0 || best > k; }
    static double report(double best, double) { return best; }
    static double bound(double best, double off) {
        return best <= 0.0 ? margin_bound(below_offset(best, off)) : __builtin_nan("");
    }
};

// Several columns shared among threads: strictly lower only, so a NaN
// candidate never enters and the first finite one always does.
struct ColumnsShared {
    static constexpr double start = DBL_MAX;
    static constexpr bool balanced = false, threaded = true;
    // Order: off - (R + L); for o outputs off - (R / (N - n_l) + L / n_l)
    // with L and R summed over the outputs in output order from 0.
    static double candidate(double lsq, double nl, double rsq, double nr, double off) {
        return off - (rsq / nr + lsq / nl);
    }
    static bool replaces(double best, double k) { return best > k; }
    static double report(double best, double) { return best; }
    static double bound(double best, double off) { return margin_bound(below_offset(best, off)); }
};

// The same with the balance limit: the left side must hold between one tenth
// and nine tenths of the node, both ends included.
struct ColumnsSharedBalanced : ColumnsShared {
    static constexpr bool balanced = true;
};

// n_l / N within the limit; count is N as a double.
inline bool within_limit(double left_count, double count) {
    double ratio = left_count / count;
    return ratio >= 0.1 && ratio <= 0.9;
}

// ---- records -------------------------------------------------------------------

// Counts are kept as doubles: n_l and N are whole numbers below 2^31 in
// magnitude, so adding 1 to n_l and N - n_l are exact, the same numbers the
// integers give.
struct Record {
    // Read and written at every point of the node.
    double last;        // value of the node's previously scanned point (NaN before the first)
    double left_count;  // n_l
    double count;       // N
    // One output: the statistics themselves. Several: unused; the o-vectors
    // S, S_l, left mean, right mean lie in Stats::vectors at 4oj.
    double sum, left_sum;
    // Written when a candidate replaces the best.
    double best;       // best impurity so far
    double bound;      // V::bound(best, offset)
    double threshold;  // midpoint of the best split so far
    double left_mean, right_mean;
};

// The records of one scan: n records and, for a runtime number of outputs,
// 4o doubles per node.
struct Stats {
    Record* records;
    double* vectors;
};

// ---- the scan --------------------------------------------------------------------

// Positions between a point's prefetch and its use, and between the check
// of its node number and its use (powers of two, kNear < kAhead).
constexpr int kAhead = 64, kNear = 16;

using gw::prefetch;

// Scans feature column i and writes row i of the results. Outputs is the
// number of outputs when it is known when compiling (1 keeps the statistics
// in the record itself), 0 for in.o outputs. Returns bad_point
// or bad_node, at the first position that names no point or no node, with
// the row unwritten.
template <class V, int Outputs>
gw::Status scan_column(const Layer& in, const Splits& out, int i, Stats st) {
    const int m = in.m, g = in.g, n = in.n, o = Outputs > 0 ? Outputs : in.o;
    const std::ptrdiff_t width = 4 * std::ptrdiff_t(o);
    Record* rec = st.records;
    const double nan = __builtin_nan("");
    int f = 0;
    gw::to_index(in.features[i], in.noffsets, f);  // checked before the scan
    const double off = in.offsets[f];
    const double start_bound = V::bound(V::start, off);

    for (int j = 0; j < n; ++j) {
        Record& r = rec[j];
        r.threshold = 0.0;
        r.best = V::start;
        r.bound = start_bound;
        r.last = nan;  // no candidate at a node's first point
        int count = 0;
        gw::to_count(in.counts[j], count);  // checked before the scan
        r.left_count = 0.0;
        r.count = double(count);
        if constexpr (Outputs == 1) {
            r.sum = in.sums[j];
            r.left_sum = 0.0;
            r.left_mean = r.right_mean = in.means[j];
        } else {
            double* s = st.vectors + width * j;
            const double* sums = gw::col(in.sums, o, j);
            const double* means = gw::col(in.means, o, j);
            for (int k = 0; k < o; ++k) {
                s[k] = sums[k];
                s[o + k] = 0.0;
                s[2 * o + k] = s[3 * o + k] = means[k];
            }
        }
    }

    const double* values = gw::col(in.values, m, i);
    const double* points = gw::col(in.points, m, i);
    // Local copies: the record stores could otherwise alias them.
    const double* const targets = in.targets;
    const double* const nodes = in.nodes;
    const int npoints = in.npoints;

    // Targets and node numbers are read at the point named, all over memory:
    // each point number is converted and checked kAhead positions early, its
    // node number and targets are asked for then, so that their loads overlap
    // instead of waiting one after another. The node number, arrived by then,
    // is converted and checked kNear positions early, so that the record it
    // names is known before its position comes. The scan stops before the
    // first position whose point number names no point (end) or whose node
    // number names no node (stop); the first one in position order decides,
    // and a point number is always checked before the node number it leads to.
    int ahead[kAhead], near_node[kNear];
    int end = m, stop = m;
    auto look_ahead = [&](int a) {
        int q;
        if (!gw::to_index(points[a], npoints, q)) {
            end = a;
            return;
        }
        ahead[a % kAhead] = q;
        prefetch(nodes + q);
        prefetch(gw::col(targets, o, q));
    };
    auto look_near = [&](int b) {
        int j;
        if (!gw::to_index(nodes[ahead[b % kAhead]], n, j)) {
            stop = b;
            return;
        }
        near_node[b % kNear] = j;
    };
    for (int a = 0; a < kAhead && a < end; ++a) look_ahead(a);
    for (int b = 0; b < kNear && b < end && b < stop; ++b) look_near(b);

    for (int p = 0; p < end && p < stop; ++p) {
        // Both taken before their places are filled for a later position.
        const int q = ahead[p % kAhead], j = near_node[p % kNear];
        if (p + kAhead < end) look_ahead(p + kAhead);
        if (p + kNear < end && p + kNear < stop) look_near(p + kNear);
        Record& r = rec[j];
        [[maybe_unused]] double* s = Outputs == 1 ? nullptr : st.vectors + width * j;
        const double v = values[p];

        // Ordered comparison: equal values and a NaN on either side give none.
        if (v > r.last && (!V::balanced || within_limit(r.left_count, r.count))) {
            const double nl = r.left_count, nr = r.count - nl;
            double lsq, rsq;
            if constexpr (Outputs == 1) {
                lsq = gw::square(r.left_sum);
                rsq = gw::square(r.sum - r.left_sum);
            } else {
                lsq = 0.0;
                rsq = 0.0;
                for (int k = 0; k < o; ++k) {
                    lsq += gw::square(s[o + k]);
                    rsq += gw::square(s[k] - s[o + k]);
                }
            }
            // The test without divisions first (see bound()); n_l >= 1 here.
            if (!(nr > 0.0 && lsq * nr + rsq * nl < (r.bound * nl) * nr)) {
                const double cand = V::candidate(lsq, nl, rsq, nr, off);
                if (V::replaces(r.best, cand)) {
                    r.best = cand;
                    r.bound = V::bound(cand, off);
                    r.threshold = (r.last + v) * 0.5;
                    if constexpr (Outputs == 1) {
                        r.left_mean = r.left_sum / nl;
                        r.right_mean = (r.sum - r.left_sum) / nr;
                    } else {
                        for (int k = 0; k < o; ++k) {
                            s[2 * o + k] = s[o + k] / nl;
                            s[3 * o + k] = (s[k] - s[o + k]) / nr;
                        }
                    }
                }
            }
        }

        r.left_count += 1.0;
        if constexpr (Outputs == 1) {
            r.left_sum += targets[q];
        } else {
            const double* y = gw::col(targets, o, q);
            for (int k = 0; k < o; ++k) s[o + k] += y[k];
        }
        r.last = v;
    }
    if (stop < m) return gw::Status::bad_node;
    if (end < m) return gw::Status::bad_point;

    for (int j = 0; j < n; ++j) {
        const Record& r = rec[j];
        gw::col(out.thresholds, g, j)[i] = r.threshold;
        gw::col(out.impurities, g, j)[i] = V::report(r.best, off);
        const int left = 2 * o * j;  // fits: the frame keeps 2on below 2^31
        if constexpr (Outputs == 1) {
            gw::col(out.children, g, left)[i] = r.left_mean;
            gw::col(out.children, g, left + 1)[i] = r.right_mean;
        } else {
            const double* s = st.vectors + width * j;
            for (int k = 0; k < o; ++k) {
                gw::col(out.children, g, left + k)[i] = s[2 * o + k];
                gw::col(out.children, g, left + o + k)[i] = s[3 * o + k];
            }
        }
    }
    return gw::Status::ok;
}

// Every feature column of the layer. Counts and feature numbers are checked
// first; then each scan checks its point and node numbers as it goes. A
// threaded search shares the columns among a team of at most
// gw::team_size(g) threads (gateway/team.h; never more than the columns, nor
// than the layer's work pays for), each thread with its own records, made
// before the loop for the threads whose records there is room for, and
// records each column's outcome; the first failing column in column order
// decides, as in the serial order. Where the team is the calling thread
// alone, it scans in order and stops at the first failure.
template <class V, int Outputs>
gw::Status search(const Layer& in, const Splits& out) {
    int c;
    for (int j = 0; j < in.n; ++j)
        if (!gw::to_count(in.counts[j], c)) return gw::Status::bad_count;
    for (int i = 0; i < in.g; ++i)
        if (!gw::to_index(in.features[i], in.noffsets, c)) return gw::Status::bad_feature;

    // A column costs a few operations per position and output, and as many
    // per node to set up its records and write its row.
    const double work = double(in.g) * (double(in.m) * (6 + 2.0 * in.o) + double(in.n) * (8 + 4.0 * in.o));
    gw::Team team(V::threaded ? in.g : 1, gw::ops(work));
    const std::size_t width = Outputs == 1 ? 0 : 4 * std::size_t(in.o) * in.n;
    // A column's work, as a look at the interrupt counts it; each thread
    // looks with its own count, the calling thread asking the host.
    const long long column_work = gw::ops(work / (in.g > 0 ? in.g : 1)) + 1;
    team.interrupt = in.interrupt;
    struct Storage {
        std::vector<Record> records;
        std::vector<double> vectors;
        gw::Watch watch;
    };
    std::vector<Storage> storage;
    std::vector<gw::Status> status;
    try {
        storage.reserve(std::size_t(team.threads));
        if (team.threads > 1) status.resize(in.g, gw::Status::ok);
    } catch (const std::exception&) {
        return gw::Status::no_memory;
    }
    const bool made = gw::per_thread(team, [&](int slot) {
        try {
            storage.push_back(Storage{{}, {}, gw::Watch(*in.interrupt, slot == 0)});
            storage.back().records.resize(std::size_t(in.n));
            storage.back().vectors.resize(width);
            return true;
        } catch (const std::exception&) {  // bad_alloc, or length_error past the largest vector
            storage.pop_back();
            return false;
        }
    });
    if (!made) return gw::Status::no_memory;

    auto stats = [&](int slot) { return Stats{storage[slot].records.data(), storage[slot].vectors.data()}; };
    if (team.threads == 1) {
        Stats st = stats(0);
        for (int i = 0; i < in.g; ++i) {
            if (storage[0].watch.done(column_work)) return gw::Status::interrupted;
            gw::Status s = scan_column<V, Outputs>(in, out, i, st);
            if (s != gw::Status::ok) return s;
        }
        return gw::Status::ok;
    }

    gw::share(team, in.g, [&](int i, int slot) {
        if (storage[slot].watch.done(column_work)) {
            status[i] = gw::Status::interrupted;
            return;
        }
        Stats st = stats(slot);
        status[i] = scan_column<V, Outputs>(in, out, i, st);
    });
    for (gw::Status s : status)
        if (s != gw::Status::ok) return s;
    return in.interrupt->stopped() ? gw::Status::interrupted : gw::Status::ok;
}

}  // namespace layers
