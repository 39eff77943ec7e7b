#include "engine/dsp/biquad.h"

namespace {

// Sections run sample by sample within one pass: the eight delay values of four sections stay in
// registers over the block.
constexpr int kSectionsPerPass = 4;

// Runs K sections over the block, T one channel (double) or a stereo pair (TDouble2). The delay
// values come in and go out through w1 and w2.
template <int K, typename T>
[[gnu::always_inline]] inline void RunSectionsOverBlock(const BiquadSection* sections, T* w1, T* w2,
                                                        T* data, int length) {
    T a1[K], a2[K], b0[K], b1[K], b2[K], d1[K], d2[K];
    for (int i = 0; i < K; ++i) {
        a1[i] = T{} + sections[i].a1;
        a2[i] = T{} + sections[i].a2;
        b0[i] = T{} + sections[i].b0;
        b1[i] = T{} + sections[i].b1;
        b2[i] = T{} + sections[i].b2;
        d1[i] = w1[i];
        d2[i] = w2[i];
    }
    for (int j = 0; j < length; ++j) {
        T x = data[j];
#pragma GCC unroll 8
        for (int i = 0; i < K; ++i) {
            const T w = (x + a2[i] * d2[i]) + a1[i] * d1[i];
            x = b0[i] * w + (b1[i] * d1[i] + b2[i] * d2[i]);
            d2[i] = d1[i];
            d1[i] = w;
        }
        data[j] = x;
    }
    for (int i = 0; i < K; ++i) {
        w1[i] = d1[i];
        w2[i] = d2[i];
    }
}

// The whole cascade over the block, in passes of up to kSectionsPerPass sections.
template <typename T>
[[gnu::always_inline]] inline void RunCascadeOverBlock(const BiquadSection* sections, int count,
                                                       T* w1, T* w2, T* data, int length) {
    int i = 0;
    for (; count - i >= kSectionsPerPass; i += kSectionsPerPass) {
        RunSectionsOverBlock<kSectionsPerPass>(sections + i, w1 + i, w2 + i, data, length);
    }
    switch (count - i) {
    case 3:
        RunSectionsOverBlock<3>(sections + i, w1 + i, w2 + i, data, length);
        break;
    case 2:
        RunSectionsOverBlock<2>(sections + i, w1 + i, w2 + i, data, length);
        break;
    case 1:
        RunSectionsOverBlock<1>(sections + i, w1 + i, w2 + i, data, length);
        break;
    default:
        break;
    }
}

} // namespace

// Both block runners are built twice on x86, with fused multiply-add and without; the loader
// picks one.
RVV_FMA_CLONES void RunBiquadCascadeBlock(const BiquadSection* sections, int count,
                                          TBiquadState& state, double* data, int length) {
    const int n = std::clamp(count, 0, kMaxBiquadSections);
    double w1[kMaxBiquadSections];
    double w2[kMaxBiquadSections];
    for (int i = 0; i < n; ++i) {
        w1[i] = state.section[i].w1;
        w2[i] = state.section[i].w2;
    }
    RunCascadeOverBlock(sections, n, w1, w2, data, length);
    for (int i = 0; i < n; ++i) {
        if (length > 0) {
            state.section[i].w = w1[i];
        }
        state.section[i].w1 = w1[i];
        state.section[i].w2 = w2[i];
    }
}

RVV_FMA_CLONES void RunBiquadCascadeBlockStereo(const BiquadSection* sections, int count,
                                                TStereoBiquadState& state, TDouble2* data,
                                                int length) {
    const int n = std::clamp(count, 0, kMaxBiquadSections);
    RunCascadeOverBlock(sections, n, state.W1.data(), state.W2.data(), data, length);
}
