/*
 * Tests the analyser's input stage on its own: biquad cascade design, the input gain, FM channel
 * choice followed by post-filter and decimation, I/Q discriminator demodulation with its DC
 * high-pass and channel swap, the bandwidth-dependent squelch constants, and the voice-band stage.
 * The fixture owns one TAnalyserShared and one TInputPath, and SetUp designs the input filters,
 * the wide I/Q channel filter and the CTCSS/DCS post-filter. Tests that need cleared filter state
 * swap in a fresh TInputPath and call SetUp again. IqCarrier keeps its sample count and phase
 * between calls, so successive buffers form one continuous signal.
 */
#include "analyser/core/input_path.h"

#include "analyser_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using anatest::CascadeGain;
using anatest::kPi;
using anatest::ToneAmplitude;

TEST(AnalyserFilterDesign, ArgumentsReachTheEngineDesignerInTheirPlaces) {
    std::array<BiquadSection, 4> lp{};
    // Order 8 fills four sections. A Butterworth low-pass is 3 dB down (0.70711) at its cutoff, so
    // 0.3 with 48.0 acts as 300 Hz at a 48 kHz rate.
    DesignBiquadCascade(8, kButterworth, lp.data(), 0.1, kLowPass, 48.0, 0.3);
    EXPECT_NEAR(CascadeGain(lp, 0.0, 48000.0), 1.0, 1e-9);
    EXPECT_NEAR(CascadeGain(lp, 300.0, 48000.0), 0.70711, 1e-5);

    std::array<BiquadSection, 2> hp{}; // order 2 fills one section and leaves the next alone
    hp[1].b0 = 42.0;
    // A high-pass has no gain at DC and full gain at Nyquist (24 kHz), which shows the kHz cutoff
    // and the filter type reach the designer.
    DesignBiquadCascade(2, kButterworth, hp.data(), 0.1, kHighPass, 48.0, 0.001);
    EXPECT_NEAR(CascadeGain(std::span(hp).first(1), 0.0, 48000.0), 0.0, 1e-12);
    EXPECT_NEAR(CascadeGain(std::span(hp).first(1), 24000.0, 48000.0), 1.0, 1e-9);
    EXPECT_EQ(hp[1].b0, 42.0);

    std::array<BiquadSection, 4> cheb{};
    // With 1 dB of ripple the Chebyshev band edge sits at 10^(-1/20) = 0.891251, checked at 2750
    // Hz.
    DesignBiquadCascade(8, kChebyshev, cheb.data(), 1.0, kLowPass, 48.0, 2.75);
    EXPECT_NEAR(CascadeGain(cheb, 2750.0, 48000.0), 0.891251, 1e-5);
}

class InputPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        DesignInputFilters(*in);
        DesignIqChannelFilter(*in, false);
        DesignPostFilter(*in, kTabCtcssDcs);
    }
    void SetTab(int tab) {
        DesignPostFilter(*in, tab);
        // With factor 48 each 4800-sample buffer yields 100 decimated samples; with factor 8 it
        // yields 600.
        shared->DecimationFactor = tab == kTabCtcssDcs ? 48 : 8;
        shared->DecimatedCount = kAnaFrames / shared->DecimationFactor;
    }
    // Fills InBlock with an I/Q carrier at 12 kHz + offset (right in phase, left the negated
    // quadrature), optionally frequency modulated by a 100 Hz tone of the given deviation.
    void IqCarrier(double offsetHz, double deviationHz = 0.0) {
        // Phase accumulates the instantaneous frequency one sample at a time, so a
        // frequency-modulated carrier stays continuous across buffers.
        for (int j = 0; j < kAnaFrames; ++j, ++n_) {
            phase_ +=
                2 * kPi *
                (12000.0 + offsetHz + deviationHz * std::cos(2 * kPi * 100.0 * n_ / kAnaRate)) /
                kAnaRate;
            in->InBlock[1][j] = 10000.0 * std::cos(phase_);
            in->InBlock[0][j] = -10000.0 * std::sin(phase_);
        }
    }
    std::unique_ptr<TAnalyserShared> shared = std::make_unique<TAnalyserShared>();
    std::unique_ptr<TInputPath> in = std::make_unique<TInputPath>();
    long n_ = 0;
    double phase_ = 0.0;
};

