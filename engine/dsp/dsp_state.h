// Folder engine/dsp: filter designers, FFT, receive and transmit chains, noise reduction and
// auto-notch, DSP parameter setup. Plain C++; uses state/ and common/.
//
// Working DSP state of the transceiver: the receiver and the transmitter.
//
// Each struct is owned by the main window, exists once and holds every coefficient, delay value,
// phase and block buffer of its chain, all fixed in size (nothing is allocated per block).
// Reset() gives the state of a fresh program start. The options that shape the filters live in
// MainWindowState; the apply operations (dsp_setup.h) turn them into the coefficients here.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/dsp_host.h"
#include "engine/dsp/noise_reduction.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

inline constexpr int kIfMaxSections = 10; // IF low-pass: 2 (Soft), 6 (Normal), 10 (Sharp)
inline constexpr int kFirTaps = 51;       // every FIR of the chains: order 50
inline constexpr int kDelay3DLength = 50; // "3D" stereo delay line, samples at 24 kHz
inline constexpr int kHilbertTaps = 101;  // transmit Hilbert transformer
inline constexpr int kSpeechPerBlock = kFramesPerBlock / 6; // 400 speech samples at 8 kHz

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kSampleLimit = 32767.0; // every 16-bit output stays within +-32767

// A value limited to +-32767, with NaN taken as 0 (a NaN passes every comparison unlimited).
inline double ClampSample(double v) {
    if (std::isnan(v)) {
        return 0.0;
    }
    return v >= kSampleLimit ? kSampleLimit : v <= -kSampleLimit ? -kSampleLimit : v;
}

// A value as a 16-bit sample: limited as above, then truncated toward zero.
inline std::int16_t ToSample16(double v) {
    return static_cast<std::int16_t>(ClampSample(v));
}

// An oscillator step brought into one turn, so that a single wrap per sample keeps the phase
// within (-2 pi, 2 pi) whatever the sign and size of the frequency.
inline double PhaseStep(double hz, double rate) {
    return std::fmod(kTwoPi * hz / rate, kTwoPi);
}

// Advances a phase by a step within one turn and keeps it within (-2 pi, 2 pi).
inline double AdvancePhase(double phase, double step) {
    phase += step;
    if (phase >= kTwoPi) {
        phase -= kTwoPi;
    } else if (phase <= -kTwoPi) {
        phase += kTwoPi;
    }
    return phase;
}

// A unit phasor turned by a fixed step each sample: one complex product per sample in place of a
// sine and a cosine. A chain seeds it from its exact phase at the start of each block, so the
// phasor's rounding (below 1e-12 after a block) never builds up from block to block.
struct TPhasor {
    double Cos = 1.0;
    double Sin = 0.0;
    double StepCos = 1.0;
    double StepSin = 0.0;

    // The phasor at phase, to be turned by step radians per sample.
    static TPhasor Seeded(double phase, double step) {
        return TPhasor{std::cos(phase), std::sin(phase), std::cos(step), std::sin(step)};
    }

    // Turns the phasor by one step.
    void Advance() {
        const double c = Cos * StepCos - Sin * StepSin;
        Sin = Sin * StepCos + Cos * StepSin;
        Cos = c;
    }
};

// A delay line kept as a ring written twice (slots h and h + N), so the N values from Head on are
// always contiguous, newest first: taking a sample costs two stores instead of shifting N values.
template <std::size_t N> struct TDelayRing {
    std::array<double, 2 * N> Values{};
    int Head = 0; // slot of the newest value

    void Clear() { *this = TDelayRing{}; }
    // Takes x in as the newest value; the oldest drops out.
    void Push(double x) {
        Head = Head == 0 ? static_cast<int>(N) - 1 : Head - 1;
        Values[Head] = x;
        Values[Head + N] = x;
    }
    // The N values, newest first.
    const double* Newest() const { return Values.data() + Head; }
    // The value age samples back, age 0 .. N-1.
    double At(int age) const { return Values[Head + age]; }
};

// Dot product of a[0 .. N-1] and b[0 .. N-1], summed in four interleaved partial sums (the same
// value up to rounding as the plain sum, without its chain of dependent additions).
template <std::size_t N> inline double Dot(const std::array<double, N>& a, const double* b) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t j = 0;
    for (; j + 4 <= N; j += 4) {
        s0 += a[j] * b[j];
        s1 += a[j + 1] * b[j + 1];
        s2 += a[j + 2] * b[j + 2];
        s3 += a[j + 3] * b[j + 3];
    }
    for (; j < N; ++j) {
        s0 += a[j] * b[j];
    }
    return (s0 + s1) + (s2 + s3);
}

// The taps over a ring's values, tap 0 on the newest.
template <std::size_t N>
inline double Dot(const std::array<double, N>& taps, const TDelayRing<N>& ring) {
    return Dot(taps, ring.Newest());
}

