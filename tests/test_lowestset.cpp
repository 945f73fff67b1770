// lowestset and lowestsetpar through the in-process host: the worked columns,
// every column against the selection as worded, on data full of ties, NaN and
// infinities, shapes, the checks in order with their messages, our own
// refusals, and the threaded twin against the serial one bit for bit.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "messages.h"
#include "support.h"

using namespace mexhost;

namespace {

const char* const twins[] = {"lowestset", "lowestsetpar"};
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct Lists {
    std::vector<double> v, r;
};

// One column as the selection is worded: the admission test against the
// k-th slot, then the insertion point found from the top (the first slot p at
// which x > v[p] fails), the shift of slots p .. k-2 one down, the store.
// (The kernel finds the point from the bottom, shifting as it goes.)
Lists oracle(const std::vector<double>& column, int k) {
    Lists l{std::vector<double>(k, inf), std::vector<double>(k, 0.0)};
    for (int i = 0; i < int(column.size()); ++i) {
        double x = column[i];
        if (!(l.v[k - 1] > x)) continue;
        int p = 0;
        while (x > l.v[p]) ++p;
        for (int s = k - 1; s > p; --s) {
            l.v[s] = l.v[s - 1];
            l.r[s] = l.r[s - 1];
        }
        l.v[p] = x;
        l.r[p] = i + 1;
    }
    return l;
}

std::vector<bool> signs(const std::vector<double>& v) {
    std::vector<bool> s;
    for (double e : v) s.push_back(std::signbit(e));
    return s;
}

class LowestSet : public ::testing::TestWithParam<const char*> {};

TEST_P(LowestSet, WorkedColumns) {
    struct Case {
        std::vector<double> column;
        double k;
        std::vector<double> v, r;
    };
    const Case cases[] = {
        {{5, 3, 3}, 2, {3, 3}, {3, 2}},  // equal values: later row first
        {{1, 1, 1}, 2, {1, 1}, {2, 1}},  // earlier rows win admission
        {{3, 3, 1}, 2, {1, 3}, {3, 2}},  // the earliest equal row is pushed out
        {{4, 1, 3, 2}, 3, {1, 2, 3}, {2, 4, 3}},
        {{4, 1}, 4, {1, 4, inf, inf}, {2, 1, 0, 0}},          // k larger than r
        {{nan, 2}, 2, {2, inf}, {2, 0}},                      // NaN never taken
        {{inf, inf, inf}, 2, {inf, inf}, {0, 0}},             // nor +Inf
        {{0, -inf, 5, -inf}, 3, {-inf, -inf, 0}, {4, 2, 1}},  // -Inf taken like any value
        {{4, 1, 3, 2}, 2.7, {1, 2}, {2, 4}},                  // k truncated toward zero
        {{4, 1, 3, 2}, 1.999, {1}, {2}},
        {{-0.0, 0.0, -0.0}, 2, {0.0, -0.0}, {2, 1}},  // signed zeros are equal values
        {{}, 2, {inf, inf}, {0, 0}},                  // r = 0
    };
    for (const auto& c : cases) {
        auto o = call(GetParam(), 2, column(c.column), scalar(c.k));
        expect_ok(o);
        ASSERT_EQ(mxGetM(o.results[0].get()), c.v.size());
        ASSERT_EQ(mxGetN(o.results[0].get()), 1u);
        auto v = values(o.results[0].get());
        EXPECT_EQ(v, c.v) << c.column.size() << " rows, k " << c.k;
        EXPECT_EQ(signs(v), signs(c.v));
        EXPECT_EQ(values(o.results[1].get()), c.r) << c.column.size() << " rows, k " << c.k;
    }
}

TEST_P(LowestSet, EveryColumnAsTheSelectionIsWorded) {
    // Small whole numbers give many exact ties; NaN and infinities are
    // sprinkled in. Row counts around the blocks of eight the admission test
    // takes at a time; some columns in descending order, the worst case.
    std::mt19937 gen(3);
    for (int r : {1, 7, 8, 9, 16, 17, 40, 203}) {
        for (int k : {1, 3, 8, 50}) {
            const int n = 13;
            std::vector<double> x(size_t(r) * n);
            for (auto& e : x) {
                int u = int(gen() % 40);
                e = u == 0 ? nan : u == 1 ? inf : u == 2 ? -inf : double(u % 6);
            }
            for (int i = 0; i < r; ++i) x[i] = double((r - i) / 2);  // descending, in pairs
            auto o = call(GetParam(), 2, doubles(r, n, x), scalar(k));
            expect_ok(o);
            auto v = values(o.results[0].get()), rows = values(o.results[1].get());
            ASSERT_EQ(v.size(), size_t(k) * n);
            for (int t = 0; t < n; ++t) {
                Lists want = oracle(std::vector<double>(x.begin() + size_t(t) * r, x.begin() + size_t(t + 1) * r), k);
                for (int p = 0; p < k; ++p) {
                    EXPECT_EQ(v[t * k + p], want.v[p]) << "r=" << r << " k=" << k << " t=" << t << " p=" << p;
                    EXPECT_EQ(rows[t * k + p], want.r[p]) << "r=" << r << " k=" << k << " t=" << t << " p=" << p;
                }
            }
        }
    }
}

TEST_P(LowestSet, ShapesAndResultSlots) {
    struct Case {
        size_t r, n;
        double k;
    };
    for (auto c : {Case{3, 4, 0}, Case{3, 0, 2}, Case{0, 3, 2}, Case{0, 0, 5}, Case{5, 2, -0.9}}) {
        auto o = call(GetParam(), 2, doubles(c.r, c.n), scalar(c.k));
        expect_ok(o);
        size_t k = size_t(std::max(0.0, std::trunc(c.k)));
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(mxGetM(o.results[s].get()), k);
            EXPECT_EQ(mxGetN(o.results[s].get()), c.n);
        }
        for (double e : values(o.results[0].get())) EXPECT_EQ(e, inf);
        for (double e : values(o.results[1].get())) EXPECT_EQ(e, 0.0);
    }
    // V fills slot 1 whatever is requested; R only when asked for.
    auto X = doubles(3, 2, {3, 1, 2, 9, 8, 7});
    for (int nlhs : {0, 1}) {
        auto o = call(GetParam(), nlhs, X, scalar(2));
        expect_ok(o);
        EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{1, 2, 7, 8}));
    }
    // Only the real parts of X and k are read; k's first element alone.
    auto o = call(GetParam(), 2, complex_doubles(3, 1, {3, 1, 2}, {-9, 9, 9}), complex_doubles(1, 2, {2, 7}, {5, 5}));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{1, 2}));
    EXPECT_EQ(values(o.results[1].get()), (std::vector<double>{2, 3}));
}

