// The fixed FIR tables of the DCS decoder and the MSK detector against their Kaiser-window
// designs (beta 3.39532 for 40 dB, 51 taps, not normalised), kept to nine significant digits.
#include "analyser/core/dcs_decoder.h"
#include "analyser/core/msk_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Sums the power series of I0: term k is the previous term times (x/2)^2 / k^2, that is ((x/2)^k /
// k!)^2, over 59 terms after the leading 1.
double BesselI0Series(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / 2.0) * (x / 2.0) / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

double Kaiser(int k) {
    // Kaiser's beta for 40 dB attenuation, 0.5842 (A - 21)^0.4 + 0.07886 (A - 21) with A - 21 =
    // 19, comes to about 3.3953.
    const double beta = 0.5842 * std::pow(19.0, 0.4) + 0.07886 * 19.0;
    // The window is 1 at k = 0 and falls to 1 / I0(beta) at k = ±25, where the square root is
    // zero.
    return BesselI0Series(beta * std::sqrt(1.0 - (k / 25.0) * (k / 25.0))) / BesselI0Series(beta);
}

// Nine significant digits of the design value.
void ExpectNineDigits(double table, double design, int n) {
    // The tolerance scales with the design value; the tiny absolute term lets a design value of
    // zero still match.
    EXPECT_NEAR(table, design, 1e-8 * std::abs(design) + 1e-15) << "tap " << n;
}

TEST(DecoderTaps, DcsLowPassIsTheWindowedSincAtTheBitRate) {
    // The centre tap is the k → 0 limit 2 × 0.1343 times Kaiser(0) = 1, which the loop skips
    // because its formula divides by k.
    EXPECT_DOUBLE_EQ(DcsLowPassTaps[25], 0.2686);
    for (int n = 0; n < kDcsTaps; ++n) {
        const int k = n - 25;
        if (k == 0) {
            continue;
        }
        ExpectNineDigits(DcsLowPassTaps[n],
                         std::sin(2.0 * kPi * 0.1343 * k) / (kPi * k) * Kaiser(k), n);
    }
    EXPECT_DOUBLE_EQ(DcsLowPassTaps[0], 0.00147029449);
    EXPECT_DOUBLE_EQ(DcsLowPassTaps[26], 0.237300347);
    EXPECT_DOUBLE_EQ(DcsLowPassTaps[37], -0.0121465799);
}

TEST(DecoderTaps, MskBandPassIsTheWindowedBandAroundAQuarterOfTheRate) {
    for (int n = 0; n < kMskTaps; ++n) {
        const int k = n - 25;
        if (k == 0) {
            EXPECT_DOUBLE_EQ(MskBandPassTaps[n], 0.666666667);
        } else if (k % 2 != 0 || k % 6 == 0) {
            EXPECT_EQ(MskBandPassTaps[n], 0.0) << n;
        } else {
            const double design =
                (std::sin(2.0 * kPi * (5.0 / 12.0) * k) - std::sin(2.0 * kPi * (1.0 / 12.0) * k)) /
                (kPi * k) * Kaiser(k);
            ExpectNineDigits(MskBandPassTaps[n], design, n);
        }
    }
}

TEST(DecoderTaps, HilbertIsAntisymmetricWithOddTapsOnly) {
    EXPECT_EQ(HilbertTaps[25], 0.0);
    for (int k = 1; k <= 25; ++k) {
        EXPECT_EQ(HilbertTaps[25 - k], -HilbertTaps[25 + k]) << k;
        if (k % 2 == 0) {
            EXPECT_EQ(HilbertTaps[25 + k], 0.0) << k;
        } else {
            // The ideal 2 / (pi k), shaped by a window that falls towards the ends.
            EXPECT_GT(HilbertTaps[25 + k], 0.0) << k;
            EXPECT_LT(HilbertTaps[25 + k], 2.0 / (kPi * k)) << k;
        }
    }
    // Taps 25 + k for the odd k = 1, 3, ..., 25.
    constexpr double kOddTaps[13] = {0.634440522,  0.205742561,   0.116791673,   0.0766909626,
                                     0.0532122041, 0.0376171856,  0.0265637371,  0.018486383,
                                     0.0125333714, 0.00817802418, 0.00505594232, 0.00289112792,
                                     0.00182936118};
    for (int i = 0; i < 13; ++i) {
        // Index 26 + 2i is 25 + k for the odd k = 2i + 1.
        EXPECT_DOUBLE_EQ(HilbertTaps[26 + 2 * i], kOddTaps[i]) << 1 + 2 * i;
    }
}

} // namespace
