// Filter designers: every filter of both programs is computed at run time from a few numbers.
//
// DesignIirFilter makes Butterworth or Chebyshev (type I) low- and high-pass cascades by the
// bilinear transform with pre-warping; DesignFirFilter makes Kaiser-windowed linear-phase FIR
// filters. Both are pure functions: no state, no allocation, plain double arithmetic. They do not
// check their frequencies: callers pass fixed or already bounded values.
#pragma once

#include "engine/dsp/biquad.h"

// Choices of DesignIirFilter.
inline constexpr double kLowPass = 1.0;   // pass argument of a low-pass
inline constexpr double kHighPass = -1.0; // pass argument of a high-pass
inline constexpr int kButterworth = 1;
inline constexpr int kChebyshev = 2;

// Kinds of DesignFirFilter.
inline constexpr int kFirLowPass = 1;
inline constexpr int kFirHighPass = 2;
inline constexpr int kFirBandPass = 3;
inline constexpr int kFirBandStop = 4;

// Designs a recursive low- or high-pass filter into out[0 .. order/2 - 1].
//   cutoff  edge frequency, same unit as rate (every caller passes kHz), 0 < cutoff < rate/2;
//           Butterworth: 3 dB down there; Chebyshev: the edge of the ripple band
//   rate    sample rate, same unit as cutoff
//   order   even, 2..2*kMaxBiquadSections (2, 4, 8, 12, 20 occur); an odd order or one below 2
//           designs nothing and leaves out untouched
//   pass    kLowPass (+1.0) or kHighPass (-1.0); used as a sign and as a factor, nothing else
//   kind    kButterworth (1) or kChebyshev (2)
//   ripple  pass-band ripple in dB (> 0), read only for kChebyshev; the cascade then peaks at 1 and
//           has the gain 10^(-ripple/20) at zero frequency (low-pass)
// Section 0 has the largest damping, the last section the smallest.
void DesignIirFilter(double cutoff, double rate, int order, double pass, int kind, double ripple,
                     BiquadSection* out);

// Designs a Kaiser-windowed FIR filter into out[0 .. order], symmetric about out[order/2]
// (linear phase, delay order/2 samples).
//   attenuation  wanted stop-band attenuation in dB, sets the Kaiser beta (below 21: rectangular)
//   order        even (50 at every caller, 51 taps); an odd or negative order designs nothing
//   f1, f2       band edges, same unit as rate (kHz at every caller); f2 read only for kinds 3, 4
//   kind         kFirLowPass (edge f1), kFirHighPass (edge f1), kFirBandPass (f1..f2),
//                kFirBandStop (f1..f2); any other kind designs nothing
//   rate         sample rate
void DesignFirFilter(double attenuation, int order, double f1, double f2, int kind, double rate,
                     double* out);

// The Kaiser window parameter beta for a stop-band attenuation in dB.
double KaiserBeta(double attenuation);

// ln(x + sqrt(x*x + 1)).
double ArcSinh(double x);

// x*x.
inline double Sqr(double x) {
    return x * x;
}

// Modified Bessel function of the first kind, order 0, by the first 20 terms of its power
// series (accurate to double precision for |x| up to about 8; the designers use x < 6).
double BesselI0(double x);
