#include "analyser/core/monitor_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace {

constexpr double kRateKHz = 48.0;
constexpr double kMonitorGain = 3.0;
constexpr double kNoiseHysteresis = 3.0; // FM kinds, while the gate is open
constexpr double kFullScale = 32767.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::int16_t ToSample(double x) {
    // x is already limited to +-32767; a NaN, which no limit catches, gives silence.
    return x == x ? static_cast<std::int16_t>(x) : std::int16_t{0};
}

// The noise decision for one state of the gate. The gate shuts when the noise level
//     level = 20 ln(n) x scale - hysteresis      (level 0 when n is not above 0)
// reaches the threshold. For n > 0 that is n >= exp((threshold + hysteresis) / (20 scale)), a
// limit worked out once per buffer, so that no sample needs a logarithm. Within a hair of the
// limit the level itself is computed, so that rounding never decides a sample differently.
struct TNoiseLimit {
    double Threshold = 0.0;
    double Scale = 1.0;
    double Hysteresis = 0.0;
    double Below = 0.0;     // n under this: open
    double AtOrAbove = 0.0; // n at or above this: shut
    bool ZeroShuts = false; // the decision at level 0
};

// Relative width of the band around the limit in which the level is computed; far wider than
// the rounding of either form (about 1e-14).
constexpr double kLimitBand = 1e-9;

TNoiseLimit MakeNoiseLimit(double threshold, double scale, double hysteresis) {
    TNoiseLimit l;
    l.Threshold = threshold;
    l.Scale = scale;
    l.Hysteresis = hysteresis;
    const double limit = std::exp((threshold + hysteresis) / (20.0 * scale));
    l.Below = limit * (1.0 - kLimitBand);
    l.AtOrAbove = limit * (1.0 + kLimitBand);
    l.ZeroShuts = 0.0 * scale - hysteresis >= threshold;
    return l;
}

bool NoiseShutsGate(const TNoiseLimit& l, double n) {
    if (!(n > 0.0)) { // a NaN too counts as level 0
        return l.ZeroShuts;
    }
    if (n >= l.AtOrAbove) {
        return true;
    }
    if (n < l.Below) {
        return false;
    }
    return 20.0 * std::log(n) * l.Scale - l.Hysteresis >= l.Threshold;
}

} // namespace

void DesignMonitorFilters(TMonitorChain& m) {
    DesignBiquadFilter(m.NoiseHighPass, kButterworth, 0.1, kHighPass, kRateKHz, 20.0);
    DesignBiquadFilter(m.NoiseSmoothLowPass, kButterworth, 0.1, kLowPass, kRateKHz, 0.01);
    DesignBiquadCascade(8, kButterworth, m.MonitorHighPass.data(), 1.0, kHighPass, kRateKHz, 0.35);
    DesignBiquadFilter(m.MonitorLowPass, kButterworth, 0.1, kLowPass, kRateKHz, 1.0);
}

void SetMonitorVolume(TMonitorChain& m, int volumePos) {
    m.VolumeFactor = std::pow(10.0, -volumePos * 0.025);
}

void SetMonitorSquelch(TMonitorChain& m, int squelchPos) {
    m.SquelchThreshold = squelchPos * 5.0;
}

void SetMonitorInversion(TMonitorChain& m, int inversionPos, bool inversionDown) {
    m.InversionFreq = (30 - inversionPos) * 50.0 + 2500.0;
    const double edgeKHz = inversionDown ? (m.InversionFreq - 500.0) / 1000.0 : 4.0;
    DesignBiquadFilter(m.InversionLowPass, kChebyshev, 1.0, kLowPass, kRateKHz, edgeKHz);
}

