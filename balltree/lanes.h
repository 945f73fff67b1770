// Squared distances of four consecutive points at once, for the builder's
// scans and the searchers' leaf scans. Four independent sums keep the
// floating-point units busy where one running sum would wait on each add;
// every lane adds exactly what the one-point forms of arith.h add, in the
// same order, so every lane's full sum equals theirs bit for bit.
#pragma once

#include "arith.h"
#include "dims.h"

#include <cstddef>

namespace balltree {

// The bounded squared distance (arith.h) of four consecutive points y, y + d,
// y + 2d, y + 3d to q at once, one lane per point, each lane adding exactly
// what the one-point form adds in the same order. The early stop waits until
// every lane exceeds L; a lane past L only grows (or turns NaN), so its test
// against L, or against any smaller bound, fails as the one-point form's
// would. A lane that never exceeds L holds the full squared distance, as
// gw::sqdist gives it: with L = infinity every lane does.
template <int D>
inline void sqdist_bounded4(int d, const double* y, const double* q, double L, double s[4]) {
    d = dims<D>(d);
    const double* p[4] = {y, y + d, y + 2 * std::ptrdiff_t(d), y + 3 * std::ptrdiff_t(d)};
    for (int i = 0; i < 4; ++i) s[i] = 0.0;
    int j = 0;
    for (; j + 4 <= d; j += 4) {
        bool all_past = true;
        for (int i = 0; i < 4; ++i) {
            double q0 = gw::square(p[i][j] - q[j]), q1 = gw::square(p[i][j + 1] - q[j + 1]);
            double q2 = gw::square(p[i][j + 2] - q[j + 2]), q3 = gw::square(p[i][j + 3] - q[j + 3]);
            s[i] += ((q0 + q1) + q2) + q3;
            all_past &= s[i] > L;
        }
        if (all_past) return;
    }
    for (; j < d; ++j)
        for (int i = 0; i < 4; ++i) s[i] += gw::square(p[i][j] - q[j]);
}

}  // namespace balltree
