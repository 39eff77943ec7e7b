// A receiver and transmitter on a recording host, with signal generators and a tone meter, for
// the chain and setup tests.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "engine/dsp/transmit_chain.h"
#include "tests/support/dsp_block_rig.h"

// Records every call the chains make.
struct TRecordingHost : IDspHost {
    bool Playback = true;
    bool RawPlaying = false;
    bool Recording = false;
    const std::int16_t* Silence = nullptr;

    struct Queued {
        bool IsSilence;
        std::vector<std::int16_t> Samples;
    };
    std::vector<Queued> Written;
    int Displays = 0;
    int Records = 0;
    bool LastRecordTransmit = false;
    int IfMarks = 0;
    int AfMarks = 0;
    int AgcMarks = 0;

    bool PlaybackDeviceOpen() const override { return Playback; }
    bool RawFilePlaying() const override { return RawPlaying; }
    bool WavRecording() const override { return Recording; }
    void WriteOutBuffer(const std::int16_t* block) override {
        Written.push_back(
            {block == Silence, std::vector<std::int16_t>(block, block + kBlockSamples)});
    }
    void RecordAudioBlock(bool transmit) override {
        ++Records;
        LastRecordTransmit = transmit;
    }
    void UpdateBlockDisplay() override { ++Displays; }
    void UpdateIfBwControls() override { ++IfMarks; }
    void UpdateAfFilControls() override { ++AfMarks; }
    void UpdateAgcControls() override { ++AgcMarks; }
};

using TIqSample = std::complex<double>; // channel 1 the real, channel 0 the imaginary part

// The DSP of a fresh start with the default options, set up as the program starts it.
struct TDspRig : TDspBlockRig<TRecordingHost> {
    long Sample = 0; // 48 kHz sample index of the generators

    TDspRig() {
        Host.Silence = Shared->SilenceBlock.data();
        SetUpAsAtStart();
    }

    // Re-applies every receiver option, as a mode change does.
    void Apply() {
        Form.RadioMode = Form.Mode;
        ApplyReceiverSetup(Ctx);
        ApplyInGain(Ctx);
        ApplyModGain(Ctx);
        ApplyOutGain(Ctx);
    }

    // Fills the block from an I/Q generator of the 48 kHz sample index; values are rounded and
    // limited to the 16-bit range.
    void Fill(const std::function<TIqSample(long)>& gen) {
        for (int j = 0; j < kFramesPerBlock; ++j, ++Sample) {
            const TIqSample z = gen(Sample);
            Block[2 * j] = ToInt16(z.imag());
            Block[2 * j + 1] = ToInt16(z.real());
        }
        Shared->BlockData = Block.data();
    }

    static std::int16_t ToInt16(double v) {
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
    }

    // Runs n receive blocks of the generator; returns the left speaker signal (48 kHz doubles) of
    // the last `keep` blocks.
    std::vector<double> RunRx(int n, const std::function<TIqSample(long)>& gen, int keep = 0) {
        std::vector<double> out;
        for (int b = 0; b < n; ++b) {
            Fill(gen);
            ProcessRxBlock(Ctx);
            if (b >= n - keep) {
                out.insert(out.end(), Rx->OutLeft.begin(), Rx->OutLeft.end());
            }
        }
        return out;
    }

    // Runs n transmit blocks of a microphone generator (channel 0); returns the complex output
    // (channel 1 + i channel 0, after the output clip) of the last `keep` blocks.
    std::vector<TIqSample> RunTx(int n, const std::function<double(long)>& mic, int keep = 0) {
        std::vector<TIqSample> out;
        for (int b = 0; b < n; ++b) {
            Fill([&](long s) { return TIqSample(0.0, mic(s)); });
            ProcessTxBlock(Ctx);
            if (b >= n - keep) {
                for (int i = 0; i < kFramesPerBlock; ++i) {
                    out.emplace_back(Tx->TxOutLevels[1][i], Tx->TxOutLevels[0][i]);
                }
            }
        }
        return out;
    }
};

inline constexpr double kRate = 48000.0;
inline constexpr double kPi = std::numbers::pi;

// A complex tone of amplitude a at f Hz from the band centre.
inline std::function<TIqSample(long)> IqTone(double f, double a) {
    return [=](long n) { return std::polar(a, 2.0 * kPi * f * n / kRate); };
}

// Hann-windowed correlation of x with the complex exponential at f Hz, divided by the window's
// sum: the amplitude of a complex tone at f, or half that of a real one.
template <typename T> double Correlate(const std::vector<T>& x, double f, double rate) {
    std::complex<double> acc;
    double wsum = 0.0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n);
        acc += w * x[i] * std::polar(1.0, -2.0 * kPi * f * i / rate);
        wsum += w;
    }
    return std::abs(acc) / wsum;
}

// Amplitude of the component at f Hz of a real signal.
inline double ToneLevel(const std::vector<double>& x, double f, double rate = kRate) {
    return 2.0 * Correlate(x, f, rate);
}

// Amplitude of the component at f Hz (positive or negative) of a complex signal.
inline double ToneLevel(const std::vector<TIqSample>& x, double f, double rate = kRate) {
    return Correlate(x, f, rate);
}

inline double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}
