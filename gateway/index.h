// The one conversion between host numbers and 0-based indices, and the one
// reading of a count given as a double. A host number
// is a double holding a 1-based position; the 0-based index is the value
// minus 1, truncated toward zero, so 2.9 names the second element and 0.5
// the first. Indices leave the kernels as whole doubles, 1-based.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace gw {

// Converts host number v into a 0-based index below n. False (and i left
// alone) when the number names nothing in 0..n-1: NaN, infinities, values
// of 0 or less, values of n + 1 or more, and any value when n <= 0.
inline bool to_index(double v, int n, int& i) {
    double t = v - 1.0;
#if defined(__x86_64__) || defined(_M_X64)
    // One conversion and one unsigned comparison: the whole part toward
    // zero as a 64-bit integer (the hardware gives -2^63 for NaN, infinities
    // and values beyond), which lies in 0..n-1 exactly when t lies in (-1, n).
    long long k = _mm_cvttsd_si64(_mm_set_sd(t));
    if (static_cast<unsigned long long>(k) >= static_cast<unsigned long long>(n > 0 ? n : 0)) return false;
    i = int(k);
#else
    if (!(n > 0 && t > -1.0 && t < double(n))) return false;
    i = int(t);
#endif
    return true;
}

// The first of the m host numbers in v that names nothing in 0..n-1 (as
// to_index says), or m when each names something.
inline int first_unnamed(const double* v, int m, int n) {
    int j = 0, i;
    while (j < m && to_index(v[j], n, i)) ++j;
    return j;
}

// A count given as a double (a neighbour count, a leaf size, a node's point
// count), the one policy for every such number: the whole part toward zero
// (3.7 -> 3, -2.5 -> -2, -0.5 -> 0); false for NaN and for whole parts
// outside the 32-bit range, infinities included. Negative counts are
// returned as they are: each caller says what they mean.
inline bool to_count(double v, int& c) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
    c = int(v);
    return true;
}

// 0-based index back to the host's 1-based number.
inline double to_number(int i) { return double(i) + 1.0; }

}  // namespace gw
