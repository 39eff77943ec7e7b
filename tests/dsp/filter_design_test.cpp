/*
 * Tests the biquad cascade runners, the Butterworth and Chebyshev IIR designer, the Kaiser-window
 * FIR designer and a few math helpers. The local helpers judge designs independently of the code
 * under test. CascadeGain evaluates the section formula on the unit circle, FirGain the tap sum,
 * PoleRadius a section's poles and ChebyshevT the ideal polynomial. Iir and Fir size their buffers
 * to order / 2 sections and order + 1 taps. The designs are compared with closed-form magnitude
 * responses and tabulated coefficients, and each design the listed argument ranges produce is
 * checked for stability.
 */
#include "engine/dsp/filter_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
using Complex = std::complex<double>;

// Frequency response of a cascade at f (same unit as rate), straight from the section formula:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - a1 z^-1 - a2 z^-2).
double CascadeGain(const std::vector<BiquadSection>& s, double f, double rate) {
    // zi is z^-1 taken on the unit circle at frequency f, that is e^(−j2πf/rate).
    const Complex zi = std::polar(1.0, -2.0 * kPi * f / rate);
    Complex h = 1.0;
    for (const BiquadSection& c : s) {
        // The denominator subtracts a1 and a2, matching the cascade's added-feedback convention,
        // so the stored a1 and a2 carry the opposite sign of the usual 1 + a1 z^-1 + a2 z^-2 form.
        h *= (c.b0 + c.b1 * zi + c.b2 * zi * zi) / (1.0 - c.a1 * zi - c.a2 * zi * zi);
    }
    return std::abs(h);
}

double FirGain(const std::vector<double>& taps, double f, double rate) {
    Complex h = 0.0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        h += taps[i] * std::polar(1.0, -2.0 * kPi * f / rate * static_cast<double>(i));
    }
    return std::abs(h);
}

// Largest pole radius of a section: roots of z^2 - a1 z - a2.
double PoleRadius(const BiquadSection& c) {
    // The complex square root also covers complex pole pairs. For a1 = 1.343502 and a2 = −0.454196
    // the discriminant is negative and both poles have radius √0.454196 ≈ 0.674.
    const Complex disc = std::sqrt(Complex(c.a1 * c.a1 + 4.0 * c.a2, 0.0));
    return std::max(std::abs((c.a1 + disc) / 2.0), std::abs((c.a1 - disc) / 2.0));
}

std::vector<BiquadSection> Iir(double fc, double fs, int order, double pass, int kind,
                               double ripple) {
    // Integer division: an odd order asks for order / 2 sections, which the designer then leaves
    // untouched.
    std::vector<BiquadSection> s(order / 2);
    DesignIirFilter(fc, fs, order, pass, kind, ripple, s.data());
    return s;
}

std::vector<double> Fir(double att, int order, double f1, double f2, int kind, double fs) {
    std::vector<double> t(order + 1);
    DesignFirFilter(att, order, f1, f2, kind, fs, t.data());
    return t;
}

// Chebyshev polynomial of the first kind for any real argument.
double ChebyshevT(int n, double x) {
    // Inside [−1, 1] the cosine form applies; outside it the cosh form does, and T_n is odd for
    // odd n, so a negative x flips the sign.
    if (std::abs(x) <= 1.0) {
        return std::cos(n * std::acos(x));
    }
    const double v = std::cosh(n * std::acosh(std::abs(x)));
    return (x < 0 && n % 2 != 0) ? -v : v;
}

} // namespace

