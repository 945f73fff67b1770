// spreadfull, spreaddiag and spreadweighted: hand-made sums, every register
// width of the tiled sum bit for bit against a plain transcription of the
// documented order on data where the order of additions shows, the edge
// cases, NaN, the checks in their order and our own refusals.
#include "messages.h"
#include "spread.h"
#include "support.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The sum written out plainly: pair after pair, the upper triangle column
// by column, S[r,k] = v_k * v_r (* w_i) + S[r,k]; then the mirror copy.
// `reverse` takes the pairs backwards, to show that the data are sensitive
// to the order.
std::vector<double> plain(const std::vector<double>& x, int d, const std::vector<double>& a,
                          const std::vector<double>& b, const std::vector<double>* w, bool reverse = false) {
    std::vector<double> S(size_t(d) * d, 0.0), v(d);
    const int m = int(a.size());
    for (int step = 0; step < m; ++step) {
        int i = reverse ? m - 1 - step : step;
        int ia = int(a[i]) - 1, ib = int(b[i]) - 1;
        for (int j = 0; j < d; ++j) v[j] = x[size_t(ia) * d + j] - x[size_t(ib) * d + j];
        for (int k = 0; k < d; ++k)
            for (int r = 0; r <= k; ++r) {
                double p = v[k] * v[r];
                if (w) p = p * (*w)[i];
                S[size_t(k) * d + r] = p + S[size_t(k) * d + r];
            }
    }
    if (m >= 1)
        for (int k = 0; k + 1 < d; ++k)
            for (int r = k + 1; r < d; ++r) S[size_t(k) * d + r] = S[size_t(r) * d + k];
    return S;
}

std::vector<double> diagonal_only(const std::vector<double>& S, int d) {
    std::vector<double> D(S.size(), 0.0);
    for (int j = 0; j < d; ++j) D[size_t(j) * d + j] = S[size_t(j) * d + j];
    return D;
}

// Coordinates spread over many magnitudes, so that products differ in size
// and the rounding of every sum depends on the order of its terms.
std::vector<double> wide(size_t count, unsigned seed) {
    auto u = uniform(count, seed, -1, 1), e = uniform(count, seed + 1, -6, 6);
    for (size_t i = 0; i < count; ++i) u[i] *= std::pow(10.0, std::round(e[i]));
    return u;
}

bool same_bits(const std::vector<double>& p, const std::vector<double>& q) {
    return p.size() == q.size() && std::memcmp(p.data(), q.data(), p.size() * sizeof(double)) == 0;
}

std::vector<double> run(const char* name, std::vector<const mxArray*> args, size_t d) {
    auto o = call(name, 1, args);
    expect_ok(o);
    if (o.failed || o.results.empty() || !o.results[0]) return {};
    EXPECT_EQ(mxGetM(o.results[0].get()), d);
    EXPECT_EQ(mxGetN(o.results[0].get()), d);
    return values(o.results[0].get());
}

TEST(Spread, HandMadeSums) {
    // Points (0,0), (1,2), (3,1). Pairs: (2,1) -> v = (1,2); (3,1) -> (3,1);
    // (2,2) -> 0; (2.9,1.5) names (2,1) again; (0.5,3) -> (-3,-1).
    auto X = doubles(2, 3, {0, 0, 1, 2, 3, 1});
    auto a = row({2, 3, 2, 2.9, 0.5}), b = row({1, 1, 2, 1.5, 3});
    // vv^T: (1,2) -> [1 2; 2 4] twice, (3,1) -> [9 3; 3 1] twice.
    EXPECT_EQ(run("spreadfull", {X.get(), a.get(), b.get()}, 2), (std::vector<double>{20, 10, 10, 10}));
    EXPECT_EQ(run("spreaddiag", {X.get(), a.get(), b.get()}, 2), (std::vector<double>{20, 0, 0, 10}));
    auto w = column({1, 0.5, 7, -2, 1});
    // 1*[1 2;2 4] + 0.5*[9 3;3 1] - 2*[1 2;2 4] + [9 3;3 1]
    EXPECT_EQ(run("spreadweighted", {X.get(), a.get(), b.get(), w.get()}, 2),
              (std::vector<double>{12.5, 2.5, 2.5, -2.5}));
}

