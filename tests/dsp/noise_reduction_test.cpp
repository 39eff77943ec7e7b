#include "engine/dsp/noise_reduction.h"

#include "engine/dsp/filter_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kBlock = 1200;

double Rms(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        s += v[i] * v[i];
    }
    return std::sqrt(s / static_cast<double>(to - from));
}

// Runs a long signal through a predictor block by block, as the receiver does.
void RunBlocks(void (*process)(TLmsFilter&, double*, int), TLmsFilter& f,
               std::vector<double>& audio) {
    for (std::size_t i = 0; i < audio.size(); i += kBlock) {
        process(f, audio.data() + i,
                static_cast<int>(std::min<std::size_t>(kBlock, audio.size() - i)));
    }
}

// Tone plus white noise at 24 kHz, the levels the demodulators produce.
std::vector<double> ToneAndNoise(int n, double toneHz, double amp, double noise, unsigned seed,
                                 std::vector<double>* cleanOut = nullptr) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, noise);
    std::vector<double> v(n);
    if (cleanOut) {
        cleanOut->resize(n);
    }
    for (int i = 0; i < n; ++i) {
        const double c = amp * std::sin(2.0 * kPi * toneHz * i / 24000.0);
        v[i] = c + g(rng);
        if (cleanOut) {
            (*cleanOut)[i] = c;
        }
    }
    return v;
}

} // namespace

TEST(LmsPredictor, InitDesignsStartWeightsAndClearsHistory) {
    TLmsFilter nr, an;
    nr.Delay.fill(5.0);
    nr.Regressor.fill(5.0);
    nr.Restarts = 3;
    InitNrFilter(nr);
    InitAnFilter(an);
    std::vector<double> want(kLmsTaps);
    DesignFirFilter(60, 50, 20, 0, kFirLowPass, 24, want.data());
    for (int t = 0; t < kLmsTaps; ++t) {
        EXPECT_EQ(nr.InitWeights[t], want[t]);
        EXPECT_EQ(nr.Weights[t], want[t]);
        EXPECT_EQ(RegressorEntry(nr, t), 0.0);
    }
    for (double d : nr.Delay) {
        EXPECT_EQ(d, 0.0);
    }
    EXPECT_EQ(nr.Restarts, 0);
    EXPECT_NEAR(nr.InitWeights[25], 1.66627, 5e-6);
    EXPECT_NEAR(an.InitWeights[25], 1.66532, 5e-6);

    // Switching on again: back to the start weights, history cleared.
    std::vector<double> audio = ToneAndNoise(kBlock, 700, 80, 10, 1);
    ProcessNr(nr, audio.data(), kBlock);
    EXPECT_NE(nr.Weights[0], nr.InitWeights[0]);
    ResetLmsFilter(nr);
    EXPECT_EQ(nr.Weights, nr.InitWeights);
    for (int k = 0; k < kLmsTaps; ++k) {
        EXPECT_EQ(RegressorEntry(nr, k), 0.0);
    }
    for (int k = 0; k < kLmsDelayLength; ++k) {
        EXPECT_EQ(DelayEntry(nr, k), 0.0);
    }
}

TEST(LmsPredictor, HistoriesHoldTheInputsInAgeOrder) {
    // 1, 2, ..., 130 in two calls: the delay line holds the last 40 inputs, the regressor the
    // inputs from the reference delay on, newest first, across the rings' wrap-around.
    for (bool an : {false, true}) {
        TLmsFilter f;
        an ? InitAnFilter(f) : InitNrFilter(f);
        std::vector<double> audio(130);
        for (int i = 0; i < 130; ++i) {
            audio[i] = i + 1.0;
        }
        (an ? ProcessAn : ProcessNr)(f, audio.data(), 70);
        (an ? ProcessAn : ProcessNr)(f, audio.data() + 70, 60);
        const int ref = an ? kAnRefDelay : kNrRefDelay;
        for (int k = 0; k < kLmsDelayLength; ++k) {
            EXPECT_EQ(DelayEntry(f, k), 130.0 - k) << k;
        }
        for (int k = 0; k < kLmsTaps; ++k) {
            EXPECT_EQ(RegressorEntry(f, k), std::max(0.0, 130.0 - ref - k)) << k;
        }
    }
}