TEST(BiquadCascade, RunsDirectFormTwoWithAddedFeedback) {
    // Impulse through one section, worked by hand:
    // w = 1, 0.5, 0.5 ; y = w + 2 w1 + 3 w2 = 1, 2.5, 4.5.
    const BiquadSection s{0.5, 0.25, 1.0, 2.0, 3.0};
    TBiquadState st;
    // The section's field order is a1, a2, b0, b1, b2, as the hand-worked impulse above uses.
    EXPECT_DOUBLE_EQ(RunBiquadCascade(&s, 1, st, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(RunBiquadCascade(&s, 1, st, 0.0), 2.5);
    EXPECT_DOUBLE_EQ(RunBiquadCascade(&s, 1, st, 0.0), 4.5);
    // After three samples w1 holds the latest w (0.5) and w2 the one before it (0.5).
    EXPECT_DOUBLE_EQ(st.section[0].w1, 0.5);
    EXPECT_DOUBLE_EQ(st.section[0].w2, 0.5);
    // Clear zeroes the stored w values, so the same impulse again gives 1.
    st.Clear();
    EXPECT_DOUBLE_EQ(RunBiquadCascade(&s, 1, st, 1.0), 1.0);
    // No sections, or a negative count, pass the sample through.
    EXPECT_DOUBLE_EQ(RunBiquadCascade(&s, 0, st, 7.0), 7.0);
    EXPECT_DOUBLE_EQ(RunBiquadCascade(&s, -3, st, 7.0), 7.0);
}

TEST(BiquadCascade, BlockRunMatchesSampleRunAndChannelsStayApart) {
    constexpr int kLength = 500;
    constexpr int kFirstBlock = 200;
    std::vector<double> x(kLength), y(kLength);
    for (int i = 0; i < kLength; ++i) {
        x[i] = std::sin(0.37 * i) * 1000.0 + (i % 7);
        y[i] = std::cos(0.11 * i) * 500.0 - (i % 5);
    }
    // A lone remainder, one pass of four, and passes with remainders 3 and 2 (the IF's ten).
    for (const int count : {1, 4, 7, 10}) {
        // Order 2·count gives exactly count sections.
        const auto s = Iir(3.0, 48.0, 2 * count, kLowPass, kChebyshev, 1.0);
        std::vector<double> mono = x;
        std::vector<TDouble2> stereo(kLength);
        for (int i = 0; i < kLength; ++i) {
            stereo[i] = TDouble2{x[i], y[i]};
        }
        // Two blocks each, the state carried over from the first to the second.
        TBiquadState monoState;
        TStereoBiquadState stereoState;
        // Splitting at sample 200 checks that the state carries across block calls with no reset.
        RunBiquadCascadeBlock(s.data(), count, monoState, mono.data(), kFirstBlock);
        RunBiquadCascadeBlock(s.data(), count, monoState, mono.data() + kFirstBlock,
                              kLength - kFirstBlock);
        RunBiquadCascadeBlockStereo(s.data(), count, stereoState, stereo.data(), kFirstBlock);
        RunBiquadCascadeBlockStereo(s.data(), count, stereoState, stereo.data() + kFirstBlock,
                                    kLength - kFirstBlock);
        // Two separate states give the per-channel reference that the stereo runner must match.
        TBiquadState lane0, lane1;
        for (int i = 0; i < kLength; ++i) {
            // The channels run in turn sample by sample: neither may disturb the other's values.
            const double want0 = RunBiquadCascade(s.data(), count, lane0, x[i]);
            const double want1 = RunBiquadCascade(s.data(), count, lane1, y[i]);
            // The block runners sum in another order: equal up to rounding.
            const double tol0 = 1e-9 * (1.0 + std::fabs(want0));
            const double tol1 = 1e-9 * (1.0 + std::fabs(want1));
            EXPECT_NEAR(mono[i], want0, tol0) << count << " sections, sample " << i;
            EXPECT_NEAR(stereo[i][0], want0, tol0) << count << " sections, sample " << i;
            EXPECT_NEAR(stereo[i][1], want1, tol1) << count << " sections, sample " << i;
        }
    }
}

TEST(IirDesign, ButterworthSectionsMatchKnownValues) {
    struct Row {
        double a1, a2, b0;
    };
    // Tabulated sections for the 3 kHz, 48 kHz, order 8 low-pass. Down the rows a2 grows in
    // magnitude, so the pole radius rises.
    const Row want[] = {{1.343502, -0.454196, 0.027674},
                        {1.401740, -0.517232, 0.028873},
                        {1.523790, -0.649338, 0.031387},
                        {1.719393, -0.861057, 0.035416}};
    const auto s = Iir(3.0, 48.0, 8, kLowPass, kButterworth, 0.1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i].a1, want[i].a1, 5e-7) << i;
        EXPECT_NEAR(s[i].a2, want[i].a2, 5e-7) << i;
        EXPECT_NEAR(s[i].b0, want[i].b0, 5e-7) << i;
        // Each low-pass section has numerator b0·(1, 2, 1), a double zero at z = −1, so the gain
        // is zero at half the rate.
        EXPECT_DOUBLE_EQ(s[i].b1, 2.0 * s[i].b0);
        EXPECT_DOUBLE_EQ(s[i].b2, s[i].b0);
    }
    EXPECT_NEAR(CascadeGain(s, 0.0, 48.0), 1.0, 1e-12);
    // Gain 1 at DC and √0.5 (−3 dB) at the cut-off.
    EXPECT_NEAR(CascadeGain(s, 3.0, 48.0), std::sqrt(0.5), 1e-9);

    // A 5 Hz high-pass: its numerator b0·(1, −2, 1) puts a double zero at z = 1, giving gain 0 at
    // DC and 1 at 24 kHz.
    const auto hp = Iir(0.005, 48.0, 2, kHighPass, kButterworth, 0.1);
    EXPECT_NEAR(hp[0].a1, 1.999074, 5e-7);
    EXPECT_NEAR(hp[0].a2, -0.999075, 5e-7);
    EXPECT_NEAR(hp[0].b0, 0.999537, 5e-7);
    EXPECT_NEAR(hp[0].b1, -1.999075, 5e-7);
    EXPECT_DOUBLE_EQ(hp[0].b2, hp[0].b0);
    EXPECT_NEAR(CascadeGain(hp, 0.0, 48.0), 0.0, 1e-12);
    EXPECT_NEAR(CascadeGain(hp, 24.0, 48.0), 1.0, 1e-12);
}

