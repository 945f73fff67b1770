// marginloss through the in-process host: hand-made losses with exact
// distances (a hinge exactly at the margin among them), the loss and the
// gradient bit for bit against a plain transcription of the documented
// rounding order, the gradient against finite differences of the loss, the
// edge cases, the checks and their order, and our own refusals.
#include "memory_cap.h"
#include "messages.h"
#include "support.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

struct Problem {
    int d, n, kt, ki;
    std::vector<double> x;       // d x n
    std::vector<int16_t> t, i;   // kt x n, ki x n, 1-based
};

struct Result {
    std::vector<double> loss, gradient;
    bool ok = false;
};

Result run(const Problem& P, int nlhs = 2) {
    auto o = call("marginloss", nlhs, doubles(P.d, P.n, P.x), int16s(P.kt, P.n, P.t), int16s(P.ki, P.n, P.i));
    expect_ok(o);
    Result r;
    if (o.failed || o.results.empty() || !o.results[0]) return r;
    const mxArray* L = o.results[0].get();
    EXPECT_EQ(mxGetM(L), 1u);
    EXPECT_EQ(mxGetN(L), size_t(P.n));
    r.loss = values(L);
    if (nlhs >= 2) {
        const mxArray* G = o.results[1].get();
        EXPECT_EQ(mxGetM(G), size_t(P.d));
        EXPECT_EQ(mxGetN(G), size_t(P.n));
        r.gradient = values(G);
    }
    r.ok = true;
    return r;
}

// The loss and gradient written out plainly in the documented order of
// operations: target distances in four lanes (leftovers to lane 2) combined
// (s0 + s1) + (s2 + s3); impostor distances as groups ((q0 + q1) + q2) + q3
// added to one running sum, never stopped early; element-wise updates.
// `closest` gets the smallest |1 + D(p,t) - D(p,l)| over all hinges.
Result reference(const Problem& P, double* closest = nullptr, long* active = nullptr) {
    const int d = P.d;
    auto X = [&](int j, int c) { return P.x[size_t(c) * d + j]; };
    Result r;
    r.loss.assign(P.n, 0.0);
    r.gradient.assign(size_t(d) * P.n, 0.0);
    auto G = [&](int j, int c) -> double& { return r.gradient[size_t(c) * d + j]; };
    if (closest) *closest = INFINITY;
    if (active) *active = 0;
    for (int p = 0; p < P.n; ++p) {
        std::vector<double> reach;
        double pulls = 0, hinges = 0;
        for (int k = 0; k < P.kt; ++k) {
            int t = P.t[size_t(p) * P.kt + k] - 1;
            double s[4] = {0, 0, 0, 0};
            int j = 0;
            for (; j + 4 <= d; j += 4)
                for (int q = 0; q < 4; ++q) s[q] += (X(j + q, p) - X(j + q, t)) * (X(j + q, p) - X(j + q, t));
            for (; j < d; ++j) s[2] += (X(j, p) - X(j, t)) * (X(j, p) - X(j, t));
            double rk = ((s[0] + s[1]) + (s[2] + s[3])) + 1.0;
            reach.push_back(rk);
            pulls += rk - 1.0;
            for (j = 0; j < d; ++j) {
                G(j, p) = (X(j, p) - X(j, t)) + G(j, p);
                G(j, t) = G(j, t) - (X(j, p) - X(j, t));
            }
        }
        for (int m = 0; m < P.ki; ++m) {
            int l = P.i[size_t(p) * P.ki + m] - 1;
            double e = 0;
            int j = 0;
            for (; j + 4 <= d; j += 4) {
                double q[4];
                for (int a = 0; a < 4; ++a) q[a] = (X(j + a, p) - X(j + a, l)) * (X(j + a, p) - X(j + a, l));
                e += ((q[0] + q[1]) + q[2]) + q[3];
            }
            for (; j < d; ++j) e += (X(j, p) - X(j, l)) * (X(j, p) - X(j, l));
            for (int k = 0; k < P.kt; ++k) {
                if (closest) *closest = std::fmin(*closest, std::fabs(reach[k] - e));
                if (!(reach[k] > e)) continue;
                if (active) ++*active;
                int t = P.t[size_t(p) * P.kt + k] - 1;
                for (j = 0; j < d; ++j) {
                    G(j, p) = G(j, p) - (X(j, t) - X(j, l));
                    G(j, t) = G(j, t) - (X(j, p) - X(j, t));
                    G(j, l) = (X(j, p) - X(j, l)) + G(j, l);
                }
                hinges += reach[k] - e;
            }
        }
        r.loss[p] = (hinges + pulls) * 0.5;
    }
    r.ok = true;
    return r;
}

