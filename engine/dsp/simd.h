// The small vector pieces the hot DSP loops share: a pair of doubles processed side by side, its
// loads and stores at any alignment, and the mark that builds a function twice on x86, with and
// without fused multiply-add.
#pragma once

#include <cstring>

// Two doubles processed side by side: one sample of each channel of a stereo (or I/Q) signal, or
// two neighbouring values of one array.
using TDouble2 = double __attribute__((vector_size(16)));

// Loads and stores of a T (a TDouble2, another vector of doubles, or one double) at any
// alignment. They are always inlined, so no call passes a vector of four doubles and the calling
// convention GCC warns about for those never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename T = TDouble2> [[gnu::always_inline]] inline T LoadAt(const double* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> [[gnu::always_inline]] inline void StoreAt(double* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
#pragma GCC diagnostic pop

// Builds the function it marks twice on x86, with fused multiply-add and without, and lets the
// loader pick one; elsewhere the function is built once.
#if defined(__x86_64__) || defined(__i386__)
#define RVV_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define RVV_FMA_CLONES
#endif