TEST_F(InputPathTest, InputGainPositions) {
    struct Case {
        int pos;
        double factor;
    };
    // The position is taken in dB: the factor is 10^(pos/20), so 20 gives 10 and 6 gives 1.99526.
    for (const Case& c : {Case{0, 1.0}, Case{20, 10.0}, Case{-20, 0.1}, Case{6, 1.99526}}) {
        SetInputPathGain(*in, c.pos);
        EXPECT_NEAR(in->InputGainFactor, c.factor, 1e-5) << c.pos;
    }
}

TEST_F(InputPathTest, FmInputTakesTheChosenChannelTimesTheGain) {
    SetInputPathGain(*in, 20);
    shared->Settings.FmDetCh = true;
    for (int j = 0; j < kAnaFrames; ++j) {
        in->InBlock[0][j] = 0.0;
        // Only channel 1 carries the ramp, so an output equal to ten times that ramp shows FmDetCh
        // true picks InBlock[1] and position 20 multiplies by 10.
        in->InBlock[1][j] = (j % 50) - 25.0;
    }
    ProcessFmInput(*in, *shared);
    for (int j = 0; j < kAnaFrames; ++j) {
        ASSERT_DOUBLE_EQ(shared->MonitorBlock[j], 10.0 * in->InBlock[1][j]) << j;
    }
    shared->Settings.FmDetCh = false;
    ProcessFmInput(*in, *shared);
    // With FmDetCh false the all-zero channel 0 is used instead.
    EXPECT_EQ(shared->MonitorBlock[7], 0.0);
}

TEST_F(InputPathTest, DecimationTakesEveryFactorthPostFilteredSample) {
    for (int tab : {kTabCtcssDcs, kTabTrain}) {
        SetTab(tab);
        for (int j = 0; j < kAnaFrames; ++j) {
            in->InBlock[0][j] = 1000.0 * std::sin(0.01 * j) + 300.0 * ((j * 7) % 13);
        }
        ProcessFmInput(*in, *shared);
        const int d = shared->DecimationFactor;
        // The factor must divide 4800 exactly, or samples at the buffer end would be lost.
        ASSERT_EQ(shared->DecimatedCount * d, kAnaFrames);
        for (int k = 0; k < shared->DecimatedCount; ++k) {
            // Decimation picks every d-th post-filtered sample as it is, with no averaging.
            ASSERT_EQ(shared->DecimatedBlock[k], in->PostFilterOut[k * d]) << tab << " " << k;
        }
        EXPECT_NE(in->PostFilterOut[4799], 0.0);
    }
}

TEST_F(InputPathTest, IqZerosGiveSilence) {
    // All-zero input, negative zeros included: atan2(-0, -0) would be -pi and click.
    for (int j = 0; j < kAnaFrames; ++j) {
        in->InBlock[0][j] = (j % 2) ? -0.0 : 0.0;
        in->InBlock[1][j] = -0.0;
    }
    DemodulateIq(*in, *shared);
    for (int j = 0; j < kAnaFrames; ++j) {
        ASSERT_EQ(shared->MonitorBlock[j], 0.0) << j;
    }
}

TEST_F(InputPathTest, IqCarrierOnCentreGivesNothingAndOffsetGivesMinusScaledOffset) {
    IqCarrier(0.0);
    DemodulateIq(*in, *shared);
    for (int j = 500; j < kAnaFrames; ++j) {
        ASSERT_NEAR(shared->MonitorBlock[j], 0.0, 1e-6) << j;
    }
    // A carrier 1 kHz above the centre: the discriminator gives -1047 (2 pi 1000 / 6), which
    // the 1 Hz high-pass then takes away; compare with that high-pass on a constant -1047.
    auto fresh = std::make_unique<TInputPath>();
    // A fresh path followed by SetUp restarts every filter from zero state.
    in.swap(fresh);
    SetUp();
    // The high-pass is copied before any processing, so the reference starts from the same state
    // as the one inside the path.
    TBiquadFilter<1> dc = in->IqDcHighPass;
    IqCarrier(1000.0);
    DemodulateIq(*in, *shared);
    for (int j = 0; j < kAnaFrames; ++j) {
        const double expected = dc.Run(-1000.0 * 2 * kPi / 6.0);
        // The first 200 samples are skipped while the channel filter settles.
        if (j >= 200) {
            ASSERT_NEAR(shared->MonitorBlock[j], expected, 1.0) << j;
        }
    }
    // Forty more buffers (4 s) let the 1 Hz high-pass remove the constant offset almost entirely.
    for (int b = 0; b < 40; ++b) {
        IqCarrier(1000.0);
        DemodulateIq(*in, *shared);
    }
    EXPECT_NEAR(shared->MonitorBlock[4799], 0.0, 20.0);
}

