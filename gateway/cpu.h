// What the processor running a call offers beyond the baseline every
// plug-in is compiled for. Kernels with wider forms compile them with target
// attributes where GW_X86_DISPATCH is defined (GCC and Clang on x86-64) and
// run them only where these say the processor has the instructions; every
// form gives the same bits. Each is asked once per process.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define GW_X86_DISPATCH 1
#endif

namespace gw {

inline bool has_avx2() {
#if defined(GW_X86_DISPATCH)
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return yes;
#else
    return false;
#endif
}

inline bool has_avx512f() {
#if defined(GW_X86_DISPATCH)
    static const bool yes = __builtin_cpu_supports("avx512f");
    return yes;
#else
    return false;
#endif
}

// AVX-512 with the instruction that finds the equal lanes of two vectors of
// 64-bit integers, both ways at once.
inline bool has_avx512_intersect() {
#if defined(GW_X86_DISPATCH)
    static const bool yes = has_avx512f() && __builtin_cpu_supports("avx512vp2intersect");
    return yes;
#else
    return false;
#endif
}

}  // namespace gw
