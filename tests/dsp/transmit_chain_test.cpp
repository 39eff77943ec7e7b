#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/dsp/dsp_rig.h"

namespace {

std::vector<double> Envelope(const std::vector<TIqSample>& x) {
    std::vector<double> e;
    for (const TIqSample& z : x) {
        e.push_back(std::abs(z));
    }
    return e;
}

const auto kSilentMic = [](long) { return 0.0; };

struct SsbCase {
    int Mode;
    double Tone, Image; // Hz from the band centre
};

class SsbToneTest : public ::testing::TestWithParam<SsbCase> {};

// The 1 kHz test tone comes out 1 kHz beside the 12 kHz carrier on its sideband; the other
// sideband is far down.
TEST_P(SsbToneTest, TestToneLandsOnItsSideband) {
    const SsbCase p = GetParam();
    TDspRig r;
    r.Form.Mode = p.Mode;
    r.Form.ModGainPos = 40; // 0 dB
    r.Apply();
    r.Form.TxOsc = true;
    r.Form.OscFreq = 10;
    const auto out = r.RunTx(8, kSilentMic, 4);
    const double tone = ToneLevel(out, p.Tone);
    EXPECT_GT(tone, 20000.0);
    EXPECT_LT(tone, 32767.0);
    EXPECT_GT(Db(tone / ToneLevel(out, p.Image)), 90.0);
    EXPECT_GT(Db(tone / ToneLevel(out, 12000.0)), 90.0); // no carrier
    // The microphone tap carries the tone before any gain, at 8 kHz.
    EXPECT_EQ(r.Shared->RecordCount, 400);
    EXPECT_NEAR(r.Shared->AfPeak, 1000.0, 30.0);
    EXPECT_EQ(r.Host.Written.size(), 8u);
    EXPECT_EQ(r.Host.Displays, 8);
}

INSTANTIATE_TEST_SUITE_P(Modes, SsbToneTest,
                         ::testing::Values(SsbCase{MODE_USB, 13000.0, 11000.0},
                                           SsbCase{MODE_LSB, 11000.0, 13000.0}),
                         [](const auto& info) {
                             return info.param.Mode == MODE_USB ? "Usb" : "Lsb";
                         });

// A silent microphone gives a steady carrier of 32767 * 0.5 * 100 * 10^(-50/20) at +12 kHz; a
// loud one clips the envelope at 0 and at twice the carrier.
TEST(TransmitChain, AmCarrierAndEnvelopeClip) {
    TDspRig r;
    r.Form.Mode = MODE_AM;
    r.Form.ModGainPos = 40;
    r.Apply();
    const double carrier = 32767.0 * 0.5 * 100.0 * std::pow(10.0, -50.0 / 20.0);
    const auto quiet = r.RunTx(6, kSilentMic, 2);
    const auto env = Envelope(quiet);
    for (double e : env) {
        ASSERT_NEAR(e, carrier, carrier * 0.002);
    }
    EXPECT_NEAR(ToneLevel(quiet, 12000.0), carrier, carrier * 0.002);
    EXPECT_EQ(r.Shared->SMeterDb, 3.0 * std::log(*std::max_element(r.Tx->TxOutLevels[0].begin(),
                                                                   r.Tx->TxOutLevels[0].end())));

    r.Form.TxOsc = true; // 1000 at -17 dB pushes 0.01 I + 0.5 beyond 0 .. 1
    const auto loud = Envelope(r.RunTx(6, kSilentMic, 2));
    const auto [lo, hi] = std::minmax_element(loud.begin(), loud.end());
    EXPECT_NEAR(*hi, 2.0 * carrier, carrier * 0.05);
    EXPECT_LT(*lo, carrier * 0.05);
    const double atTop =
        std::count_if(loud.begin(), loud.end(), [&](double e) { return e > 1.9 * carrier; });
    EXPECT_GT(atTop / loud.size(), 0.15); // flat tops, not a sine peak
}

// The key level 0.5 settles at 32767 * 0.5 * 100 * 10^(-41/20) on both channels; releasing the
// key lets the carrier decay to nothing. The microphone bar stays at 0 in CW.
TEST(TransmitChain, CwEnvelopeFollowsTheKey) {
    TDspRig r;
    r.Form.Mode = MODE_CW;
    r.Apply();
    r.Form.KeyLevel = 0.5;
    const auto keyed = r.RunTx(
        20, [](long n) { return 3000.0 * std::sin(n * 0.05); }, 1);
    const double level = 32767.0 * 0.5 * 100.0 * std::pow(10.0, -41.0 / 20.0);
    for (double e : Envelope(keyed)) {
        ASSERT_NEAR(e, level, level * 0.002);
    }
    for (int ch = 0; ch < 2; ++ch) {
        double power = 0.0;
        for (double v : r.Tx->TxOutLevels[ch]) {
            power += v * v;
        }
        EXPECT_NEAR(std::sqrt(2.0 * power / kFramesPerBlock), level, level * 0.002) << ch;
    }
    EXPECT_NEAR(level, 14602.0, 1.0);
    EXPECT_EQ(r.Shared->AfPeak, 0.0);
    r.Form.KeyLevel = 0.0;
    r.RunTx(10, kSilentMic);
    for (int ch = 0; ch < 2; ++ch) {
        for (double v : r.Tx->TxOutLevels[ch]) {
            ASSERT_LT(std::fabs(v), 1.0);
        }
    }
}

// FM: the carrier moves by the deviation, limited to 5 kHz.
TEST(TransmitChain, FmDeviationIsLimited) {
    TDspRig r;
    r.Form.Mode = MODE_FM;
    r.Form.ModGainPos = 40;
    r.Apply();
    r.Form.TxOsc = true;
    r.Form.OscFreq = 5; // 500 Hz, loud enough to hit the limit
    r.RunTx(6, kSilentMic);
    const auto [lo, hi] = std::minmax_element(r.Tx->TxIq[0].begin(), r.Tx->TxIq[0].end());
    EXPECT_LT(*hi, 5000.0 * 1.1); // the 3 kHz deviation filter may ring a little
    EXPECT_GT(*hi, 4000.0);
    EXPECT_GT(*lo, -5000.0 * 1.1);
    const double amplitude = 32767.0 * 0.5 * 100.0 * std::pow(10.0, -41.0 / 20.0);
    const auto env = Envelope(r.RunTx(1, kSilentMic, 1));
    for (double e : env) {
        ASSERT_NEAR(e, amplitude, amplitude * 0.05); // constant, but for the output filter
    }
}

// A high output gain is limited at +-32767 before and after the output low-pass.
TEST(TransmitChain, OutputIsLimitedOnBothSidesOfTheOutputFilter) {
    TDspRig r;
    r.Form.Mode = MODE_USB;
    r.Form.OutGainPos = 40;
    r.Form.ModGainPos = 40;
    r.Apply();
    r.Form.TxOsc = true;
    r.RunTx(4, kSilentMic);
    for (int ch = 0; ch < 2; ++ch) {
        const auto [lo, hi] =
            std::minmax_element(r.Tx->TxOutLevels[ch].begin(), r.Tx->TxOutLevels[ch].end());
        EXPECT_EQ(*hi, 32767.0);
        EXPECT_EQ(*lo, -32767.0);
    }
    for (int i = 0; i < kFramesPerBlock; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(r.Tx->OutBlock[2 * i + ch],
                      static_cast<std::int16_t>(r.Tx->TxOutLevels[ch][i]));
        }
    }
    // The filter only ever saw limited values: its delays stay in the range a limited input can
    // drive an 8th-order low-pass to (a filter of 100x input would hold millions).
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_LT(std::fabs(r.Tx->OutLp.State.W1[k][ch]), 1e6);
        }
    }
    EXPECT_NEAR(r.Shared->SpecBlock[0][10], 0.1 * r.Tx->TxOutLevels[0][10], 1e-12);
}

