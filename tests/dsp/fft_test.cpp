/*
 * Checks the FFT tables, the in-place transform, the two-channel log spectrum and the
 * phase-difference wrap against a naive DFT and hand-worked numbers. NaiveDft is the direct O(n²)
 * reference sum. Each transform run needs InitFftTables first, then TransformFft, then
 * ReorderBitReversed on both arrays before bins can be compared in natural order. The SpectrumTest
 * fixture sets up one TSpectrumFft per test, and Levels passes a Block's two channels through
 * ComputeSpectrum.
 */
#include "engine/dsp/block_spectrum.h"
#include "engine/dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
using Complex = std::complex<double>;

std::vector<Complex> NaiveDft(const std::vector<Complex>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<Complex> out(n);
    for (int k = 0; k < n; ++k) {
        Complex acc = 0.0;
        for (int i = 0; i < n; ++i) {
            // Taking k·i modulo n before scaling keeps the angle inside one turn, so rounding in
            // polar does not grow with the product at large k and i.
            acc += x[i] * std::polar(1.0, -2.0 * kPi * ((static_cast<long>(k) * i) % n) / n);
        }
        out[k] = acc;
    }
    return out;
}

struct Block {
    std::vector<double> ch0 = std::vector<double>(kSpectrumSize, 0.0);
    std::vector<double> ch1 = std::vector<double>(kSpectrumSize, 0.0);
};

class SpectrumTest : public ::testing::Test {
protected:
    void SetUp() override { SetupFft(*fft); }
    std::vector<double> Levels(const Block& b) {
        // Prefilled with -1, a value no level check accepts, so any bin ComputeSpectrum skipped
        // would fail.
        std::vector<double> out(kSpectrumSize, -1.0);
        ComputeSpectrum(*fft, b.ch0.data(), b.ch1.data(), out.data());
        return out;
    }
    std::unique_ptr<TSpectrumFft> fft = std::make_unique<TSpectrumFft>();
};

} // namespace

TEST(FftTables, BuildsTheSpectrumTables) {
    auto t = std::make_unique<TFftTables>();
    ASSERT_TRUE(InitFftTables(*t, 2048));
    // With 2048 entries the reversal is over 11 bits: bit 0 moves to bit 10 (1 → 1024), bit 1 to
    // bit 9 (2 → 512), and 3 → 1024 + 512. All ones maps to itself.
    EXPECT_EQ(t->BitReverse[1], 1024);
    EXPECT_EQ(t->BitReverse[2], 512);
    EXPECT_EQ(t->BitReverse[3], 1536);
    EXPECT_EQ(t->BitReverse[2047], 2047);
    EXPECT_EQ(t->Window[0], 0.0);
    EXPECT_EQ(t->Window[1024], 1.0);
    // Cos and MinusSin at index 512 of 2048 are the quarter-turn values: cos(π/2) = 0 and
    // −sin(π/2) = −1.
    EXPECT_NEAR(t->Cos[512], 0.0, 1e-15);
    EXPECT_EQ(t->MinusSin[512], -1.0);
    // A smaller size after a larger one rebuilds its own prefix.
    ASSERT_TRUE(InitFftTables(*t, 128));
    EXPECT_EQ(t->Size, 128);
    EXPECT_EQ(t->BitReverse[1], 64);
    EXPECT_EQ(t->Window[64], 1.0);
    // Zero, one, sizes that are not powers of two, sizes above 2048 and negative sizes are
    // refused, and a refused call must leave the 128-point tables as they were.
    for (int bad : {0, 1, 3, 100, 4096, -8}) {
        EXPECT_FALSE(InitFftTables(*t, bad)) << bad;
    }
    EXPECT_EQ(t->Size, 128);
}

TEST(FftTransform, MatchesNaiveDftAtEverySize) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    auto t = std::make_unique<TFftTables>();
    // Sizes with an odd number of stages (a lone first radix-2 stage) and with an even number.
    for (int n : {2, 4, 8, 16, 128, 1024, 2048}) {
        ASSERT_TRUE(InitFftTables(*t, n));
        std::vector<Complex> x(n);
        std::vector<double> re(n), im(n);
        for (int i = 0; i < n; ++i) {
            x[i] = {u(rng), u(rng)};
            re[i] = x[i].real();
            im[i] = x[i].imag();
        }
        const auto want = NaiveDft(x);
        TransformFft(*t, re.data(), im.data());
        ReorderBitReversed(*t, re.data());
        ReorderBitReversed(*t, im.data());
        for (int k = 0; k < n; ++k) {
            // Inputs go up to 1000 and each bin sums n terms, so the tolerance scales with n:
            // about 2e-3 at 2048.
            EXPECT_NEAR(re[k], want[k].real(), 1e-9 * n * 1000) << n << " bin " << k;
            EXPECT_NEAR(im[k], want[k].imag(), 1e-9 * n * 1000) << n << " bin " << k;
        }
    }
}

