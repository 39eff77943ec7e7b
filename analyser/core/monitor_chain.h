// The squelch and monitor chain: noise squelch on the noise above 20 kHz, tone squelch from the
// analysers' match, the "Monitor" override, volume, the 350 Hz high-pass that removes tones and
// codes, optional voice inversion, the output low-pass and the 16-bit stereo monitor buffer.
#pragma once

#include "analyser/core/analyser_filters.h"
#include "analyser/core/analyser_state.h"
#include "analyser/core/input_path.h"

#include <array>
#include <cstdint>

inline constexpr double kGateOpen = 1.0;
inline constexpr double kGateClosed = 0.000001; // -120 dB
inline constexpr double kGateFree = -1.0;       // gate target: no forcing

struct TMonitorChain {
    double VolumeFactor = 1.0;         // 10^(-VolumePos / 40), 10 .. 0.1
    double SquelchThreshold = 100;     // SquelchPos x 5, 0 .. 200
    double InversionFreq = 3250;       // Hz, 2500 .. 4000
    TBiquadFilter<4> InversionLowPass; // Chebyshev 1 dB, (InversionFreq - 500) Hz or 4 kHz
    double InversionPhase = 0.0;       // radians, 0 .. 2 pi

    double SquelchGate = 0.0;       // gate of the last sample: kGateOpen or kGateClosed
    double GateTarget = kGateFree;  // this buffer's forcing, kGateFree when none
    bool SquelchOpen = false;       // "Monitor" down or the noise squelch opened in this buffer
    bool MonitorAudible = false;    // the final gate was open at some sample of this buffer
    bool MonitorWasAudible = false; // the same of the previous buffer

    TBiquadFilter<1> NoiseHighPass;                 // 20 kHz high-pass
    TBiquadFilter<1> NoiseSmoothLowPass;            // 10 Hz low-pass of the rectified noise
    std::array<BiquadSection, 4> MonitorHighPass{}; // 350 Hz high-pass, run twice
    TBiquadState MonitorHighPassGate;               // after the gate
    TBiquadState MonitorHighPassInversion;          // after the inversion mixer
    TBiquadFilter<1> MonitorLowPass;                // 1 kHz output low-pass

    std::array<std::int16_t, kAnaBufferSamples> MonitorFrames{}; // left, right, left, ...
    std::array<std::int16_t, kAnaBufferSamples> SilenceBlock{};
};

// Start-up designs of the fixed filters (noise high-pass and smoothing, monitor high- and
// low-pass).
void DesignMonitorFilters(TMonitorChain& m);

// VolumeFactor from TrackBar1 (-40 .. 40).
void SetMonitorVolume(TMonitorChain& m, int volumePos);
// SquelchThreshold from TrackBar2 (0 .. 40).
void SetMonitorSquelch(TMonitorChain& m, int squelchPos);
// InversionFreq from TrackBar3 (0 .. 30) and the inversion low-pass for it: edge
// InversionFreq - 500 Hz while the inversion is on, else 4 kHz.
void SetMonitorInversion(TMonitorChain& m, int inversionPos, bool inversionDown);

// One buffer: gates, filters and converts shared.MonitorBlock in place (the final samples,
// limited to +-32767, stay there), sets SquelchOpen and writes the buffer to out while the gate
// is open (one buffer of silence first, one more after it closed).
void SquelchAndMonitor(TMonitorChain& m, TInputPath& in, TAnalyserShared& shared,
                       IMonitorOutput& out);
