// overshoot and overshootalt through the in-process host: the worked sums,
// every sum bit for bit against the one chain of additions in its fixed
// order (whatever number of columns share a vector pass), shapes and result
// slots, the checks in order with their messages, and our own refusals,
// row numbers converted and checked like every other index.
#include <cmath>
#include <cstring>
#include <limits>

#include "messages.h"
#include "overshoot_lanes.h"
#include "support.h"

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The sums written as the plain loop: columns of x, then positions of idx
// (whole row numbers), then rows of the value column, s = (s - h) + v.
std::vector<double> chain(bool own_column, const std::vector<double>& x, int q, int n, const std::vector<double>& v,
                          int d, const std::vector<double>& idx) {
    std::vector<double> s(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (size_t j = 0; j < idx.size(); ++j) {
            double h = x[size_t(i) * q + size_t(idx[j]) - 1];
            const double* c = v.data() + (own_column ? size_t(i) : j) * d;
            for (int r = 0; r < d; ++r)
                if (c[r] > h) s[i] = (s[i] - h) + c[r];
        }
    return s;
}

void expect_same_bits(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(std::memcmp(&got[i], &want[i], sizeof(double)) == 0)
            << what << ", S(" << i + 1 << ") = " << got[i] << ", want " << want[i];
}

TEST(Overshoot, WorkedSums) {
    // Column 1 of V against X(2, 1) = 5: 6 exceeds it by 1; column 2 against
    // X(1, 1) = 1: 3 exceeds it by 2.
    auto o = call("overshoot", 1, doubles(2, 1, {1, 5}), doubles(2, 2, {6, 4, 3, 0}), row({2, 1}));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{3}));
    // Against 1 the value 2 exceeds by 1, against 3 nothing; 5 exceeds 2 by
    // 3 and 4 by 1.
    o = call("overshootalt", 1, doubles(2, 2, {1, 3, 2, 4}), doubles(2, 2, {2, 0, 5, 1}), row({1, 2}));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{1, 4}));
}

TEST(Overshoot, EdgeValues) {
    struct Case {
        const char* name;
        std::vector<double> x;  // one column
        std::vector<double> v;  // one value column
        double want;
    };
    const Case cases[] = {
        {"overshoot", {2}, {2, 1, 2}, 0},    // equal to the threshold: nothing
        {"overshoot", {2}, {nan, 3}, 1},     // NaN value: nothing
        {"overshoot", {nan}, {5, inf}, 0},   // NaN threshold: nothing
        {"overshoot", {1}, {inf, 2}, inf},   // infinite value
        {"overshoot", {-inf}, {0, 1}, inf},  // every finite value exceeds -Inf
        {"overshootalt", {2}, {3, 2, nan, -inf}, 1},
    };
    for (const auto& c : cases) {
        auto o = call(c.name, 1, column(c.x), column(c.v), scalar(1));
        expect_ok(o);
        double s = values(o.results[0].get())[0];
        EXPECT_EQ(s, c.want) << c.name;
    }
}

TEST(Overshoot, EverySumInItsFixedOrder) {
    // Column counts around the lanes of a vector pass; whole-number data for
    // exact ties with thresholds, random data for roundings that an order
    // change would show; NaN and infinities sprinkled into both.
    std::mt19937 gen(5);
    for (int n : {0, 1, 3, 7, 8, 9, 16, 17, 41}) {
        for (bool whole : {true, false}) {
            const int q = 6, d = 11, m = 5;
            auto x = uniform(size_t(q) * n, n, -3, 3);
            auto va = uniform(size_t(d) * m, n + 1, -3, 3), vb = uniform(size_t(d) * n, n + 2, -3, 3);
            for (auto* a : {&x, &va, &vb})
                for (auto& e : *a) {
                    if (whole) e = std::round(e);
                    unsigned u = gen() % 60;
                    if (u == 0) e = nan;
                    if (u == 1) e = inf;
                    if (u == 2) e = -inf;
                }
            std::vector<double> idx(m);
            for (auto& e : idx) e = double(1 + gen() % q);
            auto X = doubles(q, n, x);
            auto o = call("overshoot", 1, X, doubles(d, m, va), row(idx));
            expect_ok(o);
            expect_same_bits(values(o.results[0].get()), chain(false, x, q, n, va, d, idx),
                             "overshoot, n=" + std::to_string(n));
            o = call("overshootalt", 1, X, doubles(d, n, vb), column(idx));
            expect_ok(o);
            expect_same_bits(values(o.results[0].get()), chain(true, x, q, n, vb, d, idx),
                             "overshootalt, n=" + std::to_string(n));
        }
    }
}