TEST_F(InputPathTest, IqModulationIsRecoveredAndSwapUndoesExchangedChannels) {
    for (int b = 0; b < 5; ++b) {
        IqCarrier(0.0, 1000.0);
        DemodulateIq(*in, *shared);
    }
    const std::array<double, kAnaFrames> plain = shared->MonitorBlock;
    // A 1000 Hz deviation times 2 pi / 6 gives an expected 100 Hz amplitude of 1047.2.
    EXPECT_NEAR(ToneAmplitude(plain, 100.0, kAnaRate), 1047.2, 15.0);

    auto swapped = std::make_unique<TInputPath>();
    swapped->InBlock = {};
    DesignInputFilters(*swapped);
    DesignIqChannelFilter(*swapped, false);
    DesignPostFilter(*swapped, kTabCtcssDcs);
    shared->Settings.IqSwap = true;
    // Resetting the count and phase regenerates exactly the same carrier for the second path.
    n_ = 0;
    phase_ = 0.0;
    for (int b = 0; b < 5; ++b) {
        IqCarrier(0.0, 1000.0);
        std::swap(in->InBlock[0], in->InBlock[1]);
        swapped->InBlock = in->InBlock;
        DemodulateIq(*swapped, *shared);
    }
    for (int j = 0; j < kAnaFrames; ++j) {
        ASSERT_DOUBLE_EQ(shared->MonitorBlock[j], plain[j]) << j;
    }
}

TEST_F(InputPathTest, BandwidthChoiceSetsFilterAndSquelchConstantsTogether) {
    // true selects the 8.5 kHz channel, whose cutoff is 4250 Hz; the wide 16 kHz channel has its
    // cutoff at 8000 Hz.
    DesignIqChannelFilter(*in, true);
    EXPECT_EQ(in->IqNoiseScale, 0.9);
    EXPECT_EQ(in->IqAudioGain, 2.0);
    EXPECT_EQ(in->IqSquelchHysteresis, 6.0);
    EXPECT_NEAR(CascadeGain(in->IqChannelFilter, 4250.0, kAnaRate), 0.70711, 1e-5);
    DesignIqChannelFilter(*in, false);
    EXPECT_EQ(in->IqNoiseScale, 0.75);
    EXPECT_EQ(in->IqAudioGain, 1.0);
    EXPECT_EQ(in->IqSquelchHysteresis, 3.0);
    EXPECT_NEAR(CascadeGain(in->IqChannelFilter, 8000.0, kAnaRate), 0.70711, 1e-5);
}

TEST_F(InputPathTest, VoiceBandStageLiftsTheVoiceBand) {
    struct Case {
        double hz;
        double gain;
    };
    // 1800 Hz expects 3 / sqrt 2: a gain of 3 combined with a high-pass whose corner at 1.8 kHz is
    // 3 dB down.
    for (const Case& c : {Case{1800, 3 / std::sqrt(2.0)}, Case{300, 0.083}, Case{1000, 0.88}}) {
        auto fresh = std::make_unique<TInputPath>();
        in.swap(fresh);
        SetUp();
        // Three continuous buffers let transients die out before the last buffer is measured.
        for (int b = 0; b < 3; ++b) {
            for (int j = 0; j < kAnaFrames; ++j) {
                shared->MonitorBlock[j] =
                    1000.0 * std::sin(2 * kPi * c.hz * (b * kAnaFrames + j) / kAnaRate);
            }
            VoiceBandFilter(*in, *shared);
        }
        EXPECT_NEAR(ToneAmplitude(shared->MonitorBlock, c.hz, kAnaRate) / 1000.0, c.gain, 0.01)
            << c.hz;
    }
}

} // namespace
