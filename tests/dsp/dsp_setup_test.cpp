/*
 * Checks the receiver and transmitter setup routines on a fresh TDspRig. Each test sets form
 * members, calls one Apply or Design function, then checks the members it rewrites, the host's
 * control-update counters and the resulting filters. Filter responses are computed from the
 * coefficients alone (CascadeGain for a biquad cascade, FirGain for a FIR), so no signal runs
 * through the chains. Several tests plant nonzero delay values first, to show which states a
 * redesign clears and which it keeps. Every case builds its own rig, so nothing carries over
 * between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "tests/dsp/dsp_rig.h"

namespace {

// Magnitude of a cascade at f (same unit as rate).
double CascadeGain(const BiquadSection* s, int n, double f, double rate) {
    // z1 is z^-1 on the unit circle at f. The denominator 1 - a1 z^-1 - a2 z^-2 means a1 and a2
    // are stored with the sign they are added with in the recursion. For example, f = rate/4 gives
    // z1 = -j.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / rate);
    std::complex<double> h = 1.0;
    for (int i = 0; i < n; ++i) {
        h *=
            (s[i].b0 + s[i].b1 * z1 + s[i].b2 * z1 * z1) / (1.0 - s[i].a1 * z1 - s[i].a2 * z1 * z1);
    }
    // The sections are in series, so their responses multiply and the magnitude of the product is
    // the cascade's gain.
    return std::abs(h);
}

double FirGain(const std::array<double, kFirTaps>& t, double f, double rate) {
    std::complex<double> h;
    for (int i = 0; i < kFirTaps; ++i) {
        // Discrete-time Fourier transform of the taps at f. Callers pass f and rate in the same
        // unit, for example Hz against 24000 for the AF FIR.
        h += t[i] * std::polar(1.0, -2.0 * kPi * f * i / rate);
    }
    return std::abs(h);
}

// Inputs are the IF_BW index, the mode, the user bandwidth (x100 Hz, so 30 is 3000 Hz) and the
// shape. The Want fields are the expected index after limiting, the bandwidth in Hz, the shift
// (+Hz/2 in USB, -Hz/2 in LSB, 0 otherwise) and the section count (Soft 2, then 6, Sharp 10).
struct IfCase {
    int IfBw, Mode, User, Shape;
    int WantIfBw, WantHz, WantShift, WantSections;
};

TEST(DspSetup, IfBandwidthTable) {
    const std::vector<IfCase> cases{
        {7, MODE_USB, 30, 1, 0, 500, 250, 6},      // out of range: back to 0.5 kHz
        {-1, MODE_AM, 30, 0, 0, 500, 0, 2},        //
        {3, MODE_LSB, 30, 2, 3, 10000, -5000, 10}, // 12 kHz is 10 kHz in the sidebands
        {3, MODE_FM, 30, 1, 3, 12000, 0, 6},       //
        {4, MODE_USB, 30, 1, 4, 3000, 1500, 6},    // user 3.0 kHz
        {4, MODE_AM, 200, 1, 4, 20000, 0, 6},      // user 20.0 kHz
        {4, MODE_USB, 150, 1, 4, 10000, 5000, 6},  //
        {1, MODE_LSB, 30, 1, 1, 2700, -1350, 6},   //
        {2, MODE_AM, 30, 1, 2, 6000, 0, 6},        // 6 kHz
        {2, MODE_USB, 30, 2, 2, 6000, 3000, 10},   //
        {1, MODE_CW, 30, 9, 1, 2700, 0, 2},        // a shape out of range is Soft
    };
    for (const IfCase& k : cases) {
        TDspRig r;
        r.Form.IF_BW = k.IfBw;
        r.Form.Mode = k.Mode;
        r.Form.USerIFBW = k.User;
        r.Form.ShapeIF = k.Shape;
        // The count is read before the call, so the check proves exactly one UpdateIfBwControls
        // per apply.
        const int marks = r.Host.IfMarks;
        ApplyIfBandwidth(r.Ctx);
        EXPECT_EQ(r.Form.IF_BW, k.WantIfBw) << k.IfBw;
        EXPECT_EQ(r.Form.IfBwHz, k.WantHz) << k.IfBw;
        EXPECT_EQ(r.Form.IfShift, k.WantShift) << k.IfBw;
        EXPECT_EQ(r.Form.IfSections, k.WantSections) << k.IfBw;
        EXPECT_EQ(r.Host.IfMarks, marks + 1);
        // The pass band reaches IfBwHz/2: 0.1 dB ripple to the edge, far down at twice it.
        const BiquadSection* s = r.Rx->IfFilter.data();
        const double edge = k.WantHz * 0.5;
        const double dc = CascadeGain(s, r.Rx->IfCount, 0.0, kRate);
        // The gain is taken relative to DC, and just inside the edge, so a ripple peak or the -0.1
        // dB point still passes with the 0.025 margin.
        EXPECT_NEAR(CascadeGain(s, r.Rx->IfCount, edge * 0.999, kRate) / dc, 1.0, 0.025);
        // The widest case, 20000 Hz, puts twice the edge at 20000 Hz, still under the 24000 Hz
        // Nyquist limit. The guard only skips designs whose doubled edge would lie past it.
        if (2.0 * edge < kRate / 2) {
            EXPECT_LT(CascadeGain(s, r.Rx->IfCount, 2.0 * edge, kRate), 0.2);
        }
    }
}

// A bandwidth set directly by the passband editors is designed within 100..20000 Hz (10000 in
// the sidebands) without rewriting the member; the design stays finite and stable.
TEST(DspSetup, IfDesignBoundsTheBandwidthOnly) {
    // Two values below the 100 Hz floor and two above either ceiling. Each value is tried in a
    // mode with a shift and in one without.
    for (const int hz : {0, -500, 50000, 1000000}) {
        for (const int mode : {MODE_AM, MODE_USB}) {
            TDspRig r;
            r.Form.Mode = mode;
            // Ten sections is the sharpest shape, whose poles sit nearest the unit circle.
            r.Form.IfSections = 10;
            r.Form.IfBwHz = hz;
            DesignRxIfFilter(r.Ctx);
            EXPECT_EQ(r.Form.IfBwHz, hz);
            // Example: 50000 in USB is designed as 10000 with shift 5000. In AM it is designed as
            // 20000 with shift 0.
            const int bounded = std::clamp(hz, 100, mode == MODE_USB ? 10000 : 20000);
            EXPECT_EQ(r.Form.IfShift, mode == MODE_USB ? bounded / 2 : 0);
            for (int i = 0; i < r.Rx->IfCount; ++i) {
                const BiquadSection& b = r.Rx->IfFilter[i];
                // poles inside the unit circle: |a2| < 1 and |a1| < 1 - a2
                EXPECT_LT(std::fabs(b.a2), 1.0) << hz;
                EXPECT_LT(std::fabs(b.a1), 1.0 - b.a2) << hz;
            }
        }
    }
}

TEST(DspSetup, IfRedesignClearsOnlyTheIfDelays) {
    TDspRig r;
    // Delays are planted in the first and sixth IF sections and in the DC blocker. The redesign
    // must zero both IF delays and leave the DC blocker's value alone.
    r.Rx->IfState.W1[0][0] = 5.0;
    r.Rx->IfState.W2[5][1] = 5.0;
    r.Rx->DcBlockFilter.State.W1[0][0] = 7.0;
    r.Form.ShapeIF = 2;
    ApplyIfBandwidth(r.Ctx);
    EXPECT_EQ(r.Rx->IfCount, 10);
    EXPECT_EQ(r.Rx->IfState.W1[0][0], 0.0);
    EXPECT_EQ(r.Rx->IfState.W2[5][1], 0.0);
    EXPECT_EQ(r.Rx->DcBlockFilter.State.W1[0][0], 7.0);
}

TEST(DspSetup, AfFilterTable) {
    struct Case {
        int AfFil, Low, High;
        int WantAfFil;
        double WantLow, WantHigh;
    };
    // AF_FIL 3 and -2 fall back to 0 (0.3 to 3.0 kHz), and 1 gives 0.3 to 6.0 kHz. For 2, the user
    // edges count in 100 Hz steps, so 10 and 25 give 1.0 and 2.5 kHz.
    for (const Case& k : std::vector<Case>{{3, 3, 60, 0, 0.3, 3.0},
                                           {-2, 3, 60, 0, 0.3, 3.0},
                                           {1, 3, 60, 1, 0.3, 6.0},
                                           {2, 3, 60, 2, 0.3, 6.0},
                                           {2, 10, 25, 2, 1.0, 2.5}}) {
        TDspRig r;
        r.Form.AF_FIL = k.AfFil;
        r.Form.UserAFL = k.Low;
        r.Form.UserAFH = k.High;
        // Filling with 3.0 lets the zero check below prove that ApplyAfFilter clears the FIR
        // delay.
        r.Rx->AfFirDelay.Values.fill(3.0);
        const int marks = r.Host.AfMarks;
        ApplyAfFilter(r.Ctx);
        EXPECT_EQ(r.Form.AF_FIL, k.WantAfFil);
        EXPECT_DOUBLE_EQ(r.Form.AfLowKHz, k.WantLow);
        EXPECT_DOUBLE_EQ(r.Form.AfHighKHz, k.WantHigh);
        EXPECT_EQ(r.Host.AfMarks, marks + 1);
        EXPECT_TRUE(std::all_of(r.Rx->AfFirDelay.Values.begin(), r.Rx->AfFirDelay.Values.end(),
                                [](double v) { return v == 0.0; }));
        const double mid = 0.5 * (k.WantLow + k.WantHigh) * 1000.0;
        EXPECT_NEAR(FirGain(r.Rx->AfFirTaps, mid, 24000.0), 1.0, 0.01);
        // 11 kHz lies above every high edge in the table (at most 6 kHz) and under the 12 kHz
        // Nyquist limit of the 24 kHz AF rate.
        EXPECT_LT(FirGain(r.Rx->AfFirTaps, 11000.0, 24000.0), 0.01);
    }
}

// User edges outside 1..119 (x 100 Hz), reversed or equal are designed as a sound band; the
// members keep what the user set.
TEST(DspSetup, AfDesignBoundsTheEdgesOnly) {
    struct Case {
        int Low, High;
    };
    // The cases cover a low edge of 0 with a high edge of 200, a negative low edge, reversed edges
    // (60 over 3), equal edges, and both edges past 119.
    for (const Case& k : std::vector<Case>{{0, 200}, {-5, 3}, {60, 3}, {20, 20}, {150, 150}}) {
        TDspRig r;
        r.Form.AF_FIL = 2;
        r.Form.UserAFL = k.Low;
        r.Form.UserAFH = k.High;
        ApplyAfFilter(r.Ctx);
        EXPECT_DOUBLE_EQ(r.Form.AfLowKHz, k.Low * 0.1);
        EXPECT_DOUBLE_EQ(r.Form.AfHighKHz, k.High * 0.1);
        double peak = 0.0;
        // A peak gain between 0.5 and 2.5 over 0 to 12 kHz shows that some band passes and that no
        // edge pair blows the design up.
        for (double f = 0.0; f <= 12000.0; f += 50.0) {
            const double g = FirGain(r.Rx->AfFirTaps, f, 24000.0);
            ASSERT_TRUE(std::isfinite(g)) << k.Low << " " << k.High;
            peak = std::max(peak, g);
        }
        EXPECT_GT(peak, 0.5) << k.Low << " " << k.High;
        EXPECT_LT(peak, 2.5) << k.Low << " " << k.High;
    }
}

TEST(DspSetup, GainTable) {
    struct Case {
        int Pos;
        double Mod, Out, In, Water, Volume;
    };
    // By the rows, modulation, output, input and waterfall gains stop at positions ±40, and volume
    // stops at ±150. Example: position 0 gives mod 10^(-40/20) = 0.01, in and out 1.0, and volume
    // 750; position 200 repeats the 40 and 150 results.
    const std::vector<Case> cases{
        {40, 1.0, 100.0, 100.0, std::sqrt(10.0), 0.0 /* unused */},
        {0, 0.01, 1.0, 1.0, 1.0, 750.0},
        {-40, 1e-4, 0.01, 0.01, 1.0 / std::sqrt(10.0), 0.0},
        {200, 1.0, 100.0, 100.0, std::sqrt(10.0), 1500.0}, // beyond the sliders: clamped
        {-150, 1e-4, 0.01, 0.01, 1.0 / std::sqrt(10.0), 0.0},
        {150, 1.0, 100.0, 100.0, std::sqrt(10.0), 1500.0},
    };
    for (const Case& k : cases) {
        TDspRig r;
        r.Form.ModGainPos = r.Form.OutGainPos = r.Form.InGain = r.Form.WaterGainPos = k.Pos;
        r.Form.GainPos = k.Pos;
        ApplyModGain(r.Ctx);
        ApplyOutGain(r.Ctx);
        ApplyInGain(r.Ctx);
        ApplyWaterfallGain(r.Ctx);
        ApplyAfGain(r.Ctx);
        // Dividing by the wanted value makes 1e-12 a relative bound, because the wanted values
        // span 1e-4 to 100.
        EXPECT_NEAR(r.Shared->MicGain / k.Mod, 1.0, 1e-12) << k.Pos;
        EXPECT_NEAR(r.Shared->TxOutGain / k.Out, 1.0, 1e-12) << k.Pos;
        EXPECT_NEAR(r.Shared->InGainFactor / k.In, 1.0, 1e-12) << k.Pos;
        EXPECT_NEAR(r.Shared->WaterGainFactor / k.Water, 1.0, 1e-12) << k.Pos;
        // Volume is checked only at 0 and at the slider ends, where the table lists the expected
        // value.
        if (k.Pos != 40 && k.Pos != -40) {
            EXPECT_DOUBLE_EQ(r.Rx->AfVolume, k.Volume) << k.Pos;
        }
        EXPECT_EQ(r.Form.GainPos, k.Pos); // the member is not rewritten
    }
}

