// The evaluation's FM channel: what it is meant to model, checked on its outputs, so that the
// table's numbers come from the channel they claim to come from.
#include "tools/analyser-eval/fm_channel.h"

#include "analyser/core/input_path.h"
#include "tools/analyser-eval/signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace eval;

// Amplitude of the component at hz in x, by a single-bin DFT.
double Amplitude(const std::vector<double>& x, double hz, double rate = kRate) {
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        sum += x[n] * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(n) / rate);
    }
    return 2.0 * std::abs(sum) / static_cast<double>(x.size());
}

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

struct TChannelOut {
    std::vector<double> Voice, Detect, IqAudio;
};

// A second of the message on the carrier; the I/Q pair demodulated by the analyser's own input
// path. The first 0.2 s (filters settling) are dropped.
TChannelOut Send(const TTransmitter& tx, double sigma, const std::vector<double>& audio,
                 const std::vector<double>& sub, TAir air = TAir::Carrier) {
    TFmChannel ch(tx, sigma, 7);
    TInputPath path;
    auto shared = std::make_unique<TAnalyserShared>();
    DesignIqChannelFilter(path, false);
    DesignInputFilters(path);
    DesignPostFilter(path, kTabDtmf);
    TChannelOut out;
    std::array<std::int16_t, kAnaBufferSamples> block{};
    const std::size_t n = std::max(audio.size(), sub.size());
    for (std::size_t i = 0; i < n; ++i) {
        const TOutputs o =
            ch.Step(air, i < audio.size() ? audio[i] : 0.0, i < sub.size() ? sub[i] : 0.0);
        const std::size_t j = i % kAnaFrames;
        block[2 * j] = static_cast<std::int16_t>(std::lround(o.IqLeft));
        block[2 * j + 1] = static_cast<std::int16_t>(std::lround(o.IqRight));
        if (i >= 9600) {
            out.Voice.push_back(o.Voice);
            out.Detect.push_back(o.Detect);
        }
        if (j == kAnaFrames - 1) {
            DeinterleaveBuffer(path, block);
            DemodulateIq(path, *shared);
            if (i >= 9600) {
                out.IqAudio.insert(out.IqAudio.end(), shared->MonitorBlock.begin(),
                                   shared->MonitorBlock.end());
            }
        }
    }
    return out;
}

std::vector<double> Sine(double hz, double amplitude, std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate);
    }
    return x;
}

TEST(EvalChannel, NoiseIsSetToTheSinadAskedFor) {
    struct Case {
        double Deviation;
        double Sinad;
    };
    double previous = 0.0;
    for (const Case c : {Case{5000.0, 30.0}, Case{5000.0, 6.0}, Case{2500.0, 12.0}}) {
        TTransmitter tx;
        tx.DeviationHz = c.Deviation;
        const double sigma = NoiseSigmaForSinad(tx, c.Sinad);
        EXPECT_NEAR(MeasureSinad(tx, sigma), c.Sinad, 0.7) << c.Deviation << " Hz, " << c.Sinad;
        if (c.Deviation == 5000.0) {
            EXPECT_GT(sigma, previous) << "less SINAD needs more noise";
            previous = sigma;
        }
    }
    EXPECT_EQ(NoiseSigmaForSinad(TTransmitter{}, INFINITY), 0.0);
}

