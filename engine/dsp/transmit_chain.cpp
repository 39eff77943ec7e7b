#include "engine/dsp/transmit_chain.h"

#include "engine/dsp/subnormals.h"

#include <algorithm>
#include <cmath>

namespace {

// Taps 50+k of the Hilbert transformer, k = 1..50; the rest follows by antisymmetry.
constexpr std::array<double, 50> kHilbertUpperHalf{
    0.635479024,    1.42411656e-6, 0.208806371,    2.79350853e-6, 0.121729486,    4.05661149e-6,
    0.0832628801,   5.16794747e-6, 0.0611069784,   6.09061216e-6, 0.0464741494,   6.79814437e-6,
    0.0359974841,   7.27565606e-6, 0.0281120724,   7.52017099e-6, 0.0219905472,   7.54015615e-6,
    0.017151071,    7.35433886e-6, 0.0132896897,   6.98991995e-6, 0.0102006494,   6.48033407e-6,
    0.00773552932,  5.8627734e-6,  0.00578112181,  5.17565789e-6, 0.00424702131,  4.45623588e-6,
    0.0030585077,   3.73851773e-6, 0.00215241907,  3.05161175e-6, 0.00147473918,  2.41860744e-6,
    0.000979161492, 1.85598503e-6, 0.000626189595, 1.37357786e-6, 0.000382507673, 9.75005395e-7,
    0.000220462736, 6.58489005e-7, 0.000117569489, 4.17931005e-7, 5.59948228e-5,  2.26053109e-7,
    2.43593916e-5,  1.87613168e-7};

// Tap 50 keeps its zero from value-initialisation; k = 1 sets t[51] = 0.635479024 and t[49] =
// -0.635479024, and k = 50 reaches indices 0 and 100.
constexpr std::array<double, kHilbertTaps> MakeHilbertTaps() {
    std::array<double, kHilbertTaps> t{};
    for (int k = 1; k <= 50; ++k) {
        t[50 + k] = kHilbertUpperHalf[k - 1];
        t[50 - k] = -kHilbertUpperHalf[k - 1];
    }
    return t;
}

constexpr int kDecimation = 6;     // 48 kHz to the 8 kHz speech rate
constexpr int kHilbertCentre = 50; // delay of the transformer, samples at 8 kHz
constexpr double kTestToneAmplitude = 1000.0;
constexpr double kToneRate = 48000.0;        // the test tone's step is fixed for 48 kHz
constexpr double kFmDeviationLimit = 5000.0; // Hz
constexpr double kFmScale = 100.0;           // Hz of deviation per unit of speech
constexpr double kAmDepth = 0.01;
constexpr double kAmCarrier = 0.5;
constexpr double kFmCarrier = 0.5;
constexpr double kSsbLevel = 100.0;
constexpr double kOutScale = 100.0;
constexpr double kMeterFloor = 1e-7;
constexpr double kMeterScale = 3.0;
constexpr double kSpectrumScale = 0.1;

bool ValidMode(int mode) {
    return mode >= 0 && mode < kModeCount;
}

// Microphone (channel 0 of the capture block) or the test tone into InBlock.
void TxSource(TDspContext& c) {
    TTransmitDsp& tx = c.Tx;
    if (c.Form.TxOsc) {
        // The step is always taken against 48 kHz, whatever SampleRate is: OscFreq 10 gives a 1000
        // Hz tone.
        const double step = PhaseStep(c.Form.OscFreq * 100.0, kToneRate);
        TPhasor tone = TPhasor::Seeded(tx.TestTonePhase, step);
        for (int i = 0; i < kFramesPerBlock; ++i) {
            tx.TestTonePhase = AdvancePhase(tx.TestTonePhase, step);
            tone.Advance();
            // Only channel 0 is written, as only channel 0 reaches the speech path.
            tx.InBlock[0][i] = kTestToneAmplitude * tone.Cos;
        }
        return;
    }
    const std::int16_t* block =
        c.Shared.BlockData != nullptr ? c.Shared.BlockData : c.Shared.SilenceBlock.data();
    for (int i = 0; i < kFramesPerBlock; ++i) {
        tx.InBlock[0][i] = block[2 * i];
        tx.InBlock[1][i] = block[2 * i + 1];
    }
}

void TxMicLowPass(TTransmitDsp& tx) {
    std::copy_n(tx.InBlock[0].data(), kFramesPerBlock, tx.MicBlock.data());
    tx.MicLp.RunBlock(tx.MicBlock.data(), kFramesPerBlock);
}

// Speech band-pass and Hilbert transformer at 8 kHz, held back up to 48 kHz as I and Q.
void TxSpeechPath(TDspContext& c, double micFactor) {
    TTransmitDsp& tx = c.Tx;
    TSharedState& sh = c.Shared;
    sh.AfPeak = 0.0;
    const double gain = sh.MicGain * micFactor;
    // Sample n reads MicBlock[6n] and fills frames 6n..6n+5: n = 3 reads sample 18 and writes
    // frames 18 to 23.
    for (int n = 0; n < kSpeechPerBlock; ++n) {
        const double mic = tx.MicBlock[kDecimation * n];
        tx.SpeechFirDelay.Push(mic * gain);
        const double s = Dot(tx.SpeechFir, tx.SpeechFirDelay);
        // The record tap takes the raw microphone sample, before the gain and the band-pass.
        sh.RecordBlock[n] = mic;
        // A signed maximum starting from 0: negative peaks do not count, and a block of only
        // negative samples gives 0.
        sh.AfPeak = std::max(sh.AfPeak, mic);
        tx.HilbertDelay.Push(s);
        const double q = Dot(TxHilbertTaps, tx.HilbertDelay);
        const double i = tx.HilbertDelay.At(kHilbertCentre);
        for (int k = 0; k < kDecimation; ++k) {
            tx.StereoWork[kDecimation * n + k] = TDouble2{i, q};
        }
    }
    tx.InterpLp.RunBlock(tx.StereoWork.data(), kFramesPerBlock);
    for (int j = 0; j < kFramesPerBlock; ++j) {
        tx.TxIq[0][j] = tx.StereoWork[j][0];
        tx.TxIq[1][j] = tx.StereoWork[j][1];
    }
    sh.RecordCount = kSpeechPerBlock;
}

// FM: channel 0 becomes the instantaneous deviation in Hz, limited and smoothed.
void TxFmDeviation(TTransmitDsp& tx) {
    for (int i = 0; i < kFramesPerBlock; ++i) {
        // A speech value of 20 gives 2000 Hz of deviation; 80 would give 8000 and is limited to
        // 5000.
        const double d =
            std::clamp(tx.TxIq[0][i] * kFmScale, -kFmDeviationLimit, kFmDeviationLimit);
        tx.TxIq[0][i] = tx.FmLp.Run(d);
    }
}

// Carrier modulation, output gain, output low-pass and the 16-bit block.
void TxModulate(TDspContext& c, double outFactor) {
    TTransmitDsp& tx = c.Tx;
    const int mode = c.Form.RadioMode;
    const double gain = c.Shared.TxOutGain * kOutScale * outFactor;
    // Outside FM the carrier's step is the same all block: its sine and cosine come from a
    // phasor seeded at the block's start phase.
    const bool fm = mode == MODE_FM;
    // Computed once per block for the phasor; FM ignores it and derives its own step each sample.
    const double step = PhaseStep(c.Shared.TxCarrierOffset, c.Form.SampleRate);
    TPhasor carrier = TPhasor::Seeded(tx.CarrierPhase, step);
    for (int i = 0; i < kFramesPerBlock; ++i) {
        double a = 0.0;
        double f = 0.0;
        switch (mode) {
        case MODE_AM:
            // A speech value of +50 gives an envelope of 1 and -50 gives 0; anything beyond that
            // is clipped.
            a = std::clamp(kAmDepth * tx.TxIq[0][i] + kAmCarrier, 0.0, 1.0);
            break;
        case MODE_FM:
            a = kFmCarrier;
            f = tx.TxIq[0][i];
            break;
        case MODE_CW:
            a = tx.CwShaper.Run(c.Form.KeyLevel);
            break;
        case MODE_LSB:
        case MODE_USB:
            a = kSsbLevel;
            break;
        // An unknown mode leaves the amplitude at 0, so the block is silent.
        default:
            break;
        }
        double cs = 0.0;
        double sn = 0.0;
        if (fm) {
            // The step follows the deviation sample by sample.
            tx.CarrierPhase = AdvancePhase(
                tx.CarrierPhase, PhaseStep(c.Shared.TxCarrierOffset + f, c.Form.SampleRate));
            cs = std::cos(tx.CarrierPhase);
            sn = -std::sin(tx.CarrierPhase);
        } else {
            // The stored phase advances with the phasor, so the next block, or a switch to FM,
            // continues from the same phase.
            tx.CarrierPhase = AdvancePhase(tx.CarrierPhase, step);
            carrier.Advance();
            cs = carrier.Cos;
            sn = -carrier.Sin;
        }
        double o[2];
        if (mode == MODE_LSB || mode == MODE_USB) {
            const double x = (mode == MODE_LSB ? tx.TxIq[0][i] : tx.TxIq[1][i]) * a;
            const double y = (mode == MODE_LSB ? tx.TxIq[1][i] : tx.TxIq[0][i]) * a;
            o[0] = x * cs - y * sn;
            o[1] = x * sn + y * cs;
        } else {
            o[0] = kSampleLimit * a * cs;
            o[1] = kSampleLimit * a * sn;
        }
        // Clamped before the output low-pass and again after it, as the filter can overshoot the
        // limit.
        tx.StereoWork[i] = TDouble2{ClampSample(gain * o[0]), ClampSample(gain * o[1])};
    }
    tx.OutLp.RunBlock(tx.StereoWork.data(), kFramesPerBlock);
    for (int i = 0; i < kFramesPerBlock; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            const double out = ClampSample(tx.StereoWork[i][ch]);
            tx.OutBlock[2 * i + ch] = static_cast<std::int16_t>(out);
            tx.TxOutLevels[ch][i] = out;
        }
    }
}

