// Second-order recursive filter sections and the cascade runners that every recursive filter of
// both programs uses: one sample of one channel, and whole blocks of one channel or of a stereo
// pair.
//
// A section holds five coefficients with the feedback terms added (a1, a2 are the negated
// denominator coefficients of the usual transfer function) and runs in direct form II:
//     w = x + a1*w1 + a2*w2,   y = b0*w + b1*w1 + b2*w2,   then w2 := w1, w1 := w.
// A filter is an array of sections run in array order, the output of one section feeding the
// next. The coefficients are shared by every channel that runs the filter; each channel keeps its
// own delay values (one TBiquadState per channel), next to the coefficient array.
#pragma once

#include <algorithm>
#include <array>

#include "engine/dsp/simd.h"

// One second-order section; field order is part of the layout both programs rely on.
struct BiquadSection {
    double a1 = 0.0; // first feedback coefficient (added)
    double a2 = 0.0; // second feedback coefficient (added)
    double b0 = 0.0; // feed-forward coefficient of the current intermediate value w
    double b1 = 0.0; // feed-forward coefficient of w one sample old
    double b2 = 0.0; // feed-forward coefficient of w two samples old
};

// Largest cascade any filter runs: the IF low-pass keeps room for 21 sections (10 used at most).
inline constexpr int kMaxBiquadSections = 21;

// Delay values of one section for one channel: the current intermediate value and the two older
// ones. All zero at start and after a clear.
struct TBiquadDelay {
    double w = 0.0;
    double w1 = 0.0;
    double w2 = 0.0;
};

// Delay values of a whole cascade for one channel (fixed capacity, nothing allocated).
struct TBiquadState {
    std::array<TBiquadDelay, kMaxBiquadSections> section{};

    void Clear() { section.fill(TBiquadDelay{}); }
};

// Runs one input sample through sections[0 .. count-1] with the channel's delay values and
// returns the output of the last section. count is clamped to 0..kMaxBiquadSections; a count of
// 0 passes x through unchanged.
inline double RunBiquadCascade(const BiquadSection* sections, int count, TBiquadState& state,
                               double x) {
    const int n = std::clamp(count, 0, kMaxBiquadSections);
    for (int i = 0; i < n; ++i) {
        const BiquadSection& c = sections[i];
        TBiquadDelay& d = state.section[i];
        d.w = x + c.a1 * d.w1 + c.a2 * d.w2;
        x = c.b0 * d.w + c.b1 * d.w1 + c.b2 * d.w2;
        d.w2 = d.w1;
        d.w1 = d.w;
    }
    return x;
}

// Runs one sample through every section of a coefficient array that several channels share,
// with one channel's delay values.
template <std::size_t N>
double RunBiquadCascade(const std::array<BiquadSection, N>& sections, TBiquadState& state,
                        double x) {
    static_assert(N >= 1 && N <= kMaxBiquadSections);
    return RunBiquadCascade(sections.data(), static_cast<int>(N), state, x);
}

// Runs a block of samples through the cascade in place: data[0 .. length-1], in time order, count
// clamped as above. The same filter as length calls of RunBiquadCascade, but each section sums
// its feedback as (x + a2*w2) + a1*w1 and its output as b0*w + (b1*w1 + b2*w2), so that only one
// multiplication and one addition wait on the previous sample, and the delay values stay in
// registers over the block: the results differ from the per-sample runner by rounding only.
void RunBiquadCascadeBlock(const BiquadSection* sections, int count, TBiquadState& state,
                           double* data, int length);

// A cascade of N sections run by one channel: the coefficients beside that channel's delay
// values. A redesign replaces the coefficients and keeps the delay values.
template <int N> struct TBiquadFilter {
    static_assert(N >= 1 && N <= kMaxBiquadSections);
    std::array<BiquadSection, N> Sections{};
    TBiquadState State;

    double Run(double x) { return RunBiquadCascade(Sections.data(), N, State, x); }
    void RunBlock(double* data, int length) {
        RunBiquadCascadeBlock(Sections.data(), N, State, data, length);
    }
};

// Delay values of a cascade for both channels of a stereo signal, channel 0 in lane 0.
struct TStereoBiquadState {
    std::array<TDouble2, kMaxBiquadSections> W1{};
    std::array<TDouble2, kMaxBiquadSections> W2{};

    void Clear() { *this = TStereoBiquadState{}; }
};

// The block runner above for both channels of a stereo pair at once: data[0 .. length-1] in
// place, channel 0 in lane 0.
void RunBiquadCascadeBlockStereo(const BiquadSection* sections, int count,
                                 TStereoBiquadState& state, TDouble2* data, int length);

// A cascade of N sections run by both lanes of a stereo pair: the coefficients beside the pair's
// delay values. A redesign replaces the coefficients and keeps the delay values.
template <int N> struct TStereoBiquadFilter {
    static_assert(N >= 1 && N <= kMaxBiquadSections);
    std::array<BiquadSection, N> Sections{};
    TStereoBiquadState State;

    void RunBlock(TDouble2* data, int length) {
        RunBiquadCascadeBlockStereo(Sections.data(), N, State, data, length);
    }
};
