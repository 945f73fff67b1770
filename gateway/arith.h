// Arithmetic shared by every kernel: column access, square, the inner product
// and the two squared distances. Plain C++ over pointers and sizes.
//
// The grouping of additions is part of each function's contract, because
// results are compared bit for bit across kernels (a squared norm against the
// inner product of a column with itself, a bounded distance against the full
// one). The build never fuses a product into an add (-ffp-contract=off), so
// the roundings are exactly the ones written here.
#pragma once

#include <cstddef>
#include <limits>

namespace gw {

// Column c of a column-major matrix with d rows. The offset is formed in
// pointer-sized arithmetic, so it cannot overflow for any array the host holds.
inline const double* col(const double* x, int d, int c) {
    return x + static_cast<std::ptrdiff_t>(c) * d;
}
inline double* col(double* x, int d, int c) {
    return x + static_cast<std::ptrdiff_t>(c) * d;
}

inline double square(double x) { return x * x; }

// Asks for the cache line at `address` to be read into the caches; a hint
// only, never a fault, whatever the address.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Inner product of a and b, n elements; 0 when n <= 0. From eight elements
// on, eight interleaved partial sums run over blocks of eight, lane l taking
// elements l, l + 8, ...; they are combined pairwise,
// ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7)), and the elements after
// the last full block are added one at a time. Shorter vectors use one
// running sum. The lanes keep eight independent chains in flight, which is
// what makes the loop vectorise without reassociating anything.
inline double dotp(int n, const double* a, const double* b) {
    if (n < 8) {
        double s = 0.0;
        for (int i = 0; i < n; ++i) s += a[i] * b[i];
        return s;
    }
    double p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l) p[l] += a[i + l] * b[i + l];
    double s = ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
    for (; i < n; ++i) s += a[i] * b[i];
    return s;
}

// Squared distance that stops early once it exceeds `bound`: after each full
// group of four coordinates (combined ((q0 + q1) + q2) + q3 and added to the
// running sum) the sum is tested, and the partial sum is returned as soon as
// it is strictly greater than the bound. The coordinates after the last full
// group are added without a test. Every term is non-negative, so comparing
// the result with the bound gives the same answer as for the full distance.
inline double sqdist_bounded(int d, const double* a, const double* b, double bound) {
    double s = 0.0;
    int j = 0;
    for (; j + 4 <= d; j += 4) {
        double q0 = square(a[j] - b[j]), q1 = square(a[j + 1] - b[j + 1]);
        double q2 = square(a[j + 2] - b[j + 2]), q3 = square(a[j + 3] - b[j + 3]);
        s += ((q0 + q1) + q2) + q3;
        if (s > bound) return s;
    }
    for (; j < d; ++j) s += square(a[j] - b[j]);
    return s;
}

// Squared Euclidean distance of a and b, d coordinates, no square root: the
// bounded form with no bound, so that a bounded distance that runs to the end
// equals this one bit for bit.
inline double sqdist(int d, const double* a, const double* b) {
    return sqdist_bounded(d, a, b, std::numeric_limits<double>::infinity());
}

}  // namespace gw