TEST_F(SpectrumTest, LevelsAreNaturalLogOfTheWindowedTransform) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-30000.0, 30000.0);
    Block b;
    std::vector<Complex> x(kSpectrumSize);
    for (int i = 0; i < kSpectrumSize; ++i) {
        b.ch0[i] = u(rng);
        b.ch1[i] = u(rng);
        // The Hann window the tables hold: 0 at i = 0 and 1 at i = 1024, as FftTables checks.
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kSpectrumSize);
        x[i] = Complex(b.ch1[i], b.ch0[i]) * w; // channel 1 real, channel 0 imaginary
    }
    const auto want = NaiveDft(x);
    const auto got = Levels(b);
    for (int k = 0; k < kSpectrumSize; ++k) {
        // Levels are 20 times the natural log of the magnitude, not the base-10 log.
        EXPECT_NEAR(got[k], 20.0 * std::log(std::abs(want[k])), 1e-6) << k;
    }
}

TEST_F(SpectrumTest, ZerosConstantAndTones) {
    Block zero;
    // An all-zero block has zero magnitude in every bin, which comes out as the floor level 0.
    for (double v : Levels(zero)) {
        EXPECT_EQ(v, 0.0);
    }

    // A constant in channel 1: the window sums to 1024 and has two half-size side bins.
    Block dc;
    const double c = 3.5;
    std::fill(dc.ch1.begin(), dc.ch1.end(), c);
    const auto l = Levels(dc);
    // For c = 3.5 the DC bin is 1024 · 3.5 = 3584, and bins 1 and 2047 each hold 512 · 3.5.
    EXPECT_NEAR(l[0], 20.0 * std::log(1024.0 * c), 1e-9);
    EXPECT_NEAR(l[1], 20.0 * std::log(512.0 * c), 1e-9);
    EXPECT_NEAR(l[2047], 20.0 * std::log(512.0 * c), 1e-9);
    for (int k = 2; k < 2047; ++k) {
        EXPECT_EQ(l[k], 0.0) << k;
    }

    // e^(i 2 pi 10 n / 2048) peaks in bin 10; its conjugate in bin 2048 - 10.
    Block tone, mirror;
    for (int n = 0; n < kSpectrumSize; ++n) {
        // Channel 1 is the real part and channel 0 the imaginary part, so tone is cos + i·sin and
        // mirror, with the sine negated, is its conjugate.
        tone.ch1[n] = mirror.ch1[n] = std::cos(2.0 * kPi * 10 * n / kSpectrumSize);
        tone.ch0[n] = std::sin(2.0 * kPi * 10 * n / kSpectrumSize);
        mirror.ch0[n] = -tone.ch0[n];
    }
    const auto lt = Levels(tone);
    const auto lm = Levels(mirror);
    EXPECT_EQ(std::max_element(lt.begin(), lt.end()) - lt.begin(), 10);
    EXPECT_EQ(std::max_element(lm.begin(), lm.end()) - lm.begin(), 2038);
    // The window sums to 1024, so a unit tone centred on bin 10 gives magnitude 1024 there.
    EXPECT_NEAR(lt[10], 20.0 * std::log(1024.0), 1e-9);
}

TEST_F(SpectrumTest, ReadsTheSharedBlockAndIgnoresEverythingPast2048) {
    auto shared = std::make_unique<TSharedState>();
    for (int n = 0; n < kBlockSamples; ++n) {
        // Samples past kSpectrumSize are set to 1e9, so any of them reaching the transform would
        // swamp the expected level.
        shared->SpecBlock[1][n] = n < kSpectrumSize ? 2.0 : 1e9;
    }
    shared->SpecBlock[0][3] = std::nan("");
    ComputeSpectrum(*fft, *shared);
    // The NaN spreads over every bin and each bin falls back to the floor level.
    for (double v : shared->SpectrumDb) {
        EXPECT_EQ(v, 0.0);
    }
    shared->SpecBlock[0][3] = 0.0;
    ComputeSpectrum(*fft, *shared);
    // A constant 2 in channel 1 gives DC magnitude 1024 · 2 = 2048.
    EXPECT_NEAR(shared->SpectrumDb[0], 20.0 * std::log(2048.0), 1e-9);
    EXPECT_EQ(shared->SpectrumDb[5], 0.0);
}

TEST(PhaseDiff, WrapsByOneTurn) {
    struct Case {
        double a, b, want;
    };
    // PhaseDiff returns a − b moved by one turn when it falls outside [−π, π]. For example 3 −
    // (−3) = 6 becomes 6 − 2π ≈ −0.2832, while ±π themselves stay unchanged.
    const Case cases[] = {{3.0, -3.0, 6.0 - 2.0 * kPi},
                          {-3.0, 3.0, 2.0 * kPi - 6.0},
                          {1.0, 0.5, 0.5},
                          {kPi, 0.0, kPi},
                          {0.0, kPi, -kPi},
                          {-kPi, kPi, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(PhaseDiff(c.a, c.b), c.want, 1e-15) << c.a << " " << c.b;
    }
    EXPECT_NEAR(PhaseDiff(3.0, -3.0), -0.2832, 5e-5);
    for (double a = -kPi; a <= kPi; a += 0.1) {
        for (double b = -kPi; b <= kPi; b += 0.13) {
            const double d = PhaseDiff(a, b);
            EXPECT_LE(std::abs(d), kPi);
            // The result may differ from a − b only by whole turns.
            EXPECT_NEAR(std::remainder(d - (a - b), 2.0 * kPi), 0.0, 1e-12);
        }
    }
}