// Random points with coordinates scaled so that squared distances are of the
// order of the margin (about half of the hinges active), random lists in
// which repeats, the point itself and shared targets and impostors occur.
Problem random_problem(int d, int n, int kt, int ki, unsigned seed) {
    Problem P{d, n, kt, ki, uniform(size_t(d) * n, seed, -1, 1), {}, {}};
    double scale = d > 0 ? std::sqrt(3.0 / d) : 1.0;
    for (double& v : P.x) v *= scale;
    for (double v : numbers(size_t(kt) * n, n, seed + 1)) P.t.push_back(int16_t(v));
    for (double v : numbers(size_t(ki) * n, n, seed + 2)) P.i.push_back(int16_t(v));
    return P;
}

TEST(MarginLoss, HandMadeLosses) {
    // Points on exact coordinates: a = (0,0), b = (1,0), c = (0,2), e = (3,0).
    // Squared distances: ab 1, ac 4, ae 9, bc 5, be 4, ce 13.
    const std::vector<double> X = {0, 0, 1, 0, 0, 2, 3, 0};
    struct Case {
        const char* what;
        std::vector<int16_t> t, i;
        int kt, ki;
        std::vector<double> loss;
    };
    const Case cases[] = {
        // c: target a (4), impostor b (5): 1 + 4 - 5 = 0, exactly at the
        // margin, so no hinge; likewise e: target b (4), impostor c (13).
        {"pull only, one hinge exactly at the margin", {2, 1, 1, 2}, {3, 3, 2, 3}, 1, 1, {0.5, 0.5, 2, 2}},
        // a: target c (4), impostor b (1): hinge 4 -> (4 + 4)/2.
        // c: target a (4), impostor c itself (0): hinge 5 -> (4 + 5)/2.
        {"active hinges, impostor = point", {3, 1, 1, 2}, {2, 3, 3, 3}, 1, 1, {4, 0.5, 4.5, 2}},
        // a: targets b, c (1, 4); impostors b (1) and e (9): hinges
        // (1 + 1 - 1) + (1 + 4 - 1) = 5, none for e -> (5 + 5)/2.
        // b: target a twice (1), impostor a twice: four hinges of 1 -> (2 + 4)/2.
        // c: target a twice (4), impostor a twice: four hinges of 1 -> (8 + 4)/2.
        // e: target b twice (4), impostor a twice (9): none -> 8/2.
        {"repeats, impostor = target", {2, 3, 1, 1, 1, 1, 2, 2}, {2, 4, 1, 1, 1, 1, 1, 1}, 2, 2, {5, 3, 6, 4}},
        // a: target a itself twice (0): the bound is 1, impostor b (1) sits
        // exactly at the margin: loss 0. b: target b itself twice, impostors
        // a (at the margin) and b (0): two hinges of 1 -> 2/2. c, e: targets
        // at 4, impostors at 4: four hinges of 1 each -> (8 + 4)/2.
        {"target = point", {1, 1, 2, 2, 1, 1, 2, 2}, {2, 2, 1, 2, 1, 1, 2, 2}, 2, 2, {0, 1, 6, 6}},
    };
    for (const auto& c : cases) {
        Problem P{2, 4, c.kt, c.ki, X, c.t, c.i};
        Result ours = run(P), ref = reference(P);
        EXPECT_EQ(ours.loss, c.loss) << c.what;
        EXPECT_EQ(ours.gradient, ref.gradient) << c.what;
    }
}

TEST(MarginLoss, GradientOfHandMadeCase) {
    // a = (0,0), b = (1,0), c = (0,2); targets c, a, a; impostors b, c, c.
    // a: pull (a - c) on a and -(a - c) on c; hinge with l = b: -(c - b) on
    // a, -(a - c) on c, (a - b) on b. b: pull only. c: pull, and a hinge
    // with itself as impostor: -(a - c) on c, -(c - a) on c, 0 on c.
    Problem P{2, 3, 1, 1, {0, 0, 1, 0, 0, 2}, {3, 1, 1}, {2, 3, 3}};
    Result r = run(P);
    EXPECT_EQ(r.loss, (std::vector<double>{4, 0.5, 4.5}));
    EXPECT_EQ(r.gradient, (std::vector<double>{0, -8, 0, 0, 0, 8}));
}

