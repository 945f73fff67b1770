// pairgap and pairgappar through the in-process host: values against a
// direct sum of squared differences, the checks and their order, our own
// refusals, shapes, and the threaded twin against the serial one bit for bit.
#include "messages.h"
#include "support.h"


#include <cmath>
#include <cstring>
#include <limits>

using namespace mexhost;

namespace {

const char* const twins[] = {"pairgap", "pairgappar"};
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Direct squared distance of columns i and k (0-based), in long double.
double direct(const std::vector<double>& x, int d, int i, int k) {
    long double s = 0;
    for (int r = 0; r < d; ++r) {
        long double t = (long double)x[i * d + r] - x[k * d + r];
        s += t * t;
    }
    return double(s);
}

double norm2(const std::vector<double>& x, int d, int i) {
    double s = 0;
    for (int r = 0; r < d; ++r) s += x[i * d + r] * x[i * d + r];
    return s;
}

class PairGap : public ::testing::TestWithParam<const char*> {};

TEST_P(PairGap, MatchesDirectDistances) {
    // Widths around the block of eight, with whole-number data (exact) and
    // random data (cancellation bounded by the norms).
    for (int d : {0, 1, 3, 7, 8, 9, 16, 17, 50}) {
        const int n = 40, m = 300;
        auto raw = uniform(size_t(d) * n, 7 + d, -4, 4);
        std::vector<double> whole(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) whole[i] = std::round(raw[i] * 4);
        for (const auto* data : {&raw, &whole}) {
            auto X = doubles(d, n, *data);
            auto a = numbers(m, n, 1), b = numbers(m, n, 2);
            auto o = call(GetParam(), 1, X, row(a), row(b));
            expect_ok(o);
            auto D = values(o.results[0].get());
            ASSERT_EQ(D.size(), size_t(m));
            for (int j = 0; j < m; ++j) {
                int i = int(a[j]) - 1, k = int(b[j]) - 1;
                double want = direct(*data, d, i, k);
                double scale = norm2(*data, d, i) + norm2(*data, d, k);
                if (data == &whole) EXPECT_EQ(D[j], want) << "d=" << d << " j=" << j;
                else EXPECT_NEAR(D[j], want, 1e-14 * scale + 1e-300) << "d=" << d << " j=" << j;
            }
        }
    }
}

TEST_P(PairGap, EqualIndicesGiveExactlyZero) {
    for (int d : {5, 8, 13, 64, 1001}) {
        auto X = doubles(d, 3, uniform(size_t(d) * 3, d, -1e3, 1e3));
        auto o = call(GetParam(), 1, X, row({1, 2, 3, 2.5}), row({1, 2, 3, 2}));
        expect_ok(o);
        for (double v : values(o.results[0].get())) EXPECT_EQ(v, 0.0) << "d=" << d;
    }
}

TEST_P(PairGap, IndexValuesTruncateTowardZero) {
    // Columns 0, 1, 4 along one axis: distances are exact squares.
    auto X = doubles(1, 3, {0, 1, 4});
    auto o = call(GetParam(), 1, X, row({2.9, 0.5, 3.99, 1}), row({1, 3, 1.01, 3.0000001}));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{1, 16, 16, 16}));
}

TEST_P(PairGap, ShapesAndEmptyCases) {
    auto X = doubles(2, 3, {0, 0, 3, 4, 6, 8});
    struct Case {
        Array a, b;
        size_t m;
    };
    Case cases[] = {
        {row({1, 2}), column({2, 3}), 2},           // row against column
        {doubles(2, 2, {1, 2, 3, 1}), row({2, 3, 1, 1}), 4},  // matrix in linear order
        {doubles(0, 0), doubles(1, 0), 0},          // m = 0
    };
    for (auto& c : cases) {
        auto o = call(GetParam(), 1, X, c.a, c.b);
        expect_ok(o);
        const mxArray* D = o.results[0].get();
        EXPECT_EQ(mxGetM(D), 1u);
        EXPECT_EQ(mxGetN(D), c.m);
    }
    auto first = values(call(GetParam(), 1, X, row({1, 2}), column({2, 3})).results[0].get());
    EXPECT_EQ(first, (std::vector<double>{25, 25}));

    // d = 0: every distance is 0.
    auto o = call(GetParam(), 1, doubles(0, 4), row({1, 4}), row({2, 3}));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{0, 0}));
}

TEST_P(PairGap, NaNInfinityAndComplex) {
    auto X = doubles(2, 4, {0, 0, 3, 4, nan, 1, inf, 0});
    auto o = call(GetParam(), 1, X, row({1, 3, 3, 1, 4}), row({2, 1, 3, 4, 4}));
    expect_ok(o);
    auto D = values(o.results[0].get());
    EXPECT_EQ(D[0], 25);
    EXPECT_TRUE(std::isnan(D[1]));
    EXPECT_TRUE(std::isnan(D[2]));
    EXPECT_TRUE(std::isnan(D[3]) || std::isinf(D[3]));
    EXPECT_TRUE(std::isnan(D[4]));  // inf - inf

    // The imaginary part is never read.
    auto Z = complex_doubles(2, 2, {0, 0, 3, 4}, {9, 9, 9, 9});
    o = call(GetParam(), 1, Z, scalar(1), scalar(2));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{25}));
}