TEST(Spread, EveryWidthBitForBitAgainstPlainOrder) {
    // Widths around the tile edges of every register width, pair counts
    // around the block of 256 pairs, repeated pairs and pairs of equal columns.
    int differ = 0, compared = 0;
    for (int d : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 33, 40}) {
        for (int m : {1, 3, 255, 256, 257, 700}) {
            const int n = 30;
            auto x = wide(size_t(d) * n, 100 + d);
            auto a = numbers(m, n, d * 7 + m), b = numbers(m, n, d * 7 + m + 1);
            auto w = wide(m, 5 + m);
            std::vector<double> want = plain(x, d, a, b, nullptr), wantw = plain(x, d, a, b, &w);
            differ += !same_bits(want, plain(x, d, a, b, nullptr, true));
            for (auto lanes : {gw::Simd::plain, gw::Simd::sse2, gw::Simd::avx2, gw::Simd::avx512}) {
                if (!gw::simd_available(lanes)) continue;
                std::vector<double> S(size_t(d) * d, -1.0);  // cleared by the sum
                ASSERT_EQ(objectives::spreadsum(x.data(), d, n, a.data(), b.data(), nullptr, m, S.data(), lanes),
                          gw::Status::ok);
                EXPECT_TRUE(same_bits(S, want)) << "d=" << d << " m=" << m << " lanes=" << int(lanes);
                ASSERT_EQ(objectives::spreadsum(x.data(), d, n, a.data(), b.data(), w.data(), m, S.data(), lanes),
                          gw::Status::ok);
                EXPECT_TRUE(same_bits(S, wantw)) << "weighted d=" << d << " m=" << m << " lanes=" << int(lanes);
                ++compared;
            }
            // Through the host, at the widest width; the diagonal sum too.
            if (m == 257 || d == 17) {
                auto X = doubles(d, n, x);
                auto A = row(a), B = column(b), W = row(w);
                EXPECT_TRUE(same_bits(run("spreadfull", {X.get(), A.get(), B.get()}, d), want)) << d << " " << m;
                EXPECT_TRUE(same_bits(run("spreadweighted", {X.get(), A.get(), B.get(), W.get()}, d), wantw));
                EXPECT_TRUE(same_bits(run("spreaddiag", {X.get(), A.get(), B.get()}, d), diagonal_only(want, d)));
            }
        }
    }
    EXPECT_GT(compared, 16 * 6 * 2);
    // Nearly every sum of more than one pair rounds differently when the
    // pairs come backwards.
    EXPECT_GT(differ, 16 * 4);
}

TEST(Spread, UnitWeightsZeroWeightsNegativeWeights) {
    const int d = 6, n = 20, m = 300;
    auto x = uniform(size_t(d) * n, 3, -5, 5);
    auto a = numbers(m, n, 4), b = numbers(m, n, 5);
    auto X = doubles(d, n, x), A = row(a), B = row(b);
    auto full = run("spreadfull", {X.get(), A.get(), B.get()}, d);
    auto ones = row(std::vector<double>(m, 1.0));
    EXPECT_TRUE(same_bits(run("spreadweighted", {X.get(), A.get(), B.get(), ones.get()}, d), full));

    // A weight of 0 removes its pair: the others alone, with unit weights.
    std::vector<double> w(m, 1.0);
    w[0] = w[m - 1] = 0.0;
    std::vector<double> a2(a.begin() + 1, a.end() - 1), b2(b.begin() + 1, b.end() - 1);
    auto W = row(w);
    EXPECT_TRUE(same_bits(run("spreadweighted", {X.get(), A.get(), B.get(), W.get()}, d),
                          run("spreadfull", {X.get(), row(a2).get(), row(b2).get()}, d)));

    // Negative weights are summed as they are: S may be indefinite.
    auto neg = run("spreadweighted", {X.get(), row({1, 2}).get(), row({2, 3}).get(), row({1, -3}).get()}, d);
    const std::vector<double> signs = {1, -3};
    EXPECT_EQ(neg, plain(x, d, {1, 2}, {2, 3}, &signs));
}