TEST(IirDesign, ButterworthFollowsClosedFormResponse) {
    // After the bilinear transform: |H|^2 = 1 / (1 + (tan(pi f/fs) / tan(pi fp/fs))^(2n)), with
    // a high-pass the mirrored low-pass read at fs/2 - f.
    struct Case {
        double fc, fs;
        int order;
        double pass;
    };
    const Case cases[] = {{3.0, 48.0, 8, kLowPass},   {0.1, 24.0, 2, kHighPass},
                          {10.0, 24.0, 8, kHighPass}, {0.35, 48.0, 8, kHighPass},
                          {23.0, 48.0, 8, kLowPass},  {1.0, 48.0, 20, kLowPass}};
    for (const Case& c : cases) {
        const auto s = Iir(c.fc, c.fs, c.order, c.pass, kButterworth, 0.0);
        // A high-pass is checked as the low-pass prototype mirrored about fs/2, so both the edge
        // and the test frequency are reflected.
        const double fp = c.pass > 0 ? c.fc : c.fs / 2 - c.fc;
        const double w = std::tan(kPi * fp / c.fs);
        // The sweep covers 0.01 to about 0.48 of the rate and stops short of fs/2.
        for (double frac = 0.01; frac < 0.5; frac += 0.037) {
            const double f = frac * c.fs;
            const double fl = c.pass > 0 ? f : c.fs / 2 - f;
            const double want =
                1.0 / std::sqrt(1.0 + std::pow(std::tan(kPi * fl / c.fs) / w, 2 * c.order));
            EXPECT_NEAR(CascadeGain(s, f, c.fs), want, 1e-9) << c.fc << " " << f;
        }
        EXPECT_NEAR(CascadeGain(s, c.fc, c.fs), std::sqrt(0.5), 1e-9) << c.fc;
        // Every single section has the gain 1 in the middle of its pass band.
        for (const BiquadSection& sec : s) {
            const std::vector<BiquadSection> one{sec};
            // Each section is normalised on its own: gain 1 at DC for a low-pass and at fs/2 for a
            // high-pass.
            EXPECT_NEAR(CascadeGain(one, c.pass > 0 ? 0.0 : c.fs / 2, c.fs), 1.0, 1e-12);
        }
    }
}

