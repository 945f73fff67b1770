// What the processor running a call offers beyond the baseline every
// plug-in is compiled for. Kernels with wider forms compile them with target
// attributes where GW_X86_DISPATCH is defined (GCC and Clang on x86-64) and
// run them only where these say the processor has the instructions; every
// form gives the same bits. Each is asked once per process.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define GW_X86_DISPATCH 1
#endif

#include <initializer_list>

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

// The instruction sets a kernel may be run with, each offering the ones
// before it: sse2 is two doubles per register (the compilers' vector types,
// wherever GCC or Clang compile them), avx2 four, avx512 eight. Every path of
// a kernel gives the same bits; the widest one the processor runs is chosen
// when none is named, and tests name each one to compare them. A kernel
// without a path of a given width runs its next narrower one there.
enum class Simd { plain, sse2, avx2, avx512 };

inline bool simd_available(Simd simd) {
    switch (simd) {
        case Simd::plain: return true;
#if defined(__GNUC__)
        case Simd::sse2: return true;
#endif
        case Simd::avx2: return has_avx2();
        case Simd::avx512: return has_avx2() && has_avx512f();
        default: return false;
    }
}

inline Simd widest_simd() {
    static const Simd widest = [] {
        for (Simd s : {Simd::avx512, Simd::avx2, Simd::sse2})
            if (simd_available(s)) return s;
        return Simd::plain;
    }();
    return widest;
}

}  // namespace gw
