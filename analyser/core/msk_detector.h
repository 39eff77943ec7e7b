// MSK burst detector of the TRAIN tab: the instantaneous frequency of the 500 .. 2500 Hz band
// of the 6 kHz analysis stream, the 1200 Hz bit clock that the frequency steps of 1200 bit/s
// MSK put into it, and the smoothed clock strength against a fixed threshold.
#pragma once

#include <array>
#include <numbers>

#include "analyser/core/analyser_filters.h"
#include "analyser/core/analyser_state.h"
#include "analyser/core/dcs_decoder.h" // TResonator

inline constexpr int kMskTaps = 51;
inline constexpr double kMskThreshold = 60.0; // mean clock strength above which a burst is seen

// Linear-phase band-pass 500 .. 2500 Hz at 6 kHz (Kaiser window, 40 dB, not normalised).
extern const std::array<double, kMskTaps> MskBandPassTaps;
// Antisymmetric Hilbert transformer, delay 25 samples.
extern const std::array<double, kMskTaps> HilbertTaps;

// The detector's state; zero at start, never reset.
struct TMskDetector {
    TResonator MskResonator;     // 1200 Hz at 6 kHz, set by InitMskDetector
    TBiquadFilter<1> MskLowPass; // 10 Hz low-pass of the clock strength, set by InitMskDetector
    double MskPhaseOffset = std::numbers::pi / 2.0; // phase step of 1500 Hz at 6 kHz
    std::array<double, kMskTaps> BandPassLine{};    // newest at index 0
    std::array<double, kMskTaps> HilbertLine{};     // newest at index 0
    double PrevPhase = 0.0;
    double ClockY1 = 0.0; // resonator's two previous outputs
    double ClockY2 = 0.0;
    std::array<double, kAnaMaxDecimated> MskEnvelope{}; // smoothed clock strength per sample
    bool MskDetected = false;                           // the last buffer held an MSK burst
};

// The resonator (1200 Hz, B = 1.0, G = 1.0 at 6 kHz) and the 10 Hz low-pass.
void InitMskDetector(TMskDetector& msk);

// One buffer of the TRAIN tab (DecimatedCount samples at 6 kHz, 600). Sets MskDetected, the
// lamp (Sink->MskLampSet) and ToneMatch: not MskDetected while "MSK" is down, else false.
void DetectMsk(TMskDetector& msk, TAnalyserShared& shared);
