/*
 * Checks the tone FFT, where PrepareFft sets Size and fills the Window and BitReverse tables, the
 * caller then loads Re and Im, and ComputeBinLevels writes each bin's Level as 20 times the
 * natural log of its magnitude. Each test calls PrepareFft before loading samples, since the load
 * reads Size and Window.
 */
#include "analyser/core/tone_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

class ToneFftTest : public ::testing::Test {
protected:
    std::unique_ptr<ToneFft> fft = std::make_unique<ToneFft>();

    // Multiplies each sample by the prepared window and zeroes Im, so it needs PrepareFft first.
    void LoadWindowed(auto&& sample) {
        for (int i = 0; i < fft->Size; ++i) {
            fft->Re[i] = sample(i) * fft->Window[i];
            fft->Im[i] = 0.0;
        }
    }
};

TEST_F(ToneFftTest, MatchesDirectTransformAtBothSizes) {
    for (int n : {2048, 128}) {
        PrepareFft(*fft, n);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) {
            x[i] = std::sin(0.37 * i) + 0.5 * std::cos(1.9 * i + 0.2) + 0.01 * (i % 7);
            fft->Re[i] = x[i];
            fft->Im[i] = 0.0;
        }
        ComputeBinLevels(*fft);
        for (int k = 0; k < n; k += (n == 2048 ? 37 : 3)) {
            std::complex<double> sum = 0.0;
            for (int i = 0; i < n; ++i) {
                sum += x[i] * std::polar(1.0, -2.0 * kPi * k * i / n);
            }
            // The expected level uses the natural logarithm, the scale ComputeBinLevels writes.
            EXPECT_NEAR(fft->Level[k], 20.0 * std::log(std::abs(sum)), 1e-6) << n << " " << k;
        }
    }
}

TEST_F(ToneFftTest, ZerosGiveLevelZeroEverywhere) {
    PrepareFft(*fft, 2048);
    LoadWindowed([](int) { return 0.0; });
    ComputeBinLevels(*fft);
    for (int k = 0; k < 2048; ++k) {
        ASSERT_EQ(fft->Level[k], 0.0) << k;
    }
}

TEST_F(ToneFftTest, OnlyExactZeroBinsGiveLevelZero) {
    // A tiny value far below any display floor still gets its true (large negative) level.
    PrepareFft(*fft, 128);
    LoadWindowed([](int) { return 1e-12; });
    ComputeBinLevels(*fft);
    // The window sums to 64 at size 128, so bin 0 holds 64e-12, and 20·ln of it is about -469.
    EXPECT_NEAR(fft->Level[0], 20.0 * std::log(64e-12), 1e-6);
    EXPECT_LT(fft->Level[0], -400.0);
}

TEST_F(ToneFftTest, WindowedConstantAndCosineLevels) {
    const double c = 3.0;
    struct Case {
        int n;
        double bin0, bin1;
    };
    for (const Case& k : {Case{2048, 1024, 512}, Case{128, 64, 32}}) {
        PrepareFft(*fft, k.n);
        LoadWindowed([&](int) { return c; });
        ComputeBinLevels(*fft);
        // Bin 0 is c times the window sum n/2, and bins 1 and n-1 get half of that: 1024·3 and
        // 512·3 at size 2048.
        EXPECT_NEAR(fft->Level[0], 20 * std::log(k.bin0 * c), 1e-9);
        EXPECT_NEAR(fft->Level[1], 20 * std::log(k.bin1 * c), 1e-9);
        EXPECT_NEAR(fft->Level[k.n - 1], 20 * std::log(k.bin1 * c), 1e-9);
    }
    const double a = 250.0;
    const int bin = 137;
    PrepareFft(*fft, 2048);
    LoadWindowed([&](int i) { return a * std::cos(2 * kPi * bin * i / 2048.0); });
    ComputeBinLevels(*fft);
    // The cosine at 250 on bin 137 gives 250·2048/4 = 128000 after windowing.
    EXPECT_NEAR(fft->Level[bin], 20 * std::log(a * 2048 / 4), 1e-6);
}

// With 11 bits, 1 reverses to 1024 and 3 to 1536. With 7 bits after the rebuild, 1 goes to 64.
TEST_F(ToneFftTest, SmallerSizeAfterLargerRebuildsTables) {
    PrepareFft(*fft, 2048);
    EXPECT_EQ(fft->BitReverse[1], 1024);
    EXPECT_EQ(fft->BitReverse[3], 1536);
    PrepareFft(*fft, 128);
    EXPECT_EQ(fft->Size, 128);
    EXPECT_EQ(fft->BitReverse[1], 64);
    EXPECT_EQ(fft->BitReverse[127], 127);
    EXPECT_DOUBLE_EQ(fft->Window[64], 1.0);
    EXPECT_DOUBLE_EQ(fft->Window[0], 0.0);
}

} // namespace
