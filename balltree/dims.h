// Compile-time dimensions for the ball tree kernels. With few coordinates the
// loops of a distance cost more than its arithmetic, so the kernels are
// instantiated once per small dimension, where every loop over coordinates
// unrolls completely, and once for any dimension read at run time. The
// arithmetic, and so every result, is the same in each instance.
#pragma once

#include <type_traits>

namespace balltree {

// Largest dimension with an instance of its own.
constexpr int fixed_dims = 8;

// Calls f(std::integral_constant<int, D>{}) with D = d when 1 <= d <= fixed_dims,
// and with D = 0 (the dimension read at run time) otherwise.
template <class F>
decltype(auto) with_dims(int d, F&& f) {
    switch (d) {
        case 1: return f(std::integral_constant<int, 1>{});
        case 2: return f(std::integral_constant<int, 2>{});
        case 3: return f(std::integral_constant<int, 3>{});
        case 4: return f(std::integral_constant<int, 4>{});
        case 5: return f(std::integral_constant<int, 5>{});
        case 6: return f(std::integral_constant<int, 6>{});
        case 7: return f(std::integral_constant<int, 7>{});
        case 8: return f(std::integral_constant<int, 8>{});
        default: return f(std::integral_constant<int, 0>{});
    }
}

// The dimension an instance works with: D when fixed, else d.
template <int D>
constexpr int dims(int d) {
    return D ? D : d;
}

}  // namespace balltree