TEST(Spread, EdgeCases) {
    auto X = doubles(3, 4, uniform(12, 1));
    auto none = doubles(0, 0);
    // m = 0: the d x d zero matrix from all three.
    for (const char* name : {"spreadfull", "spreaddiag"})
        EXPECT_EQ(run(name, {X.get(), none.get(), none.get()}, 3), std::vector<double>(9, 0.0)) << name;
    EXPECT_EQ(run("spreadweighted", {X.get(), none.get(), none.get(), none.get()}, 3), std::vector<double>(9, 0.0));
    // d = 0: 0 x 0, whatever the pairs.
    auto E = doubles(0, 4);
    auto a = row({1, 4}), b = row({2, 3});
    for (const char* name : {"spreadfull", "spreaddiag"})
        EXPECT_TRUE(run(name, {E.get(), a.get(), b.get()}, 0).empty()) << name;
    EXPECT_TRUE(run("spreadweighted", {E.get(), a.get(), b.get(), a.get()}, 0).empty());
    // A pair of equal columns adds nothing; the first slot is filled whatever is
    // asked.
    for (int nlhs : {0, 1}) {
        auto o = call("spreadfull", nlhs, X, row({2, 3}), row({2, 3}));
        expect_ok(o);
        EXPECT_EQ(values(o.results[0].get()), std::vector<double>(9, 0.0));
    }
    // Shapes of the vectors do not matter, only their element counts.
    auto x = uniform(12, 1);
    auto S = run("spreadfull", {X.get(), doubles(2, 2, {1, 2, 3, 4}).get(), column({4, 3, 2, 1}).get()}, 3);
    EXPECT_EQ(S, plain(x, 3, {1, 2, 3, 4}, {4, 3, 2, 1}, nullptr));
}

TEST(Spread, NaNCoordinatesAndWeights) {
    // Coordinate 2 of point 3 is NaN; pairs (1,3) and (2,1).
    auto X = doubles(3, 3, {0, 0, 0, 1, 2, 3, 4, nan, 5});
    auto a = row({1, 2}), b = row({3, 1});
    auto full = run("spreadfull", {X.get(), a.get(), b.get()}, 3);
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r) EXPECT_EQ(std::isnan(full[k * 3 + r]), r == 1 || k == 1) << r << "," << k;
    auto diag = run("spreaddiag", {X.get(), a.get(), b.get()}, 3);
    EXPECT_EQ(diag[0], 17);
    EXPECT_TRUE(std::isnan(diag[4]));
    EXPECT_EQ(diag[8], 34);
    for (int e : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(diag[e], 0) << e;
    // A NaN weight makes every element NaN.
    auto Y = doubles(3, 3, {0, 0, 0, 1, 2, 3, 4, 5, 6});
    auto S = run("spreadweighted", {Y.get(), a.get(), b.get(), row({1, nan}).get()}, 3);
    for (double v : S) EXPECT_TRUE(std::isnan(v));
    // Infinite coordinates: inf - inf is NaN.
    auto Z = doubles(1, 2, {inf, inf});
    EXPECT_TRUE(std::isnan(run("spreadfull", {Z.get(), row({1}).get(), row({2}).get()}, 1)[0]));
}

TEST(Spread, ChecksInOrderWithExactMessages) {
    auto X = doubles(2, 3, {0, 0, 3, 4, 6, 8});
    auto F = singles(2, 3, {0, 0, 3, 4, 6, 8});
    auto one = scalar(1), two = row({1, 2});
    const std::string three = "Exactly three input arguments required.",
                      four = "Exactly four input arguments required.";
    auto I = int32s(1, 1, {1}), C = cells(1, 1, {});
    const std::string lengths = "Hey Tarvik! Both index vectors must have same length!\n";
    const std::string weights = "Hey Tarvik! Weight  vector must have same length as index vectors!\n";
    struct Case {
        const char* name;
        int nlhs;
        std::vector<const mxArray*> args;
        std::string message;
    };
    const Case cases[] = {
        // The argument count first, whatever else is wrong.
        {"spreadfull", 3, {F.get(), one.get()}, three},
        {"spreaddiag", 0, {}, three},
        {"spreadfull", 1, {X.get(), one.get(), one.get(), one.get()}, three},
        {"spreadweighted", 2, {F.get(), one.get(), two.get()}, four},
        {"spreadweighted", 1, {X.get(), one.get(), one.get(), one.get(), one.get()}, four},
        // Then the result count.
        {"spreadfull", 2, {F.get(), one.get(), two.get()}, "Too many output arguments."},
        {"spreaddiag", 2, {X.get(), one.get(), one.get()}, "Too many output arguments."},
        {"spreadweighted", 3, {F.get(), one.get(), one.get(), one.get()}, "Too many output arguments."},
        // Then the class of X.
        {"spreadfull", 1, {F.get(), one.get(), two.get()}, msg::not_double},
        {"spreaddiag", 1, {I.get(), one.get(), two.get()}, msg::not_double},
        {"spreadweighted", 1, {C.get(), one.get(), one.get(), two.get()}, msg::not_double},
        // Then the lengths, a before w; the messages end in a line feed.
        {"spreadfull", 1, {X.get(), one.get(), two.get()}, lengths},
        {"spreaddiag", 1, {X.get(), two.get(), one.get()}, lengths},
        {"spreadweighted", 1, {X.get(), one.get(), two.get(), two.get()}, lengths},
        {"spreadweighted", 1, {X.get(), one.get(), one.get(), two.get()}, weights},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_error(call(c.name, c.nlhs, c.args), c.message);
    }
}