TEST(IirDesign, ChebyshevRipplesBetweenItsBoundsAndLeavesAtTheEdge) {
    // |H|^2 = 1 / (1 + eps^2 T_n(tan(pi f/fs) / tan(pi fc/fs))^2), peaks 1, floor 10^(-r/20).
    struct Case {
        double fc, fs;
        int order;
        double ripple;
    };
    const Case cases[] = {{10.0, 48.0, 8, 1.0}, {1.35, 48.0, 20, 0.1}, {0.05, 48.0, 4, 0.1},
                          {5.0, 48.0, 12, 0.1}, {2.0, 48.0, 8, 1.0},   {4.0, 48.0, 8, 1.0}};
    for (const Case& c : cases) {
        const auto s = Iir(c.fc, c.fs, c.order, kLowPass, kChebyshev, c.ripple);
        // eps² = 10^(r/10) − 1 sets the ripple depth. For r = 1 dB the pass-band floor 10^(−r/20)
        // is 0.891251, the value the known case checks.
        const double eps2 = std::pow(10.0, c.ripple / 10.0) - 1.0;
        const double floor = std::pow(10.0, -c.ripple / 20.0);
        const double w = std::tan(kPi * c.fc / c.fs);
        double peak = 0.0;
        for (int k = 0; k <= 400; ++k) {
            // Stops at 0.4999 of the rate so the tan argument stays below π/2.
            const double f = c.fs * 0.4999 * k / 400.0;
            const double t = ChebyshevT(c.order, std::tan(kPi * f / c.fs) / w);
            const double g = CascadeGain(s, f, c.fs);
            EXPECT_NEAR(g, 1.0 / std::sqrt(1.0 + eps2 * t * t), 1e-7) << c.fc << " " << f;
            // Within the pass band the gain must stay between the ripple floor and 1.
            if (f <= c.fc) {
                peak = std::max(peak, g);
                EXPECT_GE(g, floor - 1e-9) << f;
            }
        }
        EXPECT_LE(peak, 1.0 + 1e-9);
        // All these orders are even, so T_n(0) = ±1 and the DC gain sits on the floor, not at 1.
        EXPECT_NEAR(CascadeGain(s, 0.0, c.fs), floor, 1e-9);
        // T_n(1) = 1, so at the cut-off the gain is again exactly the floor.
        EXPECT_NEAR(CascadeGain(s, c.fc, c.fs), floor, 1e-9);
        // Just past the edge |T_n| exceeds 1, so the gain must drop below the floor.
        EXPECT_LT(CascadeGain(s, c.fc * 1.05, c.fs), floor);
    }
    // The known case: 10 kHz at 48 kHz, order 8, 1 dB.
    const auto s = Iir(10.0, 48.0, 8, kLowPass, kChebyshev, 1.0);
    EXPECT_NEAR(CascadeGain(s, 0.0, 48.0), 0.891251, 5e-7);
    EXPECT_NEAR(CascadeGain(s, 10.0, 48.0), 0.891251, 5e-7);
}

TEST(IirDesign, FillsExactlyHalfTheOrderAndRefusesOddOrders) {
    // The sentinel marks entries the designer did not write.
    const BiquadSection sentinel{9, 9, 9, 9, 9};
    for (int order : {2, 4, 8, 12, 20}) {
        // One spare section past order / 2 must keep its sentinel.
        std::vector<BiquadSection> s(order / 2 + 1, sentinel);
        DesignIirFilter(1.0, 48.0, order, kLowPass, kChebyshev, 0.1, s.data());
        EXPECT_NE(s[order / 2 - 1].a1, 9.0) << order;
        EXPECT_EQ(s[order / 2].a1, 9.0) << order;
        // Damping falls from section 0 to the last: the pole radius grows.
        for (int i = 1; i < order / 2; ++i) {
            // Each later section's pole radius is larger than the one before.
            EXPECT_GT(PoleRadius(s[i]), PoleRadius(s[i - 1])) << order;
        }
    }
    // Odd, zero and negative orders must write nothing at all.
    for (int order : {-2, 0, 1, 3, 7}) {
        std::vector<BiquadSection> s(4, sentinel);
        DesignIirFilter(1.0, 48.0, order, kLowPass, kButterworth, 0.1, s.data());
        for (const BiquadSection& x : s) {
            EXPECT_EQ(x.a1, 9.0) << order;
        }
    }
}

