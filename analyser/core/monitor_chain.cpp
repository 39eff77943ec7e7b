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

    auto& block = shared.MonitorBlock;
    for (double& sample : block) {
        double x = sample;
        const double noise = m.NoiseSmoothLowPass.Run(std::abs(m.NoiseHighPass.Run(x)));
        double level = noise > 0.0 ? 20.0 * std::log(noise) : 0.0;
        if (iq) {
            level *= in.IqNoiseScale;
            if (m.SquelchGate == kGateOpen) {
                level -= in.IqSquelchHysteresis;
            }
            x *= in.IqAudioGain;
        } else if (m.SquelchGate == kGateOpen) {
            level -= kNoiseHysteresis;
        }
        m.SquelchGate = level >= m.SquelchThreshold ? kGateClosed : kGateOpen;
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
        const double step = kTwoPi * m.InversionFreq / kAnaRate;
        for (double& sample : block) {
            m.InversionPhase += step;
            if (m.InversionPhase >= kTwoPi) {
                m.InversionPhase -= kTwoPi;
            }
            const double x = sample * 2.0 * std::sin(m.InversionPhase);
            sample = RunBiquadCascade(m.MonitorHighPass, m.MonitorHighPassInversion, x);
        }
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
