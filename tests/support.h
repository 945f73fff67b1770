// Small helpers shared by the unit tests.
#pragma once

#include "host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// The team the threaded plug-ins ask for, while it lives: they read
// OMP_NUM_THREADS at every call.
class TeamSize {
public:
    explicit TeamSize(int threads) {
        if (const char* v = std::getenv("OMP_NUM_THREADS")) before_ = v, had_ = true;
        set(threads);
    }
    ~TeamSize() {
        if (had_) setenv("OMP_NUM_THREADS", before_.c_str(), 1);
        else unsetenv("OMP_NUM_THREADS");
    }
    TeamSize(const TeamSize&) = delete;
    TeamSize& operator=(const TeamSize&) = delete;
    void set(int threads) { setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1); }

private:
    std::string before_;
    bool had_ = false;
};

// The call ended through the error exit with exactly `text`.
inline void expect_error(const mexhost::Outcome& o, const std::string& text) {
    EXPECT_TRUE(o.fault.empty()) << "host misused: " << o.fault;
    EXPECT_TRUE(o.failed) << "expected the error exit with: " << text;
    EXPECT_EQ(o.error, text);
    for (const auto& r : o.results) EXPECT_EQ(r.get(), nullptr) << "a failed call returned a result";
}

// The call returned normally and left a result in slot 1.
inline void expect_ok(const mexhost::Outcome& o) {
    EXPECT_TRUE(o.fault.empty()) << "host misused: " << o.fault;
    EXPECT_FALSE(o.failed) << "unexpected error: " << o.error;
    ASSERT_FALSE(o.results.empty());
    EXPECT_NE(o.results[0].get(), nullptr) << "slot 1 is empty";
}

// Result `got` has `rows` rows and exactly the values `want`, bit for bit
// (so that -0 and 0, and NaN payloads, count).
inline void expect_bits(const mxArray* got, size_t rows, const std::vector<double>& want, const std::string& what) {
    ASSERT_NE(got, nullptr) << what;
    EXPECT_EQ(mxGetM(got), rows) << what;
    std::vector<double> v = mexhost::values(got);
    ASSERT_EQ(v.size(), want.size()) << what;
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(std::memcmp(&v[i], &want[i], sizeof(double)), 0)
            << what << "(" << i + 1 << ") = " << v[i] << ", want " << want[i];
}

inline std::vector<double> uniform(size_t count, unsigned seed, double lo = -1.0, double hi = 1.0) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(count);
    for (double& x : v) x = u(gen);
    return v;
}

// Random whole host numbers 1..n.
inline std::vector<double> numbers(size_t count, int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_int_distribution<int> u(1, n);
    std::vector<double> v(count);
    for (double& x : v) x = u(gen);
    return v;
}

// Every plug-in named in plugins/list.txt, as the host reads it.
inline std::vector<std::string> listed_plugins() {
    std::vector<std::string> names;
    for (const auto& p : mexhost::listed()) names.push_back(p.name);
    return names;
}