TEST(DspSetup, AgcReleaseTable) {
    // AGC 0, 1 and 2 keep their index. The out-of-range values 3 and -1 fall back to 0 and its
    // 0.0002 release.
    for (const auto& [agc, want, release] : std::vector<std::tuple<int, int, double>>{
             {0, 0, 0.0002}, {1, 1, 0.00006}, {2, 2, 0.00002}, {3, 0, 0.0002}, {-1, 0, 0.0002}}) {
        TDspRig r;
        r.Form.AGC = agc;
        const int marks = r.Host.AgcMarks;
        ApplyAgc(r.Ctx);
        EXPECT_EQ(r.Form.AGC, want);
        EXPECT_DOUBLE_EQ(r.Rx->AgcRelease, release);
        EXPECT_EQ(r.Host.AgcMarks, marks + 1);
    }
}

// The fixed filters are redesigned without touching their delay values; both predictors
// restart from their start weights.
TEST(DspSetup, InitDspFiltersReplacesCoefficientsOnly) {
    TDspRig r;
    r.Rx->DcBlockFilter.State.W1[0][1] = 1.5;
    r.Rx->SqlNoiseFilter.State.section[3].w2 = 2.5;
    r.Rx->RxOutLp.State.W1[2][0] = 3.5;
    r.Tx->CwShaper.State.section[0].w1 = 4.5;
    r.Rx->Nr.Weights.fill(9.0);
    r.Rx->Nr.Regressor.fill(9.0);
    r.Rx->An.Delay.fill(9.0);
    // The zeroed DC-blocker section shows that InitDspFilters rewrites coefficients: a1 near 2,
    // poles close to z = 1, can only come from a fresh design.
    r.Rx->DcBlockFilter.Sections[0] = BiquadSection{};
    InitDspFilters(r.Ctx);
    EXPECT_EQ(r.Rx->DcBlockFilter.State.W1[0][1], 1.5);
    EXPECT_EQ(r.Rx->SqlNoiseFilter.State.section[3].w2, 2.5);
    EXPECT_EQ(r.Rx->RxOutLp.State.W1[2][0], 3.5);
    EXPECT_EQ(r.Tx->CwShaper.State.section[0].w1, 4.5);
    EXPECT_NEAR(r.Rx->DcBlockFilter.Sections[0].a1, 1.999074, 1e-6);
    EXPECT_EQ(r.Rx->Nr.Weights, r.Rx->Nr.InitWeights);
    EXPECT_TRUE(std::all_of(r.Rx->Nr.Regressor.begin(), r.Rx->Nr.Regressor.end(),
                            [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::all_of(r.Rx->An.Delay.begin(), r.Rx->An.Delay.end(),
                            [](double v) { return v == 0.0; }));
    EXPECT_NEAR(r.Rx->Nr.InitWeights[25], 1.66627, 1e-5);
    EXPECT_NEAR(r.Rx->An.InitWeights[25], 1.66532, 1e-5);
}

// The fixed designs at their named frequencies.
TEST(DspSetup, FixedFilterResponses) {
    TDspRig r;
    const TReceiverDsp& rx = *r.Rx;
    const TTransmitDsp& tx = *r.Tx;
    struct Case {
        const BiquadSection* S;
        int N;
        double F, Rate, Gain;
    };
    const double root = std::sqrt(0.5);
    const double ripple = std::pow(10.0, -1.0 / 20.0);
    // Frequencies and rates are in kHz (0.005 is 5 Hz). root is the -3 dB corner and ripple the -1
    // dB level. RxOutLp is checked at both 0 and 10 kHz against that ripple level, and InterpLp
    // must have unity gain at DC.
    for (const Case& k : std::vector<Case>{{rx.DcBlockFilter.Sections.data(), 1, 0.005, 48, root},
                                           {rx.SqlNoiseFilter.Sections.data(), 4, 10, 24, root},
                                           {rx.AfHpFilter.Sections.data(), 1, 0.1, 24, root},
                                           {rx.DeemphFilter.Sections.data(), 1, 2, 24, root},
                                           {rx.SqlSmoothFilter.Sections.data(), 1, 0.002, 24, root},
                                           {rx.RxOutLp.Sections.data(), 4, 10, 48, ripple},
                                           {rx.RxOutLp.Sections.data(), 4, 0, 48, ripple},
                                           {tx.CwShaper.Sections.data(), 1, 0.05, 24, root},
                                           {tx.MicLp.Sections.data(), 4, 3, 48, root},
                                           {tx.InterpLp.Sections.data(), 4, 0, 48, 1.0},
                                           {tx.FmLp.Sections.data(), 4, 3, 48, root},
                                           {tx.OutLp.Sections.data(), 4, 23, 48, root}}) {
        EXPECT_NEAR(CascadeGain(k.S, k.N, k.F, k.Rate), k.Gain, 1e-4) << k.F << " " << k.Rate;
    }
    // SpeechFir runs at 8 kHz. It passes 1.5 kHz at about unity and lets through only about 0.0016
    // at DC.
    EXPECT_NEAR(FirGain(tx.SpeechFir, 1.5, 8.0), 1.0003, 1e-4);
    EXPECT_NEAR(FirGain(tx.SpeechFir, 0.0, 8.0), 0.0016, 3e-4);
}

} // namespace