void TxMeterAndSpectrum(TDspContext& c) {
    TTransmitDsp& tx = c.Tx;
    double m = 0.0;
    for (int i = 0; i < kFramesPerBlock; ++i) {
        // Only channel 0 counts, and only its positive samples.
        m = std::max(m, tx.TxOutLevels[0][i]);
    }
    // A peak of 1000 gives 3 x ln 1000, about 20.7.
    c.Shared.SMeterDb = m >= kMeterFloor ? kMeterScale * std::log(m) : 0.0;
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < kFramesPerBlock; ++i) {
            c.Shared.SpecBlock[ch][i] = kSpectrumScale * tx.TxOutLevels[ch][i];
        }
    }
}

} // namespace

const std::array<double, kHilbertTaps> TxHilbertTaps = MakeHilbertTaps();

void ProcessTxBlock(TDspContext& c) {
    // Without a device nothing runs: the meter, spectrum and record tap keep their last values.
    if (!c.Host.PlaybackDeviceOpen()) {
        return;
    }
    // A silent microphone (exact zeros) would leave the filters' delay values subnormal.
    const TFlushSubnormals noSubnormals;
    const int mode = c.Form.RadioMode;
    // An invalid mode gets factor 0 for both gains and never indexes the tables.
    const bool valid = ValidMode(mode);
    TxSource(c);
    TxMicLowPass(c.Tx);
    TxSpeechPath(c, valid ? c.Tx.MicGainFactor[mode] : 0.0);
    // Overrides the peak that TxSpeechPath just set.
    if (mode == MODE_CW) {
        c.Shared.AfPeak = 0.0;
    }
    if (mode == MODE_FM) {
        TxFmDeviation(c.Tx);
    }
    TxModulate(c, valid ? c.Tx.TxOutFactor[mode] : 0.0);
    TxMeterAndSpectrum(c);
    // The block is queued before the recording and the display update.
    c.Host.WriteOutBuffer(c.Tx.OutBlock.data());
    if (c.Host.WavRecording()) {
        c.Host.RecordAudioBlock(true);
    }
    c.Host.UpdateBlockDisplay();
}