void SquelchAndMonitor(TMonitorChain& m, TInputPath& in, TAnalyserShared& shared,
                       IMonitorOutput& out) {
    const TAnalyserControls& ctl = shared.Controls;
    const bool iq = shared.Settings.InpSigType == kInputIq;

    m.GateTarget = kGateFree;
    if (ctl.MonitorDown) {
        m.GateTarget = kGateOpen;
    } else if ((ctl.CtcssDown || ctl.DcsDown || ctl.TrainDown || ctl.MskDown) &&
               !shared.ToneMatch) {
        m.GateTarget = kGateClosed;
    }
    const bool forced = m.GateTarget > kGateFree;
    m.SquelchOpen = ctl.MonitorDown;
    m.MonitorAudible = false;

    // The noise level is scaled for the I/Q input and lowered by the hysteresis while the gate
    // of the previous sample is open (forcing included).
    const double scale = iq ? in.IqNoiseScale : 1.0;
    const double hysteresis = iq ? in.IqSquelchHysteresis : kNoiseHysteresis;
    const double audioGain = iq ? in.IqAudioGain : 1.0;
    const TNoiseLimit whileOpen = MakeNoiseLimit(m.SquelchThreshold, scale, hysteresis);
    const TNoiseLimit whileShut = MakeNoiseLimit(m.SquelchThreshold, scale, 0.0);

    auto& block = shared.MonitorBlock;
    for (double& sample : block) {
        double x = sample;
        const double noise = m.NoiseSmoothLowPass.Run(std::abs(m.NoiseHighPass.Run(x)));
        const TNoiseLimit& limit = m.SquelchGate == kGateOpen ? whileOpen : whileShut;
        x *= audioGain;
        m.SquelchGate = NoiseShutsGate(limit, noise) ? kGateClosed : kGateOpen;
        if (m.SquelchGate > kGateClosed) {
            m.SquelchOpen = true;
        }
        if (forced) {
            m.SquelchGate = m.GateTarget;
        }
        if (m.SquelchGate > kGateClosed) {
            m.MonitorAudible = true;
        }
        x *= m.SquelchGate * m.VolumeFactor * kMonitorGain;
        sample = RunBiquadCascade(m.MonitorHighPass, m.MonitorHighPassGate, x);
    }

    if (shared.Settings.InpSigType == kInputFmVoice) {
        VoiceBandFilter(in, shared);
    }

    if (ctl.InversionDown) {
        // The carrier as a phasor turned by one phase step per sample, seeded afresh from the
        // carrier phase at the start of every buffer, so its rounding never builds up.
        const double step = kTwoPi * m.InversionFreq / kAnaRate;
        const double stepCos = std::cos(step);
        const double stepSin = std::sin(step);
        double re = std::cos(m.InversionPhase);
        double im = std::sin(m.InversionPhase);
        for (double& sample : block) {
            const double turned = re * stepCos - im * stepSin;
            im = im * stepCos + re * stepSin;
            re = turned;
            const double x = sample * 2.0 * im;
            sample = RunBiquadCascade(m.MonitorHighPass, m.MonitorHighPassInversion, x);
        }
        m.InversionPhase = std::fmod(m.InversionPhase + kAnaFrames * step, kTwoPi);
    }

    for (int i = 0; i < kAnaFrames; ++i) {
        double x = std::clamp(block[i], -kFullScale, kFullScale);
        x = m.MonitorLowPass.Run(m.InversionLowPass.Run(x));
        x = std::clamp(x, -kFullScale, kFullScale);
        block[i] = x;
        const std::int16_t s = ToSample(x);
        m.MonitorFrames[2 * i] = s;
        m.MonitorFrames[2 * i + 1] = s;
    }

    if (m.MonitorAudible) {
        if (!m.MonitorWasAudible) {
            out.WriteMonitorBuffer(m.SilenceBlock);
        }
        out.WriteMonitorBuffer(m.MonitorFrames);
    } else if (m.MonitorWasAudible) {
        out.WriteMonitorBuffer(m.MonitorFrames);
    }
    m.MonitorWasAudible = m.MonitorAudible;
}