TEST(LmsPredictor, ImpulseShowsTheStartWeightsBehindTheReferenceDelay) {
    // An impulse only ever meets one weight at a time, and each weight is read before it is
    // adapted: NR gives the start weights 2 samples late, AN the impulse itself and then minus
    // the start weights 30 samples late.
    for (bool an : {false, true}) {
        TLmsFilter f;
        an ? InitAnFilter(f) : InitNrFilter(f);
        std::vector<double> audio(kBlock, 0.0);
        audio[0] = 100.0;
        (an ? ProcessAn : ProcessNr)(f, audio.data(), kBlock);
        const int ref = an ? kAnRefDelay : kNrRefDelay;
        std::vector<double> want(kBlock, 0.0);
        want[0] = an ? 100.0 : 0.0;
        for (int t = 0; t < kLmsTaps; ++t) {
            want[ref + t] = (an ? -1.0 : 1.0) * f.InitWeights[t] * 100.0;
        }
        for (int j = 0; j < kBlock; ++j) {
            ASSERT_DOUBLE_EQ(audio[j], want[j]) << (an ? "AN" : "NR") << " at " << j;
        }
        EXPECT_EQ(f.Restarts, 0);
    }
}

TEST(LmsPredictor, InputBeyondTheLimitIsTakenAtTheLimit) {
    for (bool an : {false, true}) {
        std::vector<double> over(kBlock, 0.0), at(kBlock, 0.0);
        over[0] = 40000.0;
        at[0] = 30000.0;
        over[500] = -1e12;
        at[500] = -30000.0;
        TLmsFilter f, g;
        an ? InitAnFilter(f) : InitNrFilter(f);
        an ? InitAnFilter(g) : InitNrFilter(g);
        (an ? ProcessAn : ProcessNr)(f, over.data(), kBlock);
        (an ? ProcessAn : ProcessNr)(g, at.data(), kBlock);
        for (int j = 0; j < kBlock; ++j) {
            ASSERT_EQ(over[j], at[j]) << j; // the sample leaves as prediction or limited error
        }
        EXPECT_EQ(over[0], an ? 30000.0 : 0.0);
        if (!an) {
            EXPECT_DOUBLE_EQ(over[2], f.InitWeights[0] * 30000.0);
        }
    }
}

TEST(LmsPredictor, NoiseReductionKeepsTheToneAndCutsTheNoise) {
    std::vector<double> clean;
    auto audio = ToneAndNoise(24000 * 4, 800, 60, 20, 2, &clean);
    const double noiseIn = 20.0;
    TLmsFilter nr;
    InitNrFilter(nr);
    RunBlocks(ProcessNr, nr, audio);
    std::vector<double> residual(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        residual[i] = audio[i] - clean[i];
    }
    // Over the last second: the tone passes at its level, the noise around it is well below the
    // input noise.
    const std::size_t from = audio.size() - 24000;
    EXPECT_NEAR(Rms(audio, from, audio.size()), 60 / std::sqrt(2.0), 6.0);
    EXPECT_LT(Rms(residual, from, audio.size()), 0.6 * noiseIn);
    EXPECT_EQ(nr.Restarts, 0);
}

TEST(LmsPredictor, AutoNotchRemovesASteadyToneAndKeepsNoise) {
    auto tone = ToneAndNoise(24000 * 4, 1000, 100, 0, 3);
    TLmsFilter an;
    InitAnFilter(an);
    RunBlocks(ProcessAn, an, tone);
    const std::size_t from = tone.size() - 24000;
    EXPECT_LT(Rms(tone, from, tone.size()), 0.05 * 100 / std::sqrt(2.0));

    // White noise has nothing a 30-sample-late prediction can follow: it passes.
    auto noise = ToneAndNoise(24000 * 2, 1000, 0, 30, 4);
    TLmsFilter an2;
    InitAnFilter(an2);
    RunBlocks(ProcessAn, an2, noise);
    EXPECT_NEAR(Rms(noise, noise.size() - 24000, noise.size()), 30.0, 4.0);
    EXPECT_EQ(an.Restarts + an2.Restarts, 0);
}

TEST(LmsPredictor, BurstsLeaveTheAudioAtItsLevel) {
    // Burst samples, clamped to the input limit, would let the fixed step size run away; the
    // limited step keeps the weights in place, so nothing restarts and the audio stays finite.
    for (bool an : {false, true}) {
        TLmsFilter f;
        an ? InitAnFilter(f) : InitNrFilter(f);
        auto audio = ToneAndNoise(24000 * 2, 600, 50, 10, 5);
        audio[5000] = 3e9;
        audio[9000] = std::numeric_limits<double>::infinity();
        audio[13000] = std::nan("");
        RunBlocks(an ? ProcessAn : ProcessNr, f, audio);
        EXPECT_EQ(f.Restarts, 0) << an;
        for (std::size_t i = 0; i < audio.size(); ++i) {
            ASSERT_TRUE(std::isfinite(audio[i])) << an << " at " << i;
            ASSERT_LE(std::abs(audio[i]), 1e7) << an << " " << i;
        }
        // Half a second after the last burst the output is back at audio levels.
        EXPECT_LT(Rms(audio, 24000 + 12000, 48000), 100.0) << an;
        for (double w : f.Weights) {
            EXPECT_TRUE(std::isfinite(w));
        }
    }
}