TEST_P(PairGap, FirstSlotFilledWhateverIsRequested) {
    auto X = doubles(1, 2, {0, 2});
    for (int nlhs : {0, 1}) {
        auto o = call(GetParam(), nlhs, X, scalar(1), scalar(2));
        expect_ok(o);
        EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{4}));
    }
}

TEST_P(PairGap, ChecksInOrderWithExactMessages) {
    auto X = doubles(2, 3, {0, 0, 3, 4, 6, 8});
    auto S = singles(2, 3, {0, 0, 3, 4, 6, 8});
    auto one = scalar(1), two = row({1, 2});
    const char* name = GetParam();
    // Argument count comes first, whatever else is wrong.
    expect_error(call(name, 1, X, one), "Exactly three input arguments required.");
    expect_error(call(name, 5, S, one, two, two), "Exactly three input arguments required.");
    expect_error(call(name, 0, std::vector<const mxArray*>{}), "Exactly three input arguments required.");
    // Then the class of X, before the lengths.
    expect_error(call(name, 1, S, one, two), "Input array must be of type double.");
    expect_error(call(name, 1, int32s(1, 1, {1}), one, one), "Input array must be of type double.");
    expect_error(call(name, 1, cells(1, 1, {}), one, one), "Input array must be of type double.");
    expect_error(call(name, 1, function_handle(), one, one), "Input array must be of type double.");
    // Then the lengths; the message ends in a line feed.
    expect_error(call(name, 1, X, one, two), "Both index vectors must have identical length!\n");
}

TEST_P(PairGap, RefusesWhatWouldLeaveTheArrays) {
    auto X = doubles(2, 3, {0, 0, 3, 4, 6, 8});
    auto one = scalar(1);
    const char* name = GetParam();
    expect_error(call(name, 1, sparse(2, 3), one, one),
                 "argument 1 (X) is sparse double 2x3; it must be a full (not sparse) double array.");
    // Index vectors of another class are refused before their data are read.
    struct Case {
        Array a, b;
        const char* text;
    };
    Case classes[] = {
        {int32s(1, 1, {1}), scalar(1), "argument 2 (a) is int32 1x1"},
        {scalar(1), singles(1, 1, {1}), "argument 3 (b) is single 1x1"},
        {int16s(1, 1, {1}), scalar(1), "argument 2 (a) is int16 1x1"},
        {logicals(1, 1, {true}), scalar(1), "argument 2 (a) is logical 1x1"},
        {cell_row(scalar(1)), scalar(1), "argument 2 (a) is cell 1x1"},
        {scalar(1), function_handle(), "argument 3 (b) is function_handle 1x1"},
        {text("a"), scalar(1), "argument 2 (a) is char 1x1"},
        {sparse(1, 1), scalar(1), "argument 2 (a) is sparse double 1x1"},
    };
    for (auto& c : classes)
        expect_error(call(name, 1, X, c.a, c.b), std::string(c.text) + "; it must be a full (not sparse) double array.");
    // Index values naming no column: NaN, infinities, 0 and below, n + 1 and
    // above; the first one in pair order is named, a before b.
    const std::string range = "; each value must name a column of X: at least 1 and below 4 (the number of columns of X "
                              "plus 1).";
    for (auto [v, shown] : {std::pair{nan, "NaN"}, {inf, "Inf"}, {-inf, "-Inf"}, {0.0, "0"}, {-0.5, "-0.5"},
                            {-1.0, "-1"}, {4.0, "4"}, {4.5, "4.5"}, {1e300, "1e+300"}, {-1e300, "-1e+300"}}) {
        expect_error(call(name, 1, X, row({1, 2, 3}), row({1, v, 2})),
                     std::string("argument 3 (b) holds ") + shown + " at element 2" + range);
        expect_error(call(name, 1, X, row({v, 2, 3}), row({1, 2, 2})),
                     std::string("argument 2 (a) holds ") + shown + " at element 1" + range);
        expect_error(call(name, 1, X, row({1, 2, v}), row({1, v, 2})),
                     std::string("argument 3 (b) holds ") + shown + " at element 2" + range);
    }
    // Just inside the range.
    expect_ok(call(name, 1, X, row({1e-300 + 1, 3.999999}), row({0.000001, 1})));
}

INSTANTIATE_TEST_SUITE_P(Twins, PairGap, ::testing::ValuesIn(twins));

TEST(PairGapPar, SameBitsAsSerialAtOneAndSeveralThreads) {
    const int d = 37, n = 3000, m = 200001;
    auto X = doubles(d, n, uniform(size_t(d) * n, 11, -1e2, 1e2));
    auto a = row(numbers(m, n, 3)), b = row(numbers(m, n, 4));
    auto serial = call("pairgap", 1, X, a, b);
    expect_ok(serial);
    auto want = values(serial.results[0].get());
    TeamSize team(1);
    // Three pairs: a team of at most three, whatever is asked for.
    auto few = call("pairgap", 1, X, row({5, 2, 9}), row({1, 2, 3000}));
    for (int threads : {1, 3, 8, 64}) {
        team.set(threads);
        auto par = call("pairgappar", 1, X, a, b);
        expect_ok(par);
        auto got = values(par.results[0].get());
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0) << threads << " threads";
        auto three = call("pairgappar", 1, X, row({5, 2, 9}), row({1, 2, 3000}));
        EXPECT_EQ(values(three.results[0].get()), values(few.results[0].get())) << threads << " threads";
    }
}

}  // namespace
