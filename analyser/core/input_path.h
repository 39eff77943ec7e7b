// The analyser's input paths: a 100 ms capture buffer becomes the 48 kHz monitor signal
// (shared.MonitorBlock) and the decimated analysis stream (shared.DecimatedBlock).
//   FM voice / FM detect: one channel of the input times the input gain.
//   12 kHz I/Q: the pair is mixed down by a quarter of the rate, channel filtered and FM
//   demodulated.
#pragma once

#include "analyser/core/analyser_filters.h"
#include "analyser/core/analyser_state.h"

#include <array>
#include <cstdint>
#include <span>

// The I/Q path's squelch constants for each channel bandwidth.
struct TIqBandwidthConstants {
    double CutoffKHz;    // channel low-pass edge
    double IqNoiseScale; // noise level factor of the squelch
    double IqAudioGain;  // monitor audio factor
    double IqSquelchHysteresis;
};
inline constexpr TIqBandwidthConstants kIqWide{8.0, 0.75, 1.0, 3.0};   // "16kHz"
inline constexpr TIqBandwidthConstants kIqNarrow{4.25, 0.9, 2.0, 6.0}; // "8.5kHz"

// Scale of the I/Q discriminator: 8000 x the phase step per sample (about 1.047 per Hz).
inline constexpr double kIqDiscriminatorScale = 8000.0;

struct TInputPath {
    // The de-interleaved capture buffer: [0] left, [1] right, sample values unscaled.
    std::array<std::array<double, kAnaFrames>, 2> InBlock{};
    double InputGainFactor = 1.0; // FM paths: 10^(InpGainPos / 20), 0.1 .. 10

    TBiquadFilter<4> PostFilter; // anti-alias low-pass of both paths (designed by SelectTab)
    std::array<double, kAnaFrames> PostFilterOut{};
    TBiquadFilter<1> VoiceHighPass; // FM-voice monitor stage, 1.8 kHz high-pass

    // I/Q path.
    int MixerStep = 0; // quarter-rate mixer: phase = -MixerStep * pi/2, MixerStep 0..3
    std::array<BiquadSection, 4> IqChannelFilter{};
    std::array<TBiquadState, 2> IqChannelState{};
    double PrevAngle = 0.0;        // previous discriminator angle, radians
    TBiquadFilter<1> IqDcHighPass; // 1 Hz high-pass after the discriminator
    double IqNoiseScale = 0.0;
    double IqAudioGain = 0.0;
    double IqSquelchHysteresis = 0.0;
};

// Start-up designs of the fixed filters of the input paths (VoiceHighPass, IqDcHighPass).
void DesignInputFilters(TInputPath& in);

// The I/Q channel filter and its squelch constants for IqBandWidth (false 16 kHz, true 8.5 kHz).
// The delay values are kept.
void DesignIqChannelFilter(TInputPath& in, bool iqBandWidth);

// InputGainFactor from the input gain position, dB (-20 .. 20).
void SetInputPathGain(TInputPath& in, int inpGainPos);

// The post-filter for a tab: 8th-order Butterworth low-pass at 0.3 kHz (tab 0) or 3 kHz.
void DesignPostFilter(TInputPath& in, int tab);

// Splits 9600 interleaved 16-bit samples into InBlock.
void DeinterleaveBuffer(TInputPath& in, std::span<const std::int16_t, kAnaBufferSamples> block);

// FM voice and FM detect: reads InBlock, the channel (FmDetCh) and the gain; writes
// MonitorBlock, PostFilterOut and DecimatedBlock.
void ProcessFmInput(TInputPath& in, TAnalyserShared& shared);

// 12 kHz I/Q: swaps (IqSwap), mixes and channel-filters InBlock in place, demodulates; writes
// MonitorBlock, PostFilterOut and DecimatedBlock.
void DemodulateIq(TInputPath& in, TAnalyserShared& shared);

// The extra FM-voice stage of the monitor audio: MonitorBlock := 3 x (MonitorBlock through
// VoiceHighPass), in place.
void VoiceBandFilter(TInputPath& in, TAnalyserShared& shared);