TEST(LmsPredictor, NonFiniteWeightsLeftFromBeforeRestartAtTheNextSample) {
    TLmsFilter nr;
    InitNrFilter(nr);
    nr.Weights[7] = std::numeric_limits<double>::infinity();
    std::vector<double> audio(10, 50.0);
    ProcessNr(nr, audio.data(), 10);
    EXPECT_EQ(nr.Restarts, 1);
    // Restarted from a cleared history: the first prediction is 0, then the start weights.
    EXPECT_EQ(audio[0], 0.0);
    EXPECT_EQ(audio[1], 0.0);
    EXPECT_DOUBLE_EQ(audio[2], nr.InitWeights[0] * 50.0);
}

namespace {

// The predictor as a plain sequence of its steps: the input limit, the delay line and regressor
// shifted by one, the 51-term prediction and the fixed-step update.
struct TPlainLms {
    std::vector<double> Delay = std::vector<double>(kLmsDelayLength, 0.0);
    std::vector<double> Regressor = std::vector<double>(kLmsTaps, 0.0);
    std::vector<double> Weights;

    void Run(std::vector<double>& audio, int refDelay, double mu, bool error) {
        for (double& sample : audio) {
            const double x = std::clamp(sample, -30000.0, 30000.0);
            for (int k = kLmsDelayLength - 2; k >= 0; --k) {
                Delay[k + 1] = Delay[k];
            }
            Delay[0] = x;
            for (int k = kLmsTaps - 2; k >= 0; --k) {
                Regressor[k + 1] = Regressor[k];
            }
            Regressor[0] = Delay[refDelay];
            double y = 0.0;
            for (int t = 0; t < kLmsTaps; ++t) {
                y += Weights[t] * Regressor[t];
            }
            const double e = x - y;
            sample = error ? e : y;
            for (int t = 0; t < kLmsTaps; ++t) {
                Weights[t] += mu * Regressor[t] * e;
            }
        }
    }
};

struct LevelCase {
    const char* Name;
    bool An;
    double Level;   // steady input level
    double Tone;    // amplitude of a 700 Hz tone on it
    bool Overshoot; // the fixed step overshoots at this level
};

} // namespace

// Below the level where the fixed step overshoots, the predictor gives the plain steps' output
// (up to rounding); above it the plain predictor runs away while this one settles on the input:
// NR's prediction on the level, AN's error near zero.
TEST(LmsPredictor, FixedStepBelowTheOvershootAndSettlesAboveIt) {
    // NR overshoots for a steady level above sqrt(2 / (51 * 1e-6)) = 198, AN above 443.
    const std::vector<LevelCase> cases{
        {"NrSpeech", false, 0.0, 90.0, false}, {"NrBelow", false, 190.0, 5.0, false},
        {"NrAbove", false, 260.0, 5.0, true},  {"NrLimit", false, 30000.0, 0.0, true},
        {"AnBelow", true, 430.0, 5.0, false},  {"AnAbove", true, 600.0, 5.0, true},
    };
    for (const LevelCase& c : cases) {
        std::vector<double> audio(24000);
        for (std::size_t i = 0; i < audio.size(); ++i) {
            audio[i] = c.Level + c.Tone * std::sin(2.0 * kPi * 700.0 * i / 24000.0);
        }
        std::vector<double> plain = audio;
        TLmsFilter f;
        c.An ? InitAnFilter(f) : InitNrFilter(f);
        TPlainLms ref;
        ref.Weights.assign(f.InitWeights.begin(), f.InitWeights.end());
        RunBlocks(c.An ? ProcessAn : ProcessNr, f, audio);
        ref.Run(plain, c.An ? kAnRefDelay : kNrRefDelay, c.An ? kAnMu : kNrMu, c.An);
        EXPECT_EQ(f.Restarts, 0) << c.Name;
        if (!c.Overshoot) {
            for (std::size_t i = 0; i < audio.size(); ++i) {
                ASSERT_NEAR(audio[i], plain[i], 1e-9 * (c.Level + c.Tone)) << c.Name << " " << i;
            }
            continue;
        }
        // The plain steps run away within the second; these stay at the input's level.
        const std::size_t from = audio.size() - 2400;
        const double runaway = Rms(plain, from, plain.size()); // huge or not a number
        EXPECT_FALSE(runaway < 10.0 * (c.Level + c.Tone)) << c.Name;
        const double want = c.An ? 0.0 : c.Level;
        for (std::size_t i = from; i < audio.size(); ++i) {
            ASSERT_NEAR(audio[i], want, 2.0 * c.Tone + 1e-6 * c.Level) << c.Name << " " << i;
        }
    }
}