TEST(TransmitChain, NoPlaybackDeviceQueuesNothing) {
    TDspRig r;
    r.Host.Playback = false;
    r.Form.TxOsc = true;
    r.Host.Recording = true;
    r.RunTx(3, kSilentMic);
    EXPECT_TRUE(r.Host.Written.empty());
    EXPECT_EQ(r.Host.Displays, 0);
    EXPECT_EQ(r.Host.Records, 0);
    EXPECT_EQ(r.Tx->CarrierPhase, 0.0);
    EXPECT_EQ(r.Tx->TestTonePhase, 0.0);
}

TEST(TransmitChain, RecordingGetsTheTransmitFlag) {
    TDspRig r;
    r.Host.Recording = true;
    r.RunTx(2, [](long n) { return (n % 6 == 0) ? 100.0 : 0.0; });
    EXPECT_EQ(r.Host.Records, 2);
    EXPECT_TRUE(r.Host.LastRecordTransmit);
}

// A RadioMode outside 0..4 indexes no table and sends silence.
TEST(TransmitChain, UnknownModeSendsSilence) {
    for (const int mode : {-1, 5, 1000}) {
        TDspRig r;
        r.Form.RadioMode = mode;
        r.Form.TxOsc = true;
        r.RunTx(2, kSilentMic);
        ASSERT_EQ(r.Host.Written.size(), 2u);
        for (std::int16_t v : r.Host.Written.back().Samples) {
            ASSERT_EQ(v, 0) << mode;
        }
    }
}