TEST(IirDesign, EveryRequestedDesignIsStable) {
    // All recursive designs both programs make, over their argument ranges.
    struct Design {
        double fc, fs;
        int order;
        double pass;
        int kind;
        double ripple;
    };
    std::vector<Design> all = {
        // Receiver fixed filters.
        {0.005, 48, 2, kHighPass, kButterworth, 0},
        {10, 24, 8, kHighPass, kButterworth, 0},
        {0.1, 24, 2, kHighPass, kButterworth, 0},
        {2, 24, 2, kLowPass, kButterworth, 0},
        {0.002, 24, 2, kLowPass, kButterworth, 0},
        {10, 48, 8, kLowPass, kChebyshev, 1.0},
        // Transmitter, WAV recorder.
        {0.05, 24, 2, kLowPass, kButterworth, 0},
        {3, 48, 8, kLowPass, kButterworth, 0},
        {23, 48, 8, kLowPass, kButterworth, 0},
        {4, 24, 8, kLowPass, kButterworth, 0},
        // Analyser.
        {0.001, 48, 2, kHighPass, kButterworth, 0.1},
        {20, 48, 2, kHighPass, kButterworth, 0.1},
        {0.01, 48, 2, kLowPass, kButterworth, 0.1},
        {0.35, 48, 8, kHighPass, kButterworth, 1.0},
        {1.0, 48, 2, kLowPass, kButterworth, 0.1},
        {1.8, 48, 2, kHighPass, kButterworth, 0.1},
        {0.01, 6, 2, kLowPass, kButterworth, 0.1},
        {0.8, 6, 2, kHighPass, kButterworth, 0.1},
        {0.3, 48, 8, kLowPass, kButterworth, 0.1},
        {3, 48, 8, kLowPass, kButterworth, 0.1},
        {8, 48, 8, kLowPass, kButterworth, 0.1},
        {4.25, 48, 8, kLowPass, kButterworth, 0.1},
        {4, 48, 8, kLowPass, kChebyshev, 1.0},
    };
    // Voice-inversion low-pass: 2.0 .. 3.5 kHz in 50 Hz steps.
    for (int pos = 0; pos <= 30; ++pos) {
        // pos 0 gives (1500 + 2000) / 1000 = 3.5 kHz and pos 30 gives 2.0 kHz.
        all.push_back({((30 - pos) * 50 + 2500 - 500) / 1000.0, 48, 8, kLowPass, kChebyshev, 1.0});
    }
    // Receiver IF low-pass: bandwidth 100 .. 20000 Hz, cut-off at half of it, three shapes.
    for (int bw = 100; bw <= 20000; bw += 100) {
        for (int order : {4, 12, 20}) {
            // bw · 0.0005 is half the bandwidth in kHz: 100 Hz gives 0.05 and 20000 Hz gives 10.
            // That makes 200 bandwidths times 3 orders.
            all.push_back({bw * 0.0005, 48, order, kLowPass, kChebyshev, 0.1});
        }
    }
    for (const Design& d : all) {
        const auto s = Iir(d.fc, d.fs, d.order, d.pass, d.kind, d.ripple);
        for (const BiquadSection& c : s) {
            ASSERT_TRUE(std::isfinite(c.a1) && std::isfinite(c.a2) && std::isfinite(c.b0));
            // Every pole must lie strictly inside the unit circle.
            EXPECT_LT(PoleRadius(c), 1.0) << d.fc << " kHz at " << d.fs << " order " << d.order;
        }
        // A finite, non-zero gain where the filter passes.
        const double g = CascadeGain(s, d.pass > 0 ? 0.0 : d.fs / 2, d.fs);
        // 0.85 sits just below the 1 dB Chebyshev floor of 0.891, so a rippling pass band still
        // passes.
        EXPECT_GT(g, 0.85) << d.fc;
        EXPECT_LE(g, 1.0 + 1e-9) << d.fc;
    }
}

TEST(SmallMath, BesselArcSinhSqr) {
    EXPECT_EQ(BesselI0(0.0), 1.0);
    for (double x = 0.0; x <= 8.0; x += 0.25) {
        // BesselI0 must agree with std::cyl_bessel_i to a relative 1e-13 and be even in x.
        EXPECT_NEAR(BesselI0(x), std::cyl_bessel_i(0.0, x), 1e-13 * std::cyl_bessel_i(0.0, x)) << x;
        EXPECT_DOUBLE_EQ(BesselI0(-x), BesselI0(x));
    }
    for (double x : {-3.0, -0.5, 0.0, 0.7, 12.0}) {
        EXPECT_NEAR(ArcSinh(x), std::asinh(x), 1e-14 * (1.0 + std::abs(x))) << x;
    }
    EXPECT_EQ(Sqr(-3.0), 9.0);
}

