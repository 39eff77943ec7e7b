// The analyser's recursive filters: the engine's designer with the analyser's argument order,
// and a fixed-size cascade that keeps its coefficients beside one channel's delay values.
#pragma once

#include "engine/dsp/filter_design.h"

#include <array>

// Designs sections[0 .. order/2 - 1]; the same design as DesignIirFilter.
//   order   2 or 8
//   kind    kButterworth (1) or kChebyshev (2)
//   ripple  pass-band ripple, dB, read only for kChebyshev
//   pass    kLowPass (+1.0) or kHighPass (-1.0)
//   rate    sample rate, kHz (48 or 6)
//   cutoff  edge frequency, kHz
void DesignBiquadCascade(int order, int kind, BiquadSection* sections, double ripple, double pass,
                         double rate, double cutoff);

// A cascade of N sections run by one channel. A redesign replaces the coefficients and keeps the
// delay values.
template <int N> struct TAnaFilter {
    std::array<BiquadSection, N> Sections{};
    TBiquadState State;

    void Design(int kind, double ripple, double pass, double rate, double cutoff) {
        DesignBiquadCascade(2 * N, kind, Sections.data(), ripple, pass, rate, cutoff);
    }
    double Run(double x) { return RunBiquadCascade(Sections.data(), N, State, x); }
};
