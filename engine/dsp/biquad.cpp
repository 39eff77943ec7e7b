#include "engine/dsp/biquad.h"

void RunBiquadCascadeBlock(const BiquadSection* sections, int count, TBiquadState& state,
                           double* data, int length) {
    // Sample by sample with the sections inside: the sections of neighbouring samples then
    // overlap in the processor instead of one section's recursion waiting on itself.
    for (int j = 0; j < length; ++j) {
        data[j] = RunBiquadCascade(sections, count, state, data[j]);
    }
}