// The level tables keep their dB values; the factors are derived, so designing twice changes
// nothing.
TEST(TransmitChain, LevelFactorsAreDerivedOnce) {
    TDspRig r;
    DesignTxFixedFilters(*r.Tx);
    DesignTxFixedFilters(*r.Tx);
    EXPECT_EQ(MicGainDb[0], -17.0);
    EXPECT_EQ(TxOutDb[0], -50.0);
    for (int m = 0; m < kModeCount; ++m) {
        EXPECT_NEAR(r.Tx->MicGainFactor[m], std::pow(10.0, MicGainDb[m] / 20.0), 1e-15);
        EXPECT_NEAR(r.Tx->TxOutFactor[m], std::pow(10.0, TxOutDb[m] / 20.0), 1e-15);
    }
}

// The Hilbert transformer: antisymmetric, unit gain in the speech band, -90 degrees.
TEST(TransmitChain, HilbertTapsShiftByAQuarterTurn) {
    EXPECT_EQ(TxHilbertTaps[50], 0.0);
    for (int k = 1; k <= 50; ++k) {
        ASSERT_EQ(TxHilbertTaps[50 - k], -TxHilbertTaps[50 + k]);
    }
    EXPECT_EQ(TxHilbertTaps[51], 0.635479024);
    EXPECT_EQ(TxHilbertTaps[100], 1.87613168e-7);
    for (const double f : {250.0, 1000.0, 2000.0, 3750.0}) {
        std::complex<double> h;
        for (int j = 0; j < kHilbertTaps; ++j) {
            h += TxHilbertTaps[j] * std::polar(1.0, -2.0 * kPi * f / 8000.0 * (j - 50));
        }
        EXPECT_NEAR(std::abs(h), 1.0, 3e-5) << f;
        EXPECT_NEAR(std::arg(h), -kPi / 2, 1e-9) << f;
    }
}

TEST(TransmitChain, PhasesStayWithinOneTurn) {
    TDspRig r;
    r.Form.TxOsc = true;
    r.Shared->TxCarrierOffset = -12000.0;
    for (int b = 0; b < 20; ++b) {
        r.RunTx(1, kSilentMic);
        ASSERT_LT(std::fabs(r.Tx->CarrierPhase), kTwoPi);
        ASSERT_LT(std::fabs(r.Tx->TestTonePhase), kTwoPi);
    }
}

} // namespace