#ifdef OVERSHOOT_LANES
// Each vector build, called directly (the plug-in runs only the one this
// processor picks), against the one chain, bit for bit.
TEST(Overshoot, EveryVectorBuildGivesTheChainsBits) {
    using Block = void (*)(const double*, int, const double*, int, const double*, const double*, int, int, double*);
    struct Build {
        const char* name;
        Block pair, own;
        bool runs;
    };
    std::vector<Build> builds = {{"sse2", kernels::excess_sse2<false>, kernels::excess_sse2<true>, true}};
#ifdef GW_X86_DISPATCH
    builds.push_back({"avx2", kernels::excess_avx2<false>, kernels::excess_avx2<true>, gw::has_avx2()});
#endif
    const int q = 5, n = 2 * kernels::lane_columns, d = 37, m = 9;
    std::mt19937 gen(9);
    auto x = uniform(size_t(q) * n, 1, -2, 2), va = uniform(size_t(d) * m, 2, -2, 2),
         vb = uniform(size_t(d) * n, 3, -2, 2);
    for (auto* a : {&x, &va, &vb})
        for (auto& e : *a) {
            unsigned u = gen() % 40;
            e = u == 0 ? nan : u == 1 ? inf : u == 2 ? -inf : u < 20 ? std::round(e) : e;
        }
    std::vector<double> idx(m);
    for (auto& e : idx) e = double(1 + gen() % q);
    auto pair_want = chain(false, x, q, n, va, d, idx), own_want = chain(true, x, q, n, vb, d, idx);
    std::vector<double> tv(size_t(d) * kernels::lane_columns);
    for (const auto& b : builds) {
        if (!b.runs) continue;
        std::vector<double> pair(n), own(n);
        for (int i0 = 0; i0 < n; i0 += kernels::lane_columns) {
            b.pair(x.data(), q, va.data(), d, nullptr, idx.data(), m, i0, pair.data());
            kernels::lay_out_by_row(vb.data(), d, i0, tv.data());
            b.own(x.data(), q, vb.data(), d, tv.data(), idx.data(), m, i0, own.data());
        }
        expect_same_bits(pair, pair_want, std::string(b.name) + " overshoot");
        expect_same_bits(own, own_want, std::string(b.name) + " overshootalt");
    }
}
#endif

TEST(Overshoot, ShapesAndResultSlots) {
    auto X = doubles(2, 3, {1, 2, 3, 4, 5, 6});
    struct Case {
        const char* name;
        Array v, idx;
        std::vector<double> want;
    };
    Case cases[] = {
        {"overshoot", doubles(4, 0), doubles(0, 0), {0, 0, 0}},                                 // m = 0
        {"overshoot", doubles(0, 2), row({1, 2}), {0, 0, 0}},                                   // d = 0
        {"overshootalt", doubles(3, 3), doubles(0, 1), {0, 0, 0}},                              // m = 0
        {"overshootalt", doubles(0, 3), row({2}), {0, 0, 0}},                                   // d = 0
        {"overshoot", doubles(1, 4, {9, 9, 9, 9}), doubles(2, 2, {1, 2, 2, 1}), {30, 22, 14}},  // I in linear order
    };
    for (auto& c : cases) {
        auto o = call(c.name, 1, X, c.v, c.idx);
        expect_ok(o);
        EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
        EXPECT_EQ(values(o.results[0].get()), c.want) << c.name;
    }
    // n = 0: a 1-by-0 row.
    auto o = call("overshootalt", 1, doubles(2, 0), doubles(3, 0), scalar(2));
    expect_ok(o);
    EXPECT_EQ(mxGetN(o.results[0].get()), 0u);
    // Up to three results pass the checks; only S is made.
    for (int nlhs : {0, 2, 3}) {
        o = call("overshoot", nlhs, X, doubles(1, 1, {4}), scalar(1));
        expect_ok(o);
        EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{3, 1, 0}));
        for (size_t s = 1; s < o.results.size(); ++s) EXPECT_EQ(o.results[s].get(), nullptr);
    }
    // Only the real part of X is read.
    o = call("overshootalt", 1, complex_doubles(1, 2, {1, 2}, {7, 7}), doubles(1, 2, {3, 3}), scalar(1));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{2, 1}));
}