TEST(MarginLoss, BitForBitAgainstPlainOrder) {
    // Widths around the groups of four, impostor counts around the batches of
    // four, lists with repeats and self-references.
    struct Case {
        int d, n, kt, ki;
    };
    const Case cases[] = {{1, 20, 3, 5},  {3, 30, 2, 7},  {4, 25, 3, 4},   {5, 40, 3, 9},
                          {7, 30, 1, 30}, {8, 50, 4, 3},  {13, 60, 3, 30}, {50, 200, 3, 30},
                          {50, 80, 5, 1}, {9, 300, 3, 31}};
    long active = 0, hinges = 0;
    for (const auto& c : cases) {
        Problem P = random_problem(c.d, c.n, c.kt, c.ki, 100 + c.d * 7 + c.ki);
        long a = 0;
        Result ref = reference(P, nullptr, &a);
        Result ours = run(P);
        EXPECT_EQ(ours.loss, ref.loss) << "d=" << c.d << " ki=" << c.ki;
        EXPECT_EQ(ours.gradient, ref.gradient) << "d=" << c.d << " ki=" << c.ki;
        active += a;
        hinges += long(c.n) * c.kt * c.ki;
    }
    // Both sides of the hinges are exercised.
    EXPECT_GT(active, hinges / 10);
    EXPECT_LT(active, hinges * 9 / 10);
}

TEST(MarginLoss, GradientMatchesFiniteDifferences) {
    // Away from every hinge's kink the loss is quadratic in X, so central
    // differences of the summed loss are exact up to rounding.
    Problem P = random_problem(6, 15, 3, 6, 42);
    double closest = 0;
    reference(P, &closest);
    ASSERT_GT(closest, 1e-3) << "a hinge lies too near its kink for this test";
    Result r = run(P);
    auto total = [](const Problem& Q) {
        double s = 0;
        for (double v : run(Q).loss) s += v;
        return s;
    };
    const double h = 1e-6;
    for (size_t c = 0; c < P.x.size(); ++c) {
        Problem up = P, down = P;
        up.x[c] += h;
        down.x[c] -= h;
        double fd = (total(up) - total(down)) / (2 * h);
        EXPECT_NEAR(r.gradient[c], fd, 1e-6 * (1 + std::fabs(fd))) << "element " << c;
    }
}

TEST(MarginLoss, EdgeCases) {
    // n = 0: a 1 x 0 loss row and a d x 0 gradient.
    Result r = run(Problem{3, 0, 2, 5, {}, {}, {}});
    EXPECT_TRUE(r.loss.empty());
    EXPECT_TRUE(r.gradient.empty());
    // Lists of the largest row count hold no entry without a point: no
    // scratch is taken for their rows.
    auto none = int16s(2147483647, 0, {});
    auto o = call("marginloss", 2, doubles(2, 0), none, none);
    expect_ok(o);
    EXPECT_EQ(mxGetN(o.results[0].get()), 0u);
    EXPECT_EQ(mxGetM(o.results[1].get()), 2u);

    Problem P = random_problem(5, 30, 3, 10, 9);

    // kt = 0: all zero, whatever the impostors.
    r = run(Problem{P.d, P.n, 0, P.ki, P.x, {}, P.i});
    EXPECT_EQ(r.loss, std::vector<double>(P.n, 0.0));
    EXPECT_EQ(r.gradient, std::vector<double>(P.x.size(), 0.0));

    // ki = 0: half the summed target distances, the pull terms only.
    Problem pull{P.d, P.n, P.kt, 0, P.x, P.t, {}};
    r = run(pull);
    Result ref = reference(pull);
    EXPECT_EQ(r.loss, ref.loss);
    EXPECT_EQ(r.gradient, ref.gradient);
    for (int p = 0; p < P.n; ++p) {
        double s = 0;
        for (int k = 0; k < P.kt; ++k)
            for (int j = 0; j < P.d; ++j) {
                double v = P.x[p * P.d + j] - P.x[(P.t[p * P.kt + k] - 1) * P.d + j];
                s += v * v;
            }
        EXPECT_NEAR(r.loss[p], s / 2, 1e-14 * s);
    }

    // d = 0: every hinge active with value 1; the gradient is 0 x n.
    r = run(Problem{0, 4, 2, 3, {}, {1, 2, 3, 4, 1, 1, 2, 2}, {1, 2, 3, 4, 4, 4, 3, 2, 1, 1, 1, 1}});
    EXPECT_EQ(r.loss, std::vector<double>(4, 3.0));
    EXPECT_TRUE(r.gradient.empty());

    // An impostor equal to a target: a hinge of exactly 1 whose gradient
    // terms cancel (exactly, on these whole coordinates).
    Problem same{2, 3, 1, 1, {0, 0, 3, 4, 6, 8}, {2, 3, 2}, {2, 3, 2}};
    r = run(same);
    EXPECT_EQ(r.loss, (std::vector<double>{13, 13, 13}));
    Problem nohinge{2, 3, 1, 0, same.x, same.t, {}};
    EXPECT_EQ(r.gradient, run(nohinge).gradient);
}

