// The analyser's recursive filters: the engine's designer with the analyser's argument order,
// and the design of a whole TBiquadFilter.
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

// Designs a filter of N sections (order 2 N) with the arguments of DesignBiquadCascade.
template <int N>
void DesignBiquadFilter(TBiquadFilter<N>& filter, int kind, double ripple, double pass, double rate,
                        double cutoff) {
    DesignBiquadCascade(2 * N, kind, filter.Sections.data(), ripple, pass, rate, cutoff);
}
