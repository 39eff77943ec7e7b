#include "engine/dsp/biquad.h"

void RunBiquadCascadeBlock(const BiquadSection* sections, int count, TBiquadState& state,
                           double* data, int length) {
    const int n = std::clamp(count, 0, kMaxBiquadSections);
    // Section by section over the whole block: the same arithmetic per sample as the
    // sample-by-sample runner, so results are identical, with the coefficients held in registers.
    for (int i = 0; i < n; ++i) {
        const BiquadSection c = sections[i];
        TBiquadDelay d = state.section[i];
        for (int j = 0; j < length; ++j) {
            d.w = data[j] + c.a1 * d.w1 + c.a2 * d.w2;
            data[j] = c.b0 * d.w + c.b1 * d.w1 + c.b2 * d.w2;
            d.w2 = d.w1;
            d.w1 = d.w;
        }
        state.section[i] = d;
    }
}