TEST(FirDesign, KaiserBetaFromAttenuation) {
    struct Case {
        double att, beta;
    };
    // 50 dB already takes the 0.1102·(A − 8.7) branch: 0.1102 · 41.3 = 4.55126, and 60 gives
    // 5.65326. At 21 dB and below, beta is 0.
    const Case cases[] = {{60, 5.65326}, {40, 3.39532}, {20, 0.0}, {50, 4.55126}, {21, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(KaiserBeta(c.att), c.beta, 5e-6) << c.att;
    }
}

TEST(FirDesign, BandPassTapsAndResponse) {
    const auto t = Fir(60, 50, 0.3, 3.0, kFirBandPass, 24);
    // Order 50 gives 51 taps with the centre at 25. For the 0.3 to 3 kHz band at 24 kHz, 2·(3 −
    // 0.3)/24 = 0.225 before normalisation.
    EXPECT_NEAR(t[25], 0.225274, 5e-7);
    for (int i = 0; i < 25; ++i) {
        // The taps are symmetric about the centre, so the phase is linear.
        EXPECT_EQ(t[25 - i], t[25 + i]) << i;
    }
    // 1.65 kHz is the middle of the 0.3 to 3 kHz band.
    EXPECT_NEAR(FirGain(t, 1.65, 24), 1.0, 2e-3);

    const auto speech = Fir(40, 50, 0.3, 2.7, kFirBandPass, 8);
    EXPECT_NEAR(FirGain(speech, 1.5, 8), 1.0003, 5e-5);
    EXPECT_NEAR(FirGain(speech, 0.0, 8), 0.0016, 3e-4);
}

TEST(FirDesign, OtherKindsPutTheirBandsWhereAsked) {
    // High-pass: the prototype moved to half the rate.
    const auto hp = Fir(60, 50, 2.0, 0, kFirHighPass, 8);
    // At 8 kHz the 4 kHz point is half the rate, where the high-pass gain comes out exactly 1.
    EXPECT_NEAR(FirGain(hp, 4.0, 8), 1.0, 1e-12);
    EXPECT_LT(FirGain(hp, 0.0, 8), 1e-3);
    EXPECT_LT(FirGain(hp, 1.0, 8), 1e-2);
    // Band-stop: passes the ends, stops the middle.
    const auto bs = Fir(60, 50, 4.0, 8.0, kFirBandStop, 24);
    EXPECT_NEAR(FirGain(bs, 0.0, 24), 1.0, 2e-3);
    EXPECT_NEAR(FirGain(bs, 12.0, 24), 1.0, 2e-3);
    EXPECT_LT(FirGain(bs, 6.0, 24), 1e-2);
    // Rectangular window below 21 dB: plain normalised sinc.
    const auto rect = Fir(20, 10, 1.0, 0, kFirLowPass, 8);
    // Order 10 gives 11 taps. The centre term 2fc/fs = 0.25 plus the paired sinc terms form the DC
    // sum that every tap is divided by, so the DC gain is 1.
    double sum = 0.25;
    for (int i = 1; i <= 5; ++i) {
        sum += 2.0 * std::sin(2 * kPi * i / 8.0) / (kPi * i);
    }
    EXPECT_NEAR(rect[5], 0.25 / sum, 1e-15);
    EXPECT_NEAR(rect[4], std::sin(2 * kPi / 8.0) / kPi / sum, 1e-15);
}

TEST(FirDesign, LowPassAboveHalfTheRateIsNotRefused) {
    // The predictors' start weights: edge 20 kHz at a 24 kHz rate.
    struct Case {
        double att, middle;
    };
    for (const Case& c : {Case{60, 1.66627}, Case{40, 1.66532}}) {
        // A 20 kHz edge lies above the 12 kHz half rate. The centre tap is about 2·20/24, the DC
        // gain stays 1 and the gain near 6 kHz is about 2.
        const auto t = Fir(c.att, 50, 20, 0, kFirLowPass, 24);
        EXPECT_NEAR(t[25], c.middle, 5e-6);
        EXPECT_NEAR(FirGain(t, 0.0, 24), 1.0, 1e-12);
        EXPECT_NEAR(FirGain(t, 6.0, 24), 2.0, 0.05);
    }
}

TEST(FirDesign, RefusesOddOrdersAndUnknownKinds) {
    // Fifty-two sentinel entries are enough for order 51; any write would change a 9.
    std::vector<double> t(52, 9.0);
    DesignFirFilter(60, 51, 1.0, 2.0, kFirLowPass, 24, t.data());
    // Kinds 0 and 5 are refused, as is the odd order 51 above.
    DesignFirFilter(60, 50, 1.0, 2.0, 0, 24, t.data());
    DesignFirFilter(60, 50, 1.0, 2.0, 5, 24, t.data());
    for (double v : t) {
        EXPECT_EQ(v, 9.0);
    }
}