TEST(Overshoot, ChecksInOrderWithExactMessages) {
    auto X = doubles(2, 2, {1, 2, 3, 4});
    auto S = singles(2, 2, {1, 2, 3, 4});
    auto one = scalar(1);
    for (const char* name : {"overshoot", "overshootalt"}) {
        expect_error(call(name, 1, X, one), msg::three);
        expect_error(call(name, 9, S, one, one, one), msg::three);
        expect_error(call(name, 4, X, one, one), msg::too_many_outputs);
        expect_error(call(name, 4, S, one, one), msg::too_many_outputs);
        expect_error(call(name, 1, S, one, one), msg::not_double);
        expect_error(call(name, 1, int16s(1, 1, {1}), one, one), msg::not_double);
        expect_error(call(name, 1, cell_row(scalar(1)), one, one), msg::not_double);
    }
    // The columns of V against the elements of I, resp. the columns of X;
    // the message ends in a line feed, and comes before any class of V or I.
    expect_error(call("overshoot", 1, X, doubles(2, 3), row({1, 2})), msg::excess_columns);
    expect_error(call("overshoot", 1, X, singles(1, 2, {1, 2}), row({1, 2, 1})), msg::excess_columns);
    expect_error(call("overshootalt", 1, X, doubles(2, 3), row({1, 2, 1})), msg::excess_columns);
    expect_error(call("overshootalt", 1, X, int32s(1, 1, {1}), one), msg::excess_columns);
    EXPECT_EQ(std::string(msg::excess_columns), "2nd dimension of 2nd vector must equal 1st dimension of 1st input\n");
}

TEST(Overshoot, RefusesWhatWouldLeaveTheArrays) {
    auto X = doubles(3, 2, {1, 2, 3, 4, 5, 6});
    for (const char* name : {"overshoot", "overshootalt"}) {
        bool alt = std::string(name) == "overshootalt";
        auto V = doubles(1, 2, {9, 9});
        auto I = row({1, 2});
        const std::string full = " 1x2; it must be a full (not sparse) double array.";
        expect_error(call(name, 1, sparse(3, 2), V, I),
                     "argument 1 (X) is sparse double 3x2; it must be a full (not sparse) double array.");
        expect_error(call(name, 1, X, sparse(1, 2), I), "argument 2 (V) is sparse double" + full);
        if (!alt) expect_error(call(name, 1, X, V, sparse(1, 2)), "argument 3 (I) is sparse double" + full);
        // V and I of another class, with sizes that agree.
        expect_error(call(name, 1, X, singles(1, 2, {9, 9}), I), "argument 2 (V) is single" + full);
        expect_error(call(name, 1, X, cells(1, 2, {}), I), "argument 2 (V) is cell" + full);
        expect_error(call(name, 1, X, V, int32s(1, 2, {1, 2})), "argument 3 (I) is int32" + full);
        expect_error(call(name, 1, X, V, logicals(1, 2, {true, true})), "argument 3 (I) is logical" + full);
        // Row numbers naming no row of the 3: NaN, infinities, 0 and below, 4 and above.
        auto range = [](const std::string& held, int below) {
            return "argument 3 (I) holds " + held + "; each row number must name a row of X: at least 1 and below " +
                   std::to_string(below) + " (the number of rows of X plus 1).";
        };
        for (auto [t, shown] : {std::pair{nan, "NaN"}, {inf, "Inf"}, {-inf, "-Inf"}, {0.0, "0"}, {-0.5, "-0.5"},
                                {-1.0, "-1"}, {4.0, "4"}, {4.5, "4.5"}, {1e300, "1e+300"}})
            expect_error(call(name, 1, X, V, row({1, t})), range(std::string(shown) + " at element 2", 4));
        // A fraction below 1 names row 1 of its own column, in every column.
        auto o = call(name, 1, X, V, row({0.5, 3.99}));
        expect_ok(o);
        EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{8 + 6, 5 + 3}));
        // With no rows, or no columns, row numbers are still checked.
        expect_error(call(name, 1, doubles(0, 2), V, I), range("1 at element 1", 1));
        auto none = doubles(1, alt ? 0 : 2);
        expect_error(call(name, 1, doubles(0, 0), none, I), range("1 at element 1", 1));
        expect_error(call(name, 1, doubles(3, 0), none, row({1, 4})), range("4 at element 2", 4));
    }
}

}  // namespace