TEST(MarginLoss, NaNData) {
    // Point 2 has a NaN coordinate. Point 1: its target is 2 (NaN distance):
    // loss NaN; the NaN reach neither raises the bound nor fires a hinge
    // with impostor 3. Point 3: target 4 (distance 1), impostor 2 (NaN): no hinge.
    // Point 4: target 3 (1), impostor 1 (0.25): hinge 1.75.
    Problem P{1, 4, 1, 1, {0, nan, 1.5, 0.5}, {2, 1, 4, 3}, {3, 3, 2, 1}};
    Result r = run(P);
    EXPECT_TRUE(std::isnan(r.loss[0]));
    EXPECT_TRUE(std::isnan(r.loss[1]));
    EXPECT_EQ(r.loss[2], 0.5);
    EXPECT_EQ(r.loss[3], 0.5 * (1 + 1.75));
    // Columns 3 and 4 take terms only from points 3 and 4, none with NaN:
    // column 3 gets 1 from point 3's pull, 1 from point 4's pull and 1 from
    // its hinge; column 4 gets -1, -1 and -(1.5 - 0).
    EXPECT_EQ(r.gradient[2], 3.0);
    EXPECT_EQ(r.gradient[3], -3.5);
}

TEST(MarginLoss, ResultSlotsAndComplexData) {
    Problem P = random_problem(4, 10, 2, 5, 3);
    Result both = run(P);
    for (int nlhs : {0, 1}) {
        Result one = run(P, nlhs);
        EXPECT_EQ(one.loss, both.loss);
    }
    // Only the real part of X is read.
    std::vector<double> im(P.x.size(), 7.0);
    auto o = call("marginloss", 2, complex_doubles(P.d, P.n, P.x, im), int16s(P.kt, P.n, P.t),
                  int16s(P.ki, P.n, P.i));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), both.loss);
    EXPECT_EQ(values(o.results[1].get()), both.gradient);
}

TEST(MarginLoss, LargestNumberedPoints) {
    // int16 lists reach point 32767, and no further.
    const int n = 32768;
    std::vector<double> x(n);
    for (int c = 0; c < n; ++c) x[c] = c;
    std::vector<int16_t> last(n, 32767);
    auto o = call("marginloss", 2, doubles(1, n, x), int16s(1, n, last), int16s(1, n, last));
    expect_ok(o);
    // Target and impostor the same point: a hinge of 1 beside the pull.
    auto L = values(o.results[0].get());
    EXPECT_EQ(L[0], 0.5 * (32766.0 * 32766.0 + 1));
    EXPECT_EQ(L[32766], 0.5);
    EXPECT_EQ(L[32767], 1.0);
}

TEST(MarginLoss, OutOfMemoryEndsTheCall) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    // One point, its own target 2^20 times: a list of 2 MiB, 8 MiB of
    // target reaches. It succeeds with the memory it needs and is refused
    // with 4 MiB left.
    const size_t kt = size_t(1) << 20;
    auto X = doubles(1, 1, {0.5}), T = int16s(kt, 1, std::vector<int16_t>(kt, 1)), I = int16s(0, 1, {});
    auto o = call("marginloss", 2, X, T, I);
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{0}));
    memory_cap::expect_refused_when_capped("marginloss", 2, {X.get(), T.get(), I.get()}, msg::margin_no_memory,
                                           4 << 20);
}

