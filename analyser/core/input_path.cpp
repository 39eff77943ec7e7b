/*
 * Turns each capture buffer into the monitor signal and the analysis stream along one of two
 * paths. DeinterleaveBuffer splits it into InBlock first; then ProcessFmInput (one channel times
 * the gain) or DemodulateIq (quarter-rate mix, channel filter, phase discriminator, 1 Hz
 * high-pass) fills MonitorBlock, and runs the same signal through PostFilter into PostFilterOut,
 * from which Decimate picks DecimatedBlock. The Design functions must run before the first buffer.
 * Filter states, MixerStep and PrevAngle carry over from one buffer to the next.
 */
#include "analyser/core/input_path.h"

#include "engine/dsp/fft.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kPostFilterCtcssKHz = 0.3;
constexpr double kPostFilterToneKHz = 3.0;
constexpr double kVoiceHighPassKHz = 1.8;
constexpr double kVoiceBandGain = 3.0;
constexpr double kIqDcHighPassKHz = 0.001;
constexpr double kRateKHz = 48.0;

// sin and cos of the quarter-rate mixer phase -k pi/2, exact.
constexpr double kMixerSin[4] = {0.0, -1.0, 0.0, 1.0};
constexpr double kMixerCos[4] = {1.0, 0.0, -1.0, 0.0};

// Keeps every DecimationFactor-th post-filtered sample, starting at index 0, with no averaging:
// PostFilter is the only anti-alias stage. DecimatedCount times DecimationFactor must stay within
// kAnaFrames.
void Decimate(const TInputPath& in, TAnalyserShared& shared) {
    for (int k = 0; k < shared.DecimatedCount; ++k) {
        shared.DecimatedBlock[k] = in.PostFilterOut[k * shared.DecimationFactor];
    }
}

} // namespace

void DesignInputFilters(TInputPath& in) {
    DesignBiquadFilter(in.IqDcHighPass, kButterworth, 0.1, kHighPass, kRateKHz, kIqDcHighPassKHz);
    DesignBiquadFilter(in.VoiceHighPass, kButterworth, 0.1, kHighPass, kRateKHz, kVoiceHighPassKHz);
}

void DesignIqChannelFilter(TInputPath& in, bool iqBandWidth) {
    const TIqBandwidthConstants& c = iqBandWidth ? kIqNarrow : kIqWide;
    DesignBiquadCascade(8, kButterworth, in.IqChannelFilter.data(), 0.1, kLowPass, kRateKHz,
                        c.CutoffKHz);
    in.IqNoiseScale = c.IqNoiseScale;
    in.IqAudioGain = c.IqAudioGain;
    in.IqSquelchHysteresis = c.IqSquelchHysteresis;
}

void SetInputPathGain(TInputPath& in, int inpGainPos) {
    // Decibels to amplitude: position 20 gives 10^1 = 10, 0 gives 1 and -20 gives 0.1.
    in.InputGainFactor = std::pow(10.0, inpGainPos * 0.05);
}

void DesignPostFilter(TInputPath& in, int tab) {
    // Only the CTCSS/DCS tab gets the 0.3 kHz edge; every other tab gets 3 kHz.
    DesignBiquadFilter(in.PostFilter, kButterworth, 0.1, kLowPass, kRateKHz,
                       tab == kTabCtcssDcs ? kPostFilterCtcssKHz : kPostFilterToneKHz);
}

void DeinterleaveBuffer(TInputPath& in, std::span<const std::int16_t, kAnaBufferSamples> block) {
    // Even indices hold the left channel and odd ones the right.
    for (int j = 0; j < kAnaFrames; ++j) {
        in.InBlock[0][j] = block[2 * j];
        in.InBlock[1][j] = block[2 * j + 1];
    }
}

void ProcessFmInput(TInputPath& in, TAnalyserShared& shared) {
    // FmDetCh true reads the right channel, false the left.
    const auto& ch = in.InBlock[shared.Settings.FmDetCh ? 1 : 0];
    for (int i = 0; i < kAnaFrames; ++i) {
        const double x = ch[i] * in.InputGainFactor;
        shared.MonitorBlock[i] = x;
        in.PostFilterOut[i] = in.PostFilter.Run(x);
    }
    Decimate(in, shared);
}

void DemodulateIq(TInputPath& in, TAnalyserShared& shared) {
    auto& ch0 = in.InBlock[0];
    auto& ch1 = in.InBlock[1];
    if (shared.Settings.IqSwap) {
        std::swap(ch0, ch1);
    }
    for (int i = 0; i < kAnaFrames; ++i) {
        // (R - jL) e^(j phase): the right channel is in phase, the negated left quadrature; the
        // channel at +12 kHz moves to zero.
        in.MixerStep = (in.MixerStep + 1) & 3;
        const double s = kMixerSin[in.MixerStep];
        const double c = kMixerCos[in.MixerStep];
        const double l = ch0[i];
        const double r = ch1[i];
        ch0[i] = RunBiquadCascade(in.IqChannelFilter, in.IqChannelState[0], r * s - l * c);
        ch1[i] = RunBiquadCascade(in.IqChannelFilter, in.IqChannelState[1], r * c + l * s);

        // atan2 of two zeros is written out: atan2(-0.0, -0.0) would give -pi.
        const double a = (ch0[i] == 0.0 && ch1[i] == 0.0) ? 0.0 : std::atan2(ch0[i], ch1[i]);
        const double fm = kIqDiscriminatorScale * PhaseDiff(in.PrevAngle, a);
        // Kept across buffers, so the first sample's phase step is taken against the last sample
        // of the buffer before.
        in.PrevAngle = a;
        // A carrier off the mixed-down centre gives a steady discriminator output; the 1 Hz
        // high-pass takes it off.
        const double audio = in.IqDcHighPass.Run(fm);
        shared.MonitorBlock[i] = audio;
        in.PostFilterOut[i] = in.PostFilter.Run(audio);
    }
    Decimate(in, shared);
}

void VoiceBandFilter(TInputPath& in, TAnalyserShared& shared) {
    for (double& x : shared.MonitorBlock) {
        x = kVoiceBandGain * in.VoiceHighPass.Run(x);
    }
}