TEST_P(LowestSet, ChecksInOrderWithExactMessages) {
    const char* name = GetParam();
    auto X = doubles(2, 2, {1, 2, 3, 4});
    auto S = singles(2, 2, {1, 2, 3, 4});
    auto k = scalar(1);
    // Argument count first, whatever else is wrong; then the result count;
    // then the class of X.
    expect_error(call(name, 1, X), msg::two);
    expect_error(call(name, 5, S, k, k), msg::two);
    expect_error(call(name, 0, std::vector<const mxArray*>{}), msg::two);
    expect_error(call(name, 3, X, k), msg::too_many_outputs);
    expect_error(call(name, 3, S, k), msg::too_many_outputs);
    expect_error(call(name, 1, S, k), msg::not_double);
    expect_error(call(name, 2, int32s(1, 1, {1}), k), msg::not_double);
    expect_error(call(name, 1, cell_row(scalar(1)), k), msg::not_double);
    expect_error(call(name, 1, function_handle(), scalar(nan)), msg::not_double);
}

TEST_P(LowestSet, RefusesWhatTheResultsCannotHold) {
    const char* name = GetParam();
    auto X = doubles(2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    expect_error(call(name, 2, sparse(2, 2), scalar(1)),
                 "argument 1 (X) is sparse double 2x2; it must be a full (not sparse) double array.");
    // k that is no double number.
    std::pair<Array, const char*> not_numbers[] = {
        {int32s(1, 1, {1}), "int32 1x1"},   {singles(1, 1, {1}), "single 1x1"},
        {logicals(1, 1, {true}), "logical 1x1"}, {text("a"), "char 1x1"},
        {cell_row(scalar(1)), "cell 1x1"},  {function_handle(), "function_handle 1x1"},
        {doubles(0, 0), "double 0x0"},      {doubles(1, 0), "double 1x0"},
        {sparse(1, 1), "sparse double 1x1"}};
    for (auto& [k, what] : not_numbers)
        expect_error(call(name, 2, X, k), std::string("argument 2 (k) is ") + what + "; it must be a double number.");
    // NaN and whole parts outside the 32-bit range.
    const char* range = "; it must be a number whose whole part fits a 32-bit integer (not NaN or infinite).";
    for (auto [k, shown] : {std::pair{nan, "NaN"}, {inf, "Inf"}, {-inf, "-Inf"}, {2147483648.0, "2147483648"},
                            {-2147483649.0, "-2147483649"}, {1e300, "1e+300"}})
        expect_error(call(name, 2, X, scalar(k)), std::string("argument 2 (k) is ") + shown + range);
    // Negative whole parts; -0.9 is 0 and fine.
    for (auto [k, shown] : {std::pair{-1.0, "-1"}, {-1.5, "-1.5"}, {-2147483648.0, "-2147483648"}})
        expect_error(call(name, 2, X, scalar(k)), std::string("argument 2 (k) is ") + shown + "; it must not be negative.");
    // k x n of 2^31 elements or more; none when n = 0.
    expect_error(call(name, 2, X, scalar(536870912)),  // 2^29 * 4
                 "argument 2 (k) is 536870912; k times the number of columns of X (4) must be below 2^31: the k-by-n "
                 "results cannot be made.");
    expect_error(call(name, 2, doubles(0, 2), row({1073741824, 1})),
                 "argument 2 (k) holds 1073741824 at element 1; k times the number of columns of X (2) must be below "
                 "2^31: the k-by-n results cannot be made.");
    auto o = call(name, 2, doubles(3, 0), scalar(2147483647));
    expect_ok(o);
    EXPECT_EQ(mxGetM(o.results[0].get()), 2147483647u);
}

INSTANTIATE_TEST_SUITE_P(Twins, LowestSet, ::testing::ValuesIn(twins));

TEST(LowestSetPar, SameBitsAsSerialAtOneAndSeveralThreads) {
    // Many columns, and fewer columns than threads; whole numbers for ties.
    struct Case {
        int r, n, k;
    };
    for (auto c : {Case{301, 2003, 9}, Case{50, 5, 4}, Case{1000, 1, 30}}) {
        auto data = uniform(size_t(c.r) * c.n, c.n, -20, 20);
        for (size_t i = 0; i < data.size(); ++i) data[i] = i % 97 == 0 ? nan : std::round(data[i]);
        auto X = doubles(c.r, c.n, data);
        auto serial = call("lowestset", 2, X, scalar(c.k));
        expect_ok(serial);
        TeamSize team(1);
        for (int threads : {1, 3, 8}) {
            team.set(threads);
            auto par = call("lowestsetpar", 2, X, scalar(c.k));
            expect_ok(par);
            for (int s = 0; s < 2; ++s) {
                auto want = values(serial.results[s].get()), got = values(par.results[s].get());
                ASSERT_EQ(got.size(), want.size());
                EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
                    << threads << " threads, " << c.n << " columns, result " << s + 1;
            }
        }
    }
}

}  // namespace