TEST(EvalChannel, PreEmphasisTiltsKeysOnTheFlatOutputsOnly) {
    // A key of 697 and 1633 Hz, equal tones: the flat outputs (FM detect, the I/Q pair) read the
    // column tone 6 to 7.5 dB over the row tone, the de-emphasised FM voice output equal tones.
    std::vector<double> key = Sine(697.0, kKeyTone, 57600);
    const std::vector<double> column = Sine(1633.0, kKeyTone, 57600);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] += column[i];
    }
    const TChannelOut o = Send(TTransmitter{}, 0.0, key, {});
    const auto twist = [](const std::vector<double>& x) {
        return Db(Amplitude(x, 1633.0) / Amplitude(x, 697.0));
    };
    EXPECT_NEAR(twist(o.Voice), 0.0, 0.5);
    EXPECT_GT(twist(o.Detect), 6.0);
    EXPECT_LT(twist(o.Detect), 7.5);
    EXPECT_NEAR(twist(o.IqAudio), twist(o.Detect), 0.5);
    // 5 kHz of deviation for a message of 1.0, and 2 units per Hz: the row tone comes back on
    // FM voice as it was sent.
    EXPECT_NEAR(Amplitude(o.Voice, 697.0), kKeyTone * 5000.0 * kVoicePerHz, 0.1 * kKeyTone * 1e4);
}

TEST(EvalChannel, EveryInputReadsTheSubAudibleWithTheSignItWasSentWith) {
    // A DCS code arrives with its polarity only when the message keeps its sign: FM detect and
    // the analyser's I/Q demodulator must agree (and both follow the message).
    const std::vector<double> sub = Sine(50.0, 0.1, 57600);
    const TChannelOut o = Send(TTransmitter{}, 0.0, {}, sub);
    double detect = 0.0;
    double iq = 0.0;
    for (std::size_t i = 0; i < o.Detect.size() && i < o.IqAudio.size(); ++i) {
        detect += o.Detect[i] * sub[i + 9600];
        iq += o.IqAudio[i] * sub[i + 9600];
    }
    EXPECT_GT(detect, 0.0);
    EXPECT_GT(iq, 0.0);
}

TEST(EvalChannel, SquelchStatesGiveNoiseOrTheCardsFloor) {
    TTransmitter tx;
    const double sigma = NoiseSigmaForSinad(tx, 12.0);
    struct Case {
        TAir Air;
        double LowestPeak; // on both FM outputs
        double HighestPeak;
    };
    for (const Case c : {Case{TAir::Tail, 3000.0, 1e9}, Case{TAir::OpenNoise, 3000.0, 1e9},
                         Case{TAir::Closed, 0.0, 2.0}, Case{TAir::Dither, 1.0, 1.0}}) {
        const TChannelOut o = Send(tx, sigma, {}, std::vector<double>(24000, 0.0), c.Air);
        for (const auto* x : {&o.Voice, &o.Detect}) {
            double peak = 0.0;
            for (double v : *x) {
                peak = std::max(peak, std::abs(v));
            }
            EXPECT_GE(peak, c.LowestPeak) << static_cast<int>(c.Air);
            EXPECT_LE(peak, c.HighestPeak) << static_cast<int>(c.Air);
        }
    }
}

TEST(EvalChannel, ResamplingKeepsTheBandAndDropsWhatFoldsIntoIt) {
    struct Case {
        int From, To;
        double PassHz, StopHz;
    };
    for (const Case c : {Case{48000, 22050, 1000.0, 15000.0}, Case{22050, 48000, 1000.0, 0.0},
                         Case{8000, 48000, 1633.0, 0.0}}) {
        std::vector<double> x(static_cast<std::size_t>(c.From));
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / c.From;
            x[i] = std::sin(2.0 * kPi * c.PassHz * t) +
                   (c.StopHz > 0.0 ? std::sin(2.0 * kPi * c.StopHz * t) : 0.0);
        }
        const std::vector<double> y = Resample(x, c.From, c.To);
        ASSERT_EQ(y.size(), static_cast<std::size_t>(c.To));
        // The middle half, away from the ends.
        const std::vector<double> mid(y.begin() + c.To / 4, y.begin() + 3 * c.To / 4);
        EXPECT_NEAR(Amplitude(mid, c.PassHz, c.To), 1.0, 0.01) << c.From << " to " << c.To;
        if (c.StopHz > 0.0) {
            // 15 kHz would fold to 7050 Hz at 22050.
            EXPECT_LT(Amplitude(mid, c.To - c.StopHz, c.To), 1e-3);
        }
    }
}

} // namespace
