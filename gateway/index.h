// The one conversion between host numbers and 0-based indices. A host number
// is a double holding a 1-based position; the 0-based index is the value
// minus 1, truncated toward zero, so 2.9 names the second element and 0.5
// the first. Indices leave the kernels as whole doubles, 1-based.
#pragma once

namespace gw {

// Converts host number v into a 0-based index below n. False (and i left
// alone) when the number names nothing in 0..n-1: NaN, infinities, values
// of 0 or less, and values of n + 1 or more.
inline bool to_index(double v, int n, int& i) {
    double t = v - 1.0;
    if (!(t > -1.0 && t < double(n))) return false;
    i = int(t);
    return true;
}

// 0-based index back to the host's 1-based number.
inline double to_number(int i) { return double(i) + 1.0; }

}  // namespace gw
