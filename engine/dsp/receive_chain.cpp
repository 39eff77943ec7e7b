#include "engine/dsp/receive_chain.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/fft.h"
#include "engine/dsp/noise_reduction.h"
#include "engine/dsp/subnormals.h"

namespace {

constexpr double kAudioRate = 24000.0; // Hz, after decimation
constexpr double kAgcFloor = 0.1;
constexpr double kAmScale = 10.0;
constexpr double kFmScale = 30.0;
constexpr double kProductScale = 10.0;
constexpr int kSqlOpenPos = -150; // SqlPos that holds the squelch open
constexpr int kSqlRange = 150;
constexpr double kSsbSqlScale = 100.0;
constexpr double kBeepScale = 1000.0;
constexpr double kMeterFloor = 1e-7;
constexpr double k3DMix = 0.5;
constexpr double k3DGain = 0.66666666666;
constexpr int kIfBw6k = 2; // IF_BW choice whose noise squelch uses the wide factors

// Input scaled by the input gain, then each channel's DC block.
void RxLoadInput(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    const std::int16_t* block =
        c.Shared.BlockData != nullptr ? c.Shared.BlockData : c.Shared.SilenceBlock.data();
    const double gain = c.Shared.InGainFactor;
    for (int j = 0; j < kFramesPerBlock; ++j) {
        rx.StereoWork[j] = TDouble2{block[2 * j] * gain, block[2 * j + 1] * gain};
    }
    rx.DcBlockFilter.RunBlock(rx.StereoWork.data(), kFramesPerBlock);
    for (int j = 0; j < kFramesPerBlock; ++j) {
        rx.InBlock[0][j] = rx.StereoWork[j][0];
        rx.InBlock[1][j] = rx.StereoWork[j][1];
    }
    for (int ch = 0; ch < 2; ++ch) {
        std::copy_n(rx.InBlock[ch].data(), kFramesPerBlock, c.Shared.SpecBlock[ch].data());
    }
}

// NCO mixer moving the passband centre (FreqIQ + IfShift) to zero, then the IF low-pass over the
// whole block.
void RxMixAndFilter(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    const double step = PhaseStep(c.Form.FreqIQ + c.Form.IfShift, c.Form.SampleRate);
    // The phase advances exactly as before each sample; the sine and cosine come from a phasor
    // seeded at the block's start phase.
    TPhasor nco = TPhasor::Seeded(rx.NcoPhase, step);
    for (int i = 0; i < kFramesPerBlock; ++i) {
        rx.NcoPhase = AdvancePhase(rx.NcoPhase, step);
        nco.Advance();
        const double s = nco.Sin;
        const double co = nco.Cos;
        const double x0 = rx.InBlock[0][i];
        const double x1 = rx.InBlock[1][i];
        rx.StereoWork[i] = TDouble2{x1 * s - x0 * co, x1 * co + x0 * s};
    }
    RunBiquadCascadeBlockStereo(rx.IfFilter.data(), rx.IfCount, rx.IfState, rx.StereoWork.data(),
                                kFramesPerBlock);
    for (int i = 0; i < kFramesPerBlock; ++i) {
        rx.IqBuf[0][i] = rx.StereoWork[i][0];
        rx.IqBuf[1][i] = rx.StereoWork[i][1];
    }
}

// 48 kHz to 24 kHz: the even-numbered samples remain.
void RxDecimate(TReceiverDsp& rx) {
    for (auto& ch : rx.IqBuf) {
        for (int j = 0; j < kAudioPerBlock; ++j) {
            ch[j] = ch[2 * j];
        }
    }
}

// Divides each sample by the fourth power of the level; the level jumps to the signal and falls
// back by AgcRelease per sample, never below 0.1.
void RxAgc(TReceiverDsp& rx) {
    for (int j = 0; j < kAudioPerBlock; ++j) {
        const double l2 = rx.AgcLevel * rx.AgcLevel;
        const double g = l2 * l2;
        const double a = rx.IqBuf[0][j] / g;
        const double b = rx.IqBuf[1][j] / g;
        rx.IqBuf[0][j] = a;
        rx.IqBuf[1][j] = b;
        const double m = (std::fabs(a) + std::fabs(b)) * 0.5;
        rx.AgcLevel = m > rx.AgcLevel ? m : rx.AgcLevel - rx.AgcRelease;
        if (rx.AgcLevel < kAgcFloor) {
            rx.AgcLevel = kAgcFloor;
        }
        rx.AgcHistory[j] = rx.AgcLevel;
    }
}

// Product detector with a beat oscillator at hz.
void RxProductDetector(TReceiverDsp& rx, double hz) {
    const double step = PhaseStep(hz, kAudioRate);
    TPhasor bfo = TPhasor::Seeded(rx.BfoPhase, step);
    for (int j = 0; j < kAudioPerBlock; ++j) {
        rx.BfoPhase = AdvancePhase(rx.BfoPhase, step);
        bfo.Advance();
        rx.DemodAudio[j] = (rx.IqBuf[1][j] * bfo.Sin - rx.IqBuf[0][j] * bfo.Cos) * kProductScale;
    }
}

void RxDemodulate(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    switch (c.Form.Mode) {
    case MODE_AM:
        for (int j = 0; j < kAudioPerBlock; ++j) {
            rx.DemodAudio[j] =
                std::sqrt(rx.IqBuf[0][j] * rx.IqBuf[0][j] + rx.IqBuf[1][j] * rx.IqBuf[1][j]) *
                kAmScale;
        }
        break;
    case MODE_FM:
        for (int j = 0; j < kAudioPerBlock; ++j) {
            const double a = rx.IqBuf[0][j];
            const double b = rx.IqBuf[1][j];
            rx.FmPhase = a == 0.0 && b == 0.0 ? 0.0 : std::atan2(a, b);
            const double d = PhaseDiff(rx.FmLastPhase, rx.FmPhase);
            rx.FmLastPhase = rx.FmPhase;
            rx.DemodAudio[j] = rx.DeemphFilter.Run(d * kFmScale);
        }
        break;
    case MODE_CW:
        RxProductDetector(rx, c.Form.PitchCW * 100.0);
        break;
    case MODE_LSB:
    case MODE_USB:
        RxProductDetector(rx, c.Form.IfShift);
        break;
    default:
        rx.DemodAudio.fill(0.0);
        break;
    }
}

// Squelch decision per sample: the noise above 10 kHz in AM and FM (open while it stays below
// the threshold, with a margin while open), the AGC level in the other modes.
void RxSquelch(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    const MainWindowState& f = c.Form;
    bool& open = c.Shared.SqlOpen;
    const bool wide = f.IF_BW == kIfBw6k;
    const bool fm = f.Mode == MODE_FM;
    const bool noiseSquelch = fm || f.Mode == MODE_AM;
    const double factor = fm ? (wide ? 19200.0 : 9600.0) : (wide ? 1200.0 : 300.0);
    const double margin = fm ? (wide ? 0.1 : 0.05) : (wide ? 1.0 : 0.25);
    for (int j = 0; j < kAudioPerBlock; ++j) {
        if (noiseSquelch) {
            const double y = rx.SqlNoiseFilter.Run(rx.DemodAudio[j]);
            double n = rx.SqlSmoothFilter.Run(std::fabs(y)) * factor;
            if (open) {
                n += margin;
            }
            open = f.SqlPos == kSqlOpenPos || kSqlRange - f.SqlPos > n;
        } else {
            const double n = rx.SqlSmoothFilter.Run(rx.AgcHistory[j]) * kSsbSqlScale;
            open = f.SqlPos == kSqlOpenPos || n > f.SqlPos + kSqlRange;
        }
        rx.SqlGate[j] = open ? 1.0 : 0.0;
    }
}

// Squelch gate, AF high-pass, volume and limit into AfOut.
void RxGateAndVolume(TReceiverDsp& rx) {
    for (int j = 0; j < kAudioPerBlock; ++j) {
        const double g = rx.DemodAudio[j] * rx.SqlGate[j];
        rx.DemodAudio[j] = rx.AfHpFilter.Run(g);
        rx.AfOut[j] = ClampSample(rx.DemodAudio[j] * rx.AfVolume);
    }
}

// AF band-pass, record tap (before the band-pass, without the beep) and the entry beep.
void RxAfBandPassAndBeep(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    TSharedState& sh = c.Shared;
    sh.SpeakerForce = false;
    sh.AfPeak = 0.0;
    const double beepStep = PhaseStep(sh.BeepFreq, kAudioRate);
    const double beepLevel = c.Form.BeepVol * kBeepScale;
    for (int j = 0; j < kAudioPerBlock; ++j) {
        rx.AfFirDelay.Push(rx.AfOut[j]);
        double acc = Dot(rx.AfFirTaps, rx.AfFirDelay);
        sh.RecordBlock[j] = rx.AfOut[j];
        sh.AfPeak = std::max(sh.AfPeak, rx.AfOut[j]);
        if (sh.BeepCount > 0) {
            --sh.BeepCount;
            sh.BeepPhase = AdvancePhase(sh.BeepPhase, beepStep);
            acc += std::sin(sh.BeepPhase) * beepLevel;
            sh.SpeakerForce = true;
        }
        rx.AfOut[j] = ClampSample(acc);
    }
    sh.RecordCount = kAudioPerBlock;
}

void RxSMeter(TDspContext& c) {
    const double peak = *std::max_element(c.Rx.AgcHistory.begin(), c.Rx.AgcHistory.end());
    c.Shared.SMeterDb = peak < kMeterFloor ? 0.0 : 20.0 * std::log(peak);
}

// Stereo ("3D": the sample 49 steps back mixed in with opposite signs), held to 48 kHz and run
// through the output low-pass.
void RxStereoOut(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    const bool wide = c.Form.N3D;
    for (int i = 0; i < kAudioPerBlock; ++i) {
        const double x = rx.AfOut[i];
        double left = x;
        double right = x;
        if (wide) {
            rx.Delay3D.Push(x);
            const double d = rx.Delay3D.At(kDelay3DLength - 1);
            left = (x - k3DMix * d) * k3DGain;
            right = (x + k3DMix * d) * k3DGain;
        }
        rx.StereoWork[2 * i] = TDouble2{left, right};
        rx.StereoWork[2 * i + 1] = TDouble2{left, right};
    }
    rx.RxOutLp.RunBlock(rx.StereoWork.data(), kFramesPerBlock);
    for (int j = 0; j < kFramesPerBlock; ++j) {
        rx.OutLeft[j] = rx.StereoWork[j][0];
        rx.OutRight[j] = rx.StereoWork[j][1];
        rx.OutBlock[2 * j] = ToSample16(rx.OutLeft[j]);
        rx.OutBlock[2 * j + 1] = ToSample16(rx.OutRight[j]);
    }
}

// Queues the speaker block while the gate is open, a silence block before the first one and one
// more block after the last.
void RxSpeakerGate(TDspContext& c) {
    TSharedState& sh = c.Shared;
    if (c.Host.RawFilePlaying()) {
        sh.SpeakerForce = true;
    }
    const bool open = sh.SqlOpen || sh.SpeakerForce;
    if (c.Host.PlaybackDeviceOpen()) {
        if (open && !sh.SpeakerWasOpen) {
            c.Host.WriteOutBuffer(sh.SilenceBlock.data());
        }
        if (open || sh.SpeakerWasOpen) {
            c.Host.WriteOutBuffer(c.Rx.OutBlock.data());
        }
    }
    sh.SpeakerWasOpen = open;
}

} // namespace

void ProcessReceiver(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    RxMixAndFilter(c);
    RxDecimate(rx);
    RxAgc(rx);
    RxDemodulate(c);
    RxSquelch(c);
    if (c.Form.AN) {
        ProcessAn(rx.An, rx.DemodAudio.data(), kAudioPerBlock);
    }
    if (c.Form.NR) {
        ProcessNr(rx.Nr, rx.DemodAudio.data(), kAudioPerBlock);
    }
    RxGateAndVolume(rx);
    RxAfBandPassAndBeep(c);
    RxSMeter(c);
    if (c.Host.WavRecording()) {
        c.Host.RecordAudioBlock(false);
    }
}

void ProcessRxBlock(TDspContext& c) {
    // An input of exact zeros after a signal would leave the filters' delay values subnormal.
    const TFlushSubnormals noSubnormals;
    c.Shared.WheelMult = c.Shared.WheelCount + 1;
    c.Shared.WheelCount = 0;
    RxLoadInput(c);
    ProcessReceiver(c);
    RxStereoOut(c);
    RxSpeakerGate(c);
    c.Host.UpdateBlockDisplay();
}