TEST(Spread, RefusesWhatWouldLeaveTheArrays) {
    auto X = doubles(2, 3, {0, 0, 3, 4, 6, 8});
    auto one = scalar(1), two = row({1, 2});
    for (const char* name : {"spreadfull", "spreaddiag", "spreadweighted"}) {
        SCOPED_TRACE(name);
        const bool weighted = std::string(name) == "spreadweighted";
        auto args = [&](const mxArray* x, const mxArray* a, const mxArray* b) {
            std::vector<const mxArray*> v = {x, a, b};
            if (weighted) v.push_back(one.get());
            return v;
        };
        const std::string full = "; it must be a full (not sparse) double array.";
        expect_error(call(name, 1, args(sparse(2, 3).get(), one.get(), one.get())),
                     "argument 1 (X) is sparse double 2x3" + full);
        std::pair<Array, const char*> kinds[] = {{int32s(1, 1, {1}), "int32"},         {singles(1, 1, {1}), "single"},
                                                 {text("a"), "char"},                   {cell_row(scalar(1)), "cell"},
                                                 {logicals(1, 1, {true}), "logical"},   {sparse(1, 1), "sparse double"}};
        for (auto& [bad, what] : kinds) {
            expect_error(call(name, 1, args(X.get(), bad.get(), one.get())),
                         std::string("argument 2 (a) is ") + what + " 1x1" + full);
            expect_error(call(name, 1, args(X.get(), one.get(), bad.get())),
                         std::string("argument 3 (b) is ") + what + " 1x1" + full);
        }
        // Index values naming no column: NaN, infinities, 0 and below, n + 1 and
        // above.
        const std::string range =
            "; each value must name a column of X: at least 1 and below 4 (the number of columns of X plus 1).";
        for (auto [v, shown] : {std::pair{nan, "NaN"}, {inf, "Inf"}, {-inf, "-Inf"}, {0.0, "0"}, {-0.5, "-0.5"},
                                {-1.0, "-1"}, {4.0, "4"}, {4.5, "4.5"}, {1e300, "1e+300"}}) {
            auto bad = row({1, v});
            std::vector<const mxArray*> ab = {X.get(), bad.get(), two.get()}, ba = {X.get(), two.get(), bad.get()};
            if (weighted) ab.push_back(two.get()), ba.push_back(two.get());
            expect_error(call(name, 1, ab), std::string("argument 2 (a) holds ") + shown + " at element 2" + range);
            expect_error(call(name, 1, ba), std::string("argument 3 (b) holds ") + shown + " at element 2" + range);
        }
        // Past the block of 256 pairs too.
        std::vector<double> many(600, 1.0);
        many[599] = 4;
        auto M = row(many);
        std::vector<const mxArray*> late = {X.get(), M.get(), M.get()};
        if (weighted) late.push_back(M.get());
        expect_error(call(name, 1, late), "argument 2 (a) holds 4 at element 600" + range);
    }
    // A weight vector of another class.
    std::pair<Array, const char*> weights[] = {
        {int32s(1, 1, {1}), "int32"}, {singles(1, 1, {1}), "single"}, {cell_row(scalar(1)), "cell"}, {sparse(1, 1), "sparse double"}};
    for (auto& [bad, what] : weights)
        expect_error(call("spreadweighted", 1, X, one, one, bad),
                     std::string("argument 4 (w) is ") + what + " 1x1; it must be a full (not sparse) double array.");
}

}  // namespace