// The receiver: I/Q block in, speaker block out.
struct TReceiverDsp {
    // Fixed filters (designed by InitDspFilters), each with its channel's delay values.
    TStereoBiquadFilter<1> DcBlockFilter; // high-pass 5 Hz at 48 kHz, channel 0 in lane 0
    TBiquadFilter<4> SqlNoiseFilter;      // high-pass 10 kHz at 24 kHz
    TBiquadFilter<1> AfHpFilter;          // high-pass 100 Hz at 24 kHz
    TBiquadFilter<1> DeemphFilter;        // FM de-emphasis, low-pass 2 kHz at 24 kHz
    TBiquadFilter<1> SqlSmoothFilter;     // squelch level smoother, 2 Hz at 24 kHz
    TStereoBiquadFilter<4> RxOutLp;       // Chebyshev 1 dB low-pass 10 kHz at 48 kHz, left lane 0

    // IF low-pass (DesignRxIfFilter): IfCount sections in use, 0..kIfMaxSections.
    std::array<BiquadSection, kIfMaxSections> IfFilter{};
    TStereoBiquadState IfState{}; // I/Q channel 0 in lane 0
    int IfCount = 0;

    // AF band-pass (DesignAfFilter) and its input, newest first.
    std::array<double, kFirTaps> AfFirTaps{};
    TDelayRing<kFirTaps> AfFirDelay{};

    // Noise reduction and auto-notch predictors.
    TLmsFilter Nr{};
    TLmsFilter An{};

    // Oscillators, radians, kept within one turn either way.
    double NcoPhase = 0.0;
    double BfoPhase = 0.0;
    double FmPhase = 0.0;
    double FmLastPhase = 0.0;

    // AGC: the level never falls below 0.1; AgcRelease is its decrease per audio sample.
    double AgcLevel = 1.0;
    double AgcRelease = 0.0002;
    double AfVolume = 0.0; // (GainPos + 150) * 5

    // Block buffers.
    std::array<std::array<double, kBlockSamples>, 2> InBlock{}; // scaled input, 2400 used
    std::array<std::array<double, kBlockSamples>, 2> IqBuf{};   // mixed and filtered I/Q
    std::array<double, kAudioPerBlock> AgcHistory{};
    std::array<double, kAudioPerBlock> SqlGate{};
    std::array<double, kAudioPerBlock> DemodAudio{};
    std::array<double, kAudioPerBlock> AfOut{};
    TDelayRing<kDelay3DLength> Delay3D{};
    std::array<TDouble2, kFramesPerBlock> StereoWork{}; // I/Q or left/right through a cascade
    std::array<double, kFramesPerBlock> OutLeft{};
    std::array<double, kFramesPerBlock> OutRight{};
    std::array<std::int16_t, kBlockSamples> OutBlock{}; // interleaved stereo frames

    void Reset() { *this = TReceiverDsp{}; }
};

// The transmitter: microphone (or test tone) block in, I/Q block out.
struct TTransmitDsp {
    // Fixed filters: MicLp, InterpLp, FmLp (Butterworth 3 kHz) and OutLp (23 kHz) at 48 kHz are
    // designed by DesignTxFixedFilters; CwShaper and SpeechFir by InitDspFilters.
    TBiquadFilter<4> MicLp;
    TStereoBiquadFilter<4> InterpLp; // I in lane 0, Q in lane 1
    TBiquadFilter<4> FmLp;
    TBiquadFilter<1> CwShaper;
    TStereoBiquadFilter<4> OutLp; // channel 0 in lane 0

    std::array<double, kFirTaps> SpeechFir{}; // band-pass 0.3..2.7 kHz at 8 kHz
    TDelayRing<kFirTaps> SpeechFirDelay{};
    TDelayRing<kHilbertTaps> HilbertDelay{};

    // Linear factors of the dB tables, per RadioMode (DesignTxFixedFilters derives them).
    std::array<double, kModeCount> MicGainFactor{};
    std::array<double, kModeCount> TxOutFactor{};

    double CarrierPhase = 0.0;  // radians
    double TestTonePhase = 0.0; // radians

    std::array<std::array<double, kBlockSamples>, 2> InBlock{}; // 2400 used
    std::array<double, kFramesPerBlock> MicBlock{};
    std::array<std::array<double, kFramesPerBlock>, 2> TxIq{};
    std::array<std::array<double, kFramesPerBlock>, 2> TxOutLevels{};
    std::array<TDouble2, kFramesPerBlock> StereoWork{}; // I/Q through a cascade
    std::array<std::int16_t, kBlockSamples> OutBlock{};

    void Reset() { *this = TTransmitDsp{}; }
};

// Everything one chain or apply operation works on. The main window owns the parts and keeps one
// context over them; tests build their own.
struct TDspContext {
    MainWindowState& Form;
    TSharedState& Shared;
    TReceiverDsp& Rx;
    TTransmitDsp& Tx;
    IDspHost& Host;
};