TEST(MarginLoss, ChecksInOrderWithExactMessages) {
    auto X = doubles(2, 3, {0, 0, 1, 0, 0, 2});
    auto S = singles(2, 3, {0, 0, 1, 0, 0, 2});
    auto T = int16s(1, 3, {2, 1, 1}), I = int16s(2, 3, {2, 3, 3, 1, 1, 2});
    auto T2 = int16s(1, 2, {2, 1});
    const std::string columns = "X, Target neighbors and Impostors must have same number of columns\n";
    const std::string int16 = "; it must be an int16 matrix.";
    auto range = [](const std::string& held) {
        return held + "; each value must name a column of X: at least 1 and below 4 (the number of columns of X plus 1).";
    };

    // Argument count first, whatever else is wrong.
    expect_error(call("marginloss", 2, X, T), "Exactly three input arguments required.");
    expect_error(call("marginloss", 5, S, T2, I, I), "Exactly three input arguments required.");
    expect_error(call("marginloss", 0, std::vector<const mxArray*>{}), "Exactly three input arguments required.");
    // Then the class of X, before the columns.
    expect_error(call("marginloss", 2, S, T2, I), "Input array must be of type double.");
    expect_error(call("marginloss", 2, int32s(1, 3, {1, 2, 3}), T, I), "Input array must be of type double.");
    expect_error(call("marginloss", 2, cells(1, 3, {}), T, I), "Input array must be of type double.");
    expect_error(call("marginloss", 2, function_handle(), T, I), "Input array must be of type double.");
    // Then the column counts, before the classes of the lists.
    expect_error(call("marginloss", 2, X, T2, I), columns);
    expect_error(call("marginloss", 2, X, T, int16s(2, 4, {})), columns);
    expect_error(call("marginloss", 2, doubles(2, 2), T, I), columns);
    expect_error(call("marginloss", 2, X, doubles(1, 2), I), columns);
    expect_error(call("marginloss", 2, X, T, function_handle()), columns);
    // Ours: sparse X, lists of another class, values naming no column.
    expect_error(call("marginloss", 2, sparse(2, 3), T, I),
                 "argument 1 (X) is sparse double 2x3; it must be a full (not sparse) double array.");
    expect_error(call("marginloss", 2, X, doubles(1, 3, {2, 1, 1}), I), "argument 2 (targets) is double 1x3" + int16);
    expect_error(call("marginloss", 2, X, T, int32s(2, 3, {2, 3, 3, 1, 1, 2})),
                 "argument 3 (impostors) is int32 2x3" + int16);
    expect_error(call("marginloss", 2, X, numeric(mxUINT16_CLASS, 1, 3), I), "argument 2 (targets) is uint16 1x3" + int16);
    expect_error(call("marginloss", 2, X, T, cells(1, 3, {})), "argument 3 (impostors) is cell 1x3" + int16);
    expect_error(call("marginloss", 2, X, logicals(1, 3, {true, true, true}), I),
                 "argument 2 (targets) is logical 1x3" + int16);
    expect_error(call("marginloss", 2, X, sparse(1, 3), I), "argument 2 (targets) is sparse double 1x3" + int16);
    // The first value naming no column, targets before impostors.
    for (auto bad : {int16_t(0), int16_t(-1), int16_t(4), int16_t(32767), int16_t(-32768)}) {
        const std::string shown = std::to_string(bad);
        expect_error(call("marginloss", 2, X, int16s(1, 3, {2, bad, 1}), I),
                     range("argument 2 (targets) holds " + shown + " at element 2"));
        expect_error(call("marginloss", 2, X, T, int16s(2, 3, {2, 3, 3, 1, 1, bad})),
                     range("argument 3 (impostors) holds " + shown + " at (2, 3)"));
        expect_error(call("marginloss", 2, X, int16s(1, 3, {2, 1, bad}), int16s(2, 3, {bad, 3, 3, 1, 1, 2})),
                     range("argument 2 (targets) holds " + shown + " at element 3"));
    }
    // Refused even with no targets: impostor distances are still computed.
    expect_error(call("marginloss", 2, X, int16s(0, 3, {}), int16s(1, 3, {1, 2, 9})),
                 range("argument 3 (impostors) holds 9 at element 3"));
}

}  // namespace
