// count through the in-process host: the worked rows and matrices, every
// result bit for bit against the runs as worded (each column's first entry
// against the stored first entry of the current run) on random data with
// NaN, -0 and 0, shapes with no rows or no columns, and the checks in order
// with their messages; on rows, every instruction-set path of the kernel
// called directly, with the slots after the last run left zero.
#include <cstring>
#include <limits>
#include <random>

#include "count.h"
#include "messages.h"
#include "support.h"

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
using List = std::vector<double>;

struct Runs {
    List u, k;
};

// The runs as worded, for q >= 1 rows.
Runs runs(const List& x, size_t q) {
    Runs r;
    for (size_t i = 0; i < x.size() / q; ++i) {
        const double* c = x.data() + i * q;
        if (i == 0 || !(c[0] == r.u[r.u.size() - q])) {
            r.u.insert(r.u.end(), c, c + q);
            r.k.push_back(1);
        } else {
            r.k.back() += 1;
        }
    }
    return r;
}

TEST(Count, WorkedRuns) {
    struct Case {
        size_t q, n;
        List x, u, k;
    };
    const Case cases[] = {
        {1, 6, {1, 1, 2, 2, 2, 1}, {1, 2, 1}, {2, 3, 1}},  // only adjacent columns merge
        {2, 3, {1, 5, 1, 6, 2, 7}, {1, 5, 2, 7}, {2, 1}},  // the 6 is neither compared nor kept
        {1, 2, {nan, nan}, {nan, nan}, {1, 1}},            // NaN starts its own run
        {1, 3, {-0.0, 0.0, -0.0}, {-0.0}, {3}},            // -0 equals 0; the first is kept
        {1, 3, {0.0, -0.0, 1}, {0.0, 1}, {2, 1}},
        {3, 1, {4, 5, 6}, {4, 5, 6}, {1}},  // n = 1: U equals X
        {1, 0, {}, {}, {}},
        {4, 0, {}, {}, {}},
        {0, 3, {}, {}, {3}},  // no rows: one run of every column
        {0, 1, {}, {}, {1}},
    };
    for (const auto& c : cases) {
        auto o = call("count", 2, doubles(c.q, c.n, c.x));
        expect_ok(o);
        std::string what = "q=" + std::to_string(c.q) + ", n=" + std::to_string(c.n);
        expect_bits(o.results[0].get(), c.q, c.u, what + " U");
        expect_bits(o.results[1].get(), 1, c.k, what + " K");
        EXPECT_EQ(mxGetN(o.results[0].get()), c.k.size()) << what;
    }
}

TEST(Count, EveryRunAsWorded) {
    std::mt19937 gen(3);
    for (size_t q : {1, 2, 5}) {
        for (int round = 0; round < 40; ++round) {
            size_t n = gen() % (round % 8 == 0 ? 5000 : 60);
            List x(q * n);
            double v = 0;
            for (size_t i = 0; i < x.size(); ++i) {
                unsigned u = gen() % 100;
                if (i % q == 0) {
                    if (u < 40) v += 1;  // runs of 1 to a few
                    x[i] = u == 0 ? nan : u < 5 ? -0.0 : u < 10 ? 0.0 : v;
                } else {
                    x[i] = double(gen() % 9) - 4;
                }
            }
            Runs want = runs(x, q);
            for (int nlhs : {0, 2}) {
                auto o = call("count", nlhs, doubles(q, n, x));
                expect_ok(o);
                std::string what = "q=" + std::to_string(q) + ", n=" + std::to_string(n);
                expect_bits(o.results[0].get(), q, want.u, what + " U");
                if (nlhs == 2) expect_bits(o.results[1].get(), 1, want.k, what + " K");
            }
        }
    }
}

// Rows of every length up to a few blocks of columns and past them, so that
// each path's wide steps end at every offset; runs of 1 to 5 with NaN, -0 and
// 0 at run starts and inside runs. Each path is compared with the runs as
// worded, bit for bit, and must leave every slot after the last run zero.
TEST(Count, EveryPathOnRows) {
    std::mt19937 gen(5);
    for (int n = 1; n < 3000; n += n < 40 ? 1 : 997) {
        for (int round = 0; round < 3; ++round) {
            List x(n);
            double v = 0;
            for (int i = 0; i < n; ++i) {
                unsigned u = gen() % 100;
                if (u < 30) v += 1;
                x[i] = u < 4 ? nan : u < 8 ? -0.0 : u < 12 ? 0.0 : v;
            }
            Runs want = runs(x, 1);
            int count = int(want.k.size());
            want.u.resize(n, 0.0);
            want.k.resize(n, 0.0);
            for (auto simd : {gw::Simd::plain, gw::Simd::avx2}) {
                if (!gw::simd_available(simd)) continue;
                std::string what = "n=" + std::to_string(n) + ", path " + std::to_string(int(simd));
                List u(n, 0.0), k(n, 0.0);
                int got = kernels::count(x.data(), 1, n, u.data(), k.data(), simd);
                ASSERT_EQ(got, count) << what;
                EXPECT_EQ(std::memcmp(u.data(), want.u.data(), n * sizeof(double)), 0) << what << " U";
                EXPECT_EQ(std::memcmp(k.data(), want.k.data(), n * sizeof(double)), 0) << what << " K";
            }
        }
    }
}

TEST(Count, ShapesAndClasses) {
    // An N-d array is read as q by the rest; only the real part is read.
    auto o = call("count", 2, numeric(mxDOUBLE_CLASS, {2, 2, 3}));
    expect_ok(o);
    expect_bits(o.results[0].get(), 2, {0, 0}, "U");
    expect_bits(o.results[1].get(), 1, {6}, "K");
    o = call("count", 1, complex_doubles(1, 3, {2, 2, 3}, {1, 2, 3}));
    expect_ok(o);
    EXPECT_FALSE(mxIsComplex(o.results[0].get()));
    expect_bits(o.results[0].get(), 1, {2, 3}, "U");
}

TEST(Count, ChecksInOrderWithExactMessages) {
    auto x = row({1, 1});
    auto s = singles(1, 2, {1, 1});
    expect_error(call("count", 1), msg::one);
    expect_error(call("count", 3, s, s), msg::one);
    expect_error(call("count", 3, x), msg::too_many_outputs);
    expect_error(call("count", 3, s), msg::too_many_outputs);
    expect_error(call("count", 1, s), msg::not_double);
    expect_error(call("count", 1, int32s(1, 1, {1})), msg::not_double);
    expect_error(call("count", 1, cells(1, 1, {})), msg::not_double);
    expect_error(call("count", 1, sparse(1, 2)),
                 "argument 1 (X) is sparse double 1x2; it must be a full (not sparse) double array.");
    EXPECT_EQ(std::string(msg::one), "ONE input argument required.");
}

}  // namespace
