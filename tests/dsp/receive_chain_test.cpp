#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/dsp/fft.h"
#include "engine/dsp/filter_design.h"
#include "tests/dsp/dsp_rig.h"

namespace {

// A tone at `offset` Hz from the receiver's tuning (FreqIQ).
std::function<TIqSample(long)> Tuned(const TDspRig& r, double offset, double a) {
    return IqTone(r.Form.FreqIQ + offset, a);
}

struct SidebandCase {
    int Mode;
    double Wanted;   // Hz from the tuning, inside the sideband
    double Unwanted; // Hz from the tuning, the opposite sideband
};

class SidebandTest : public ::testing::TestWithParam<SidebandCase> {};

// The wanted tone comes out at its audio frequency; the opposite sideband, present in the same
// input, stays at least 40 dB below it.
TEST_P(SidebandTest, RecoversItsSidebandAndRejectsTheOther) {
    const SidebandCase p = GetParam();
    TDspRig r;
    r.Form.Mode = p.Mode;
    r.Form.GainPos = -100;
    r.Apply();
    const auto wanted = Tuned(r, p.Wanted, 3000.0);
    const auto unwanted = Tuned(r, p.Unwanted, 3000.0);
    const auto out = r.RunRx(
        16, [&](long n) { return wanted(n) + unwanted(n); }, 8);
    const double a = ToneLevel(out, std::fabs(p.Wanted));
    const double b = ToneLevel(out, std::fabs(p.Unwanted));
    EXPECT_GT(a, 1000.0);
    EXPECT_GT(Db(a / b), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SidebandTest,
                         ::testing::Values(SidebandCase{MODE_USB, 1000.0, -1500.0},
                                           SidebandCase{MODE_LSB, -1000.0, 1500.0}),
                         [](const auto& info) {
                             return info.param.Mode == MODE_USB ? "Usb" : "Lsb";
                         });

TEST(ReceiveChain, AmRecoversTheModulatingTone) {
    TDspRig r;
    r.Form.Mode = MODE_AM;
    r.Form.IF_BW = 2;
    r.Form.GainPos = -120;
    r.Apply();
    const double fc = r.Form.FreqIQ;
    const auto out = r.RunRx(
        20,
        [&](long n) {
            const double env = 2000.0 * (1.0 + 0.5 * std::sin(2.0 * kPi * 1000.0 * n / kRate));
            return std::polar(env, 2.0 * kPi * fc * n / kRate);
        },
        8);
    const double tone = ToneLevel(out, 1000.0);
    EXPECT_GT(tone, 300.0);
    for (double f : {500.0, 1500.0, 2000.0, 3000.0}) {
        EXPECT_GT(Db(tone / ToneLevel(out, f)), 20.0) << f;
    }
}

// A step of the carrier frequency gives a discriminator step of the same sign.
TEST(ReceiveChain, FmGivesTheSignOfTheDeviation) {
    for (const double dev : {3000.0, -3000.0}) {
        TDspRig r;
        r.Form.Mode = MODE_FM;
        r.Form.IF_BW = 3;
        r.Form.GainPos = 0;
        r.Apply();
        r.RunRx(6, Tuned(r, 0.0, 5000.0));
        const long start = r.Sample;
        double phase = 0.0;
        const double f0 = r.Form.FreqIQ;
        r.RunRx(1, [&](long n) {
            phase += 2.0 * kPi * (f0 + (n >= start ? dev : 0.0)) / kRate;
            return std::polar(5000.0, phase);
        });
        double early = 0.0;
        for (int j = 0; j < 48; ++j) {
            early += r.Shared->RecordBlock[j];
        }
        EXPECT_GT(early * dev, 0.0) << dev;
    }
}

TEST(ReceiveChain, CwCarrierGivesThePitch) {
    for (const int pitch : {8, 12}) {
        TDspRig r;
        r.Form.Mode = MODE_CW;
        r.Form.IF_BW = 0;
        r.Form.PitchCW = pitch;
        r.Form.GainPos = -120;
        r.Apply();
        const auto out = r.RunRx(16, Tuned(r, 0.0, 2000.0), 8);
        const double tone = ToneLevel(out, pitch * 100.0);
        EXPECT_GT(tone, 300.0) << pitch;
        EXPECT_GT(Db(tone / ToneLevel(out, pitch * 100.0 + 400.0)), 30.0) << pitch;
    }
}

TEST(ReceiveChain, NoSignalSettlesAtTheAgcFloor) {
    TDspRig r;
    r.RunRx(20, [](long) { return TIqSample(); });
    EXPECT_DOUBLE_EQ(r.Rx->AgcLevel, 0.1);
    EXPECT_NEAR(r.Shared->SMeterDb, 20.0 * std::log(0.1), 1e-9);
    EXPECT_NEAR(r.Shared->SMeterDb, -46.05, 0.01);
}

// The gate: nothing while closed; a silence block and the block when it opens; every block while
// open; one more block in the block where it closes; then nothing.
TEST(ReceiveChain, SpeakerGateSequence) {
    TDspRig r;
    const auto quiet = [](long) { return TIqSample(); };
    struct Step {
        int SqlPos;
        std::vector<bool> Expect; // true: silence block, false: audio block
    };
    const std::vector<Step> steps{{150, {}}, {-150, {true, false}}, {-150, {false}}, {150, {false}},
                                  {150, {}}, {-150, {true, false}}};
    for (std::size_t s = 0; s < steps.size(); ++s) {
        r.Form.SqlPos = steps[s].SqlPos;
        r.Host.Written.clear();
        r.RunRx(1, quiet);
        ASSERT_EQ(r.Host.Written.size(), steps[s].Expect.size()) << "block " << s;
        for (std::size_t k = 0; k < steps[s].Expect.size(); ++k) {
            EXPECT_EQ(r.Host.Written[k].IsSilence, steps[s].Expect[k]) << "block " << s;
        }
        EXPECT_EQ(r.Host.Displays, static_cast<int>(s) + 1);
    }
}

TEST(ReceiveChain, SquelchAtMinus150IsOpenInEveryMode) {
    for (int mode = 0; mode < kModeCount; ++mode) {
        TDspRig r;
        r.Form.Mode = mode;
        r.Apply();
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 3000.0);
        r.RunRx(4, [&](long) { return TIqSample(noise(rng), noise(rng)); });
        EXPECT_TRUE(r.Shared->SqlOpen) << mode;
        EXPECT_EQ(r.Host.Written.size(), 5u) << mode; // silence + 4 blocks
    }
}

// A strong carrier opens the AGC-level squelch of the sideband modes; it closes again when the
// carrier goes and the level falls back.
TEST(ReceiveChain, SidebandSquelchFollowsTheSignalLevel) {
    TDspRig r;
    r.Form.AGC = 0;
    r.Form.SqlPos = -100; // open above a level of 0.5
    r.Apply();
    r.RunRx(10, Tuned(r, 1000.0, 8000.0));
    EXPECT_TRUE(r.Shared->SqlOpen);
    r.RunRx(40, [](long) { return TIqSample(); });
    EXPECT_FALSE(r.Shared->SqlOpen);
}

// With the squelch closed, an entry beep opens the speaker for the blocks that carry it; the
// record tap has no beep.
TEST(ReceiveChain, BeepOpensTheSpeakerAndStaysOutOfTheRecording) {
    TDspRig r;
    r.Form.SqlPos = 150;
    r.Form.GainPos = 0;
    r.Host.Recording = true;
    r.Apply();
    const auto quiet = [](long) { return TIqSample(); };
    r.RunRx(2, quiet);
    EXPECT_TRUE(r.Host.Written.empty());
    r.Shared->BeepCount = 1200 + 600;
    r.Shared->BeepFreq = 1000.0;
    r.RunRx(1, quiet);
    ASSERT_EQ(r.Host.Written.size(), 2u);
    EXPECT_TRUE(r.Host.Written[0].IsSilence);
    const auto& beep = r.Host.Written[1].Samples;
    EXPECT_GT(*std::max_element(beep.begin(), beep.end()), 2000);
    EXPECT_TRUE(std::all_of(r.Shared->RecordBlock.begin(), r.Shared->RecordBlock.end(),
                            [](double v) { return v == 0.0; }));
    EXPECT_DOUBLE_EQ(r.Shared->AfPeak, 0.0);
    EXPECT_EQ(r.Shared->RecordCount, kAudioPerBlock);
    EXPECT_FALSE(r.Host.LastRecordTransmit);
    r.RunRx(1, quiet); // the rest of the beep
    r.RunRx(1, quiet); // one more block as the gate closes
    r.Host.Written.clear();
    r.RunRx(1, quiet);
    EXPECT_TRUE(r.Host.Written.empty());
    EXPECT_EQ(r.Host.Records, 6);
}

TEST(ReceiveChain, RawPlaybackGetsEveryBlockAndNoDeviceGetsNone) {
    TDspRig r;
    r.Form.SqlPos = 150;
    r.Apply();
    r.Host.RawPlaying = true;
    r.RunRx(3, [](long) { return TIqSample(); });
    EXPECT_EQ(r.Host.Written.size(), 4u);

    TDspRig q;
    q.Host.Playback = false;
    q.RunRx(3, Tuned(q, 1000.0, 3000.0));
    EXPECT_TRUE(q.Host.Written.empty());
    EXPECT_EQ(q.Host.Displays, 3);
    EXPECT_GT(q.Shared->SMeterDb, 0.0);
}

// A keyed full-scale tone at full input gain and full volume limits at +-32767 and never wraps,
// though the output low-pass overshoots the limited audio.
TEST(ReceiveChain, FullScaleAtFullVolumeNeverWraps) {
    int overshoots = 0;
    for (int mode = 0; mode < kModeCount; ++mode) {
        TDspRig r;
        r.Form.Mode = mode;
        r.Form.InGain = 40;
        r.Form.GainPos = 150;
        r.Apply();
        const double f = r.Form.FreqIQ + 200.0;
        r.RunRx(6, [&](long n) {
            const double a = (n / 48) % 2 == 0 ? 32767.0 : 0.0; // keyed at 500 Hz
            return std::polar(a, 2.0 * kPi * f * n / kRate);
        });
        for (int j = 0; j < kFramesPerBlock; ++j) {
            for (int ch = 0; ch < 2; ++ch) {
                const std::int16_t v = r.Rx->OutBlock[2 * j + ch];
                const double d = ch == 0 ? r.Rx->OutLeft[j] : r.Rx->OutRight[j];
                ASSERT_GE(v, -32767);
                // every sample keeps the sign and, within the limit, the value of the signal
                ASSERT_EQ(v, static_cast<std::int16_t>(std::clamp(d, -32767.0, 32767.0)))
                    << mode << " " << j;
                overshoots += std::fabs(d) > 32767.0;
            }
        }
    }
    EXPECT_GT(overshoots, 0);
}

TEST(ReceiveChain, SixteenBitConversionLimitsAndMapsNanToZero) {
    const std::vector<std::pair<double, std::int16_t>> cases{
        {0.0, 0},          {1.9, 1},           {-1.9, -1},         {32766.7, 32766},
        {40000.0, 32767},  {-40000.0, -32767}, {1e300, 32767},     {-1e300, -32767},
        {std::nan(""), 0}, {INFINITY, 32767},  {-INFINITY, -32767}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ToSample16(in), out) << in;
    }
}

// The mixer runs at a negative frequency by default and the LSB detector below zero; the phases
// stay within one turn.
TEST(ReceiveChain, PhasesStayWithinOneTurn) {
    TDspRig r;
    r.Form.Mode = MODE_LSB;
    r.Apply();
    ASSERT_LT(r.Form.FreqIQ + r.Form.IfShift, 0);
    double lowest = 0.0;
    for (int b = 0; b < 30; ++b) {
        r.RunRx(1, Tuned(r, -1000.0, 1000.0));
        lowest = std::min({lowest, r.Rx->NcoPhase, r.Rx->BfoPhase});
        EXPECT_LT(std::fabs(r.Rx->NcoPhase), kTwoPi);
        EXPECT_LT(std::fabs(r.Rx->BfoPhase), kTwoPi);
    }
    EXPECT_LT(lowest, -kPi); // they did run negative
}

TEST(ReceiveChain, WheelCountIsTakenEachBlock) {
    TDspRig r;
    r.Shared->WheelCount = 3;
    r.RunRx(1, [](long) { return TIqSample(); });
    EXPECT_EQ(r.Shared->WheelMult, 4);
    EXPECT_EQ(r.Shared->WheelCount, 0);
}

// In FM, I and Q both exactly 0 give the phase 0.
TEST(ReceiveChain, FmZeroSampleHasPhaseZero) {
    TDspRig r;
    r.Form.Mode = MODE_FM;
    r.Apply();
    r.RunRx(1, Tuned(r, 0.0, 5000.0));
    r.Rx->IfState.Clear();
    r.Rx->DcBlockFilter.State.Clear();
    r.RunRx(1, [](long) { return TIqSample(); });
    EXPECT_EQ(r.Rx->FmPhase, 0.0);
}

// The auto-notch takes a steady tone out of the audio; the noise reduction keeps the tone and
// cuts the noise around it.
TEST(ReceiveChain, AutoNotchAndNoiseReductionWorkOnTheAudio) {
    const auto run = [](bool an, bool nr, double& tone, double& noise) {
        TDspRig r;
        r.Form.GainPos = -120;
        r.Form.AN = an;
        r.Form.NR = nr;
        r.Apply();
        std::mt19937 rng(3);
        std::normal_distribution<double> n(0.0, 600.0);
        const auto sig = Tuned(r, 1000.0, 3000.0);
        const auto out = r.RunRx(
            20, [&](long s) { return sig(s) + TIqSample(n(rng), n(rng)); }, 8);
        tone = ToneLevel(out, 1000.0);
        noise = 0.0;
        for (double f : {1500.0, 1700.0, 2300.0, 2500.0, 2700.0}) {
            noise += ToneLevel(out, f);
        }
    };
    double tone0, noise0, toneAn, noiseAn, toneNr, noiseNr;
    run(false, false, tone0, noise0);
    run(true, false, toneAn, noiseAn);
    run(false, true, toneNr, noiseNr);
    EXPECT_GT(Db(tone0 / toneAn), 20.0);
    EXPECT_GT(Db(tone0 / toneNr), -3.0);
    EXPECT_GT(Db(noise0 / noiseNr), 3.0);
}

} // namespace

namespace {

struct SteadyCarrierCase {
    const char* Name;
    int Mode;
    int InGain;    // dB
    double Offset; // Hz from the tuning
};

void PrintTo(const SteadyCarrierCase& c, std::ostream* os) {
    *os << c.Name;
}

class SteadyCarrierTest : public ::testing::TestWithParam<SteadyCarrierCase> {};

double RmsOf(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) {
        s += x * x;
    }
    return v.empty() ? 0.0 : std::sqrt(s / static_cast<double>(v.size()));
}

// A steady full-scale carrier, at input gains that lift the demodulated level past the point where
// the predictors' fixed step size overshoots: the noise reduction and the auto-notch never turn it
// into noise louder than the same input gives with both off (the speaker output's RMS over the
// second second), and never restart.
TEST_P(SteadyCarrierTest, NoiseReductionAndAutoNotchStayNearTheirInput) {
    const SteadyCarrierCase p = GetParam();
    const auto run = [&](bool an, bool nr, int& restarts) {
        TDspRig r;
        r.Form.Mode = p.Mode;
        r.Form.InGain = p.InGain;
        r.Form.SqlPos = -150;
        r.Form.GainPos = 0;
        r.Form.AN = an;
        r.Form.NR = nr;
        r.Apply();
        const auto out = r.RunRx(40, Tuned(r, p.Offset, 32000.0), 20);
        restarts = r.Rx->Nr.Restarts + r.Rx->An.Restarts;
        return RmsOf(out);
    };
    int restarts = 0;
    const double off = run(false, false, restarts);
    for (const auto& [an, nr] : {std::pair{true, false}, {false, true}, {true, true}}) {
        const double on = run(an, nr, restarts);
        EXPECT_LT(on, 2.0 * off + 100.0) << "AN " << an << " NR " << nr;
        EXPECT_EQ(restarts, 0) << "AN " << an << " NR " << nr;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SteadyCarrierTest,
                         ::testing::Values(SteadyCarrierCase{"Am0", MODE_AM, 0, 0.0},
                                           SteadyCarrierCase{"Am20", MODE_AM, 20, 0.0},
                                           SteadyCarrierCase{"Am40", MODE_AM, 40, 0.0},
                                           SteadyCarrierCase{"AmOff40", MODE_AM, 40, 300.0},
                                           SteadyCarrierCase{"Fm40", MODE_FM, 40, 0.0},
                                           SteadyCarrierCase{"Cw40", MODE_CW, 40, 0.0},
                                           SteadyCarrierCase{"Usb40", MODE_USB, 40, 1000.0},
                                           SteadyCarrierCase{"Lsb40", MODE_LSB, 40, -1000.0}),
                         [](const auto& info) { return info.param.Name; });

} // namespace

namespace {

// The stages from the AGC's output to the audio before the AF band-pass, written from their
// steps with filters designed from their stated parameters: the demodulators with their scales
// (AM x10, FM x30 through the de-emphasis, product detector x10), the squelch (the noise above
// 10 kHz in AM and FM with its factors and margins, the AGC level x100 in the others), the
// per-sample gate, the AF high-pass and the record tap. Fed with the chain's own AGC output, so
// the AGC's sensitivity does not reach it.
struct TStageReference {
    TBiquadFilter<4> Noise;
    TBiquadFilter<1> Smooth, Deemph, AfHp;
    double FmLast = 0.0;
    double Bfo = 0.0;
    bool Open = false;

    explicit TStageReference(const TDspRig& r)
        : Noise(r.Rx->SqlNoiseFilter), Smooth(r.Rx->SqlSmoothFilter), Deemph(r.Rx->DeemphFilter),
          AfHp(r.Rx->AfHpFilter), FmLast(r.Rx->FmLastPhase), Bfo(r.Rx->BfoPhase),
          Open(r.Shared->SqlOpen) {
        DesignIirFilter(10.0, 24.0, 8, kHighPass, kButterworth, 0.0, Noise.Sections.data());
        DesignIirFilter(0.002, 24.0, 2, kLowPass, kButterworth, 0.0, Smooth.Sections.data());
        DesignIirFilter(2.0, 24.0, 2, kLowPass, kButterworth, 0.0, Deemph.Sections.data());
        DesignIirFilter(0.1, 24.0, 2, kHighPass, kButterworth, 0.0, AfHp.Sections.data());
    }

    double Demodulate(const MainWindowState& f, double a, double b) {
        switch (f.Mode) {
        case MODE_AM:
            return std::sqrt(a * a + b * b) * 10.0;
        case MODE_FM: {
            const double phase = a == 0.0 && b == 0.0 ? 0.0 : std::atan2(a, b);
            const double d = PhaseDiff(FmLast, phase);
            FmLast = phase;
            return Deemph.Run(d * 30.0);
        }
        default: {
            const double hz = f.Mode == MODE_CW ? f.PitchCW * 100.0 : f.IfShift;
            Bfo = AdvancePhase(Bfo, PhaseStep(hz, 24000.0));
            return (b * std::sin(Bfo) - a * std::cos(Bfo)) * 10.0;
        }
        }
    }

    // The squelch decision for one sample; level: the smoothed measure before any margin.
    bool Squelch(const MainWindowState& f, double audio, double agc, double& level) {
        if (f.Mode == MODE_AM || f.Mode == MODE_FM) {
            const bool wide = f.IF_BW == 2;
            const double factor =
                f.Mode == MODE_FM ? (wide ? 19200.0 : 9600.0) : (wide ? 1200.0 : 300.0);
            const double margin = f.Mode == MODE_FM ? (wide ? 0.1 : 0.05) : (wide ? 1.0 : 0.25);
            level = Smooth.Run(std::fabs(Noise.Run(audio))) * factor;
            Open = f.SqlPos == -150 || 150 - f.SqlPos > level + (Open ? margin : 0.0);
        } else {
            level = Smooth.Run(agc) * 100.0;
            Open = f.SqlPos == -150 || level > f.SqlPos + 150;
        }
        return Open;
    }
};

struct StageCase {
    const char* Name;
    int Mode;
    int IfBw;
    double Carrier; // amplitude of a carrier 300 Hz above the tuning
    double Noise;   // deviation of the band noise per channel
    int Offset;     // SqlPos from the one at the measured squelch level
};

void PrintTo(const StageCase& c, std::ostream* os) {
    *os << c.Name;
}

class StageTest : public ::testing::TestWithParam<StageCase> {};

// Runs one block and compares it with the reference; returns the mean squelch level.
double CheckBlock(TDspRig& r, TStageReference& ref, const std::function<TIqSample(long)>& gen,
                  const char* name) {
    r.RunRx(1, gen);
    const TReceiverDsp& rx = *r.Rx;
    double sum = 0.0;
    int gateMismatch = -1, audioMismatch = -1, tapMismatch = -1;
    for (int j = 0; j < kAudioPerBlock; ++j) {
        const double demod = ref.Demodulate(r.Form, rx.IqBuf[0][j], rx.IqBuf[1][j]);
        double level = 0.0;
        const double gate = ref.Squelch(r.Form, demod, rx.AgcHistory[j], level) ? 1.0 : 0.0;
        sum += level;
        const double audio = ref.AfHp.Run(demod * gate);
        if (gateMismatch < 0 && rx.SqlGate[j] != gate)
            gateMismatch = j;
        if (audioMismatch < 0 &&
            std::fabs(rx.DemodAudio[j] - audio) > 1e-9 * (1.0 + std::fabs(audio)))
            audioMismatch = j;
        // The tap is the audio times the volume, to the audio's own tolerance times the volume
        // (the chain may round the product apart, in a fused multiply-add).
        const double tap = ClampSample(audio * rx.AfVolume);
        if (tapMismatch < 0 && std::fabs(r.Shared->RecordBlock[j] - tap) >
                                   1e-9 * rx.AfVolume * (1.0 + std::fabs(audio)))
            tapMismatch = j;
    }
    EXPECT_EQ(gateMismatch, -1) << name;
    EXPECT_EQ(audioMismatch, -1) << name;
    EXPECT_EQ(tapMismatch, -1) << name;
    EXPECT_EQ(r.Shared->SqlOpen, ref.Open) << name;
    return sum / kAudioPerBlock;
}

TEST_P(StageTest, DemodulatorSquelchGateAndRecordTapFollowTheirSteps) {
    const StageCase p = GetParam();
    TDspRig r;
    r.Form.Mode = p.Mode;
    r.Form.IF_BW = p.IfBw;
    r.Form.SqlPos = -150;
    r.Form.GainPos = -100;
    r.Apply();
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, p.Noise);
    const auto carrier = Tuned(r, 300.0, p.Carrier);
    const auto gen = [&](long s) { return carrier(s) + TIqSample(noise(rng), noise(rng)); };
    // The reference keeps its own delay values from the fresh start on, so a fault in the
    // chain's filters cannot reach it through them.
    TStageReference ref(r);
    for (int b = 0; b < 10; ++b) {
        CheckBlock(r, ref, gen, "settling");
    }
    // The squelch position at the settled level, so that the decisions fall on both sides.
    const double level = CheckBlock(r, ref, gen, "open");
    EXPECT_TRUE(std::any_of(r.Shared->RecordBlock.begin(), r.Shared->RecordBlock.end(),
                            [](double v) { return v != 0.0; }));
    const bool noiseSquelch = p.Mode == MODE_AM || p.Mode == MODE_FM;
    const int at = static_cast<int>(std::lround(noiseSquelch ? 150.0 - level : level - 150.0));
    r.Form.SqlPos = std::clamp(at + p.Offset, -149, 150);
    for (int b = 0; b < 6; ++b) {
        CheckBlock(r, ref, gen, p.Name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StageTest,
    ::testing::Values(StageCase{"AmWideNoise", MODE_AM, 2, 3000.0, 2000.0, 0},
                      StageCase{"AmWideNoiseBelow", MODE_AM, 2, 3000.0, 2000.0, -2},
                      StageCase{"AmWideNoiseAbove", MODE_AM, 2, 1000.0, 2000.0, 1},
                      StageCase{"AmNarrowNoise", MODE_AM, 1, 300.0, 3000.0, 0},
                      StageCase{"AmNarrowNoiseAbove", MODE_AM, 1, 0.0, 3000.0, 1},
                      StageCase{"AmWideQuiet", MODE_AM, 2, 3000.0, 0.0, -1},
                      StageCase{"AmNarrowQuiet", MODE_AM, 1, 3000.0, 0.0, -1},
                      StageCase{"FmWideNoise", MODE_FM, 2, 300.0, 3000.0, 0},
                      StageCase{"FmWideNoiseBelow", MODE_FM, 2, 1000.0, 3000.0, -2},
                      StageCase{"FmNarrowNoise", MODE_FM, 1, 300.0, 3000.0, 0},
                      StageCase{"FmNarrowNoiseAbove", MODE_FM, 1, 0.0, 3000.0, 1},
                      StageCase{"FmWideQuiet", MODE_FM, 2, 3000.0, 0.0, -1},
                      StageCase{"UsbCarrier", MODE_USB, 1, 300.0, 0.0, 0},
                      StageCase{"LsbCarrier", MODE_LSB, 1, 300.0, 50.0, 1},
                      StageCase{"CwCarrier", MODE_CW, 0, 300.0, 50.0, -1}),
    [](const auto& info) { return info.param.Name; });

// The entry beep is a sine of BeepVol x 1000 at BeepFreq, added behind the AF band-pass.
TEST(ReceiveChain, BeepAmplitudeAndFrequency) {
    TDspRig r;
    r.Form.SqlPos = 150;
    r.Form.BeepVol = 7;
    r.Apply();
    r.Shared->BeepCount = kAudioPerBlock;
    r.Shared->BeepFreq = 1000.0;
    r.Shared->BeepPhase = 0.0;
    r.RunRx(1, [](long) { return TIqSample(); });
    double peak = 0.0;
    for (int j = 0; j < kAudioPerBlock; ++j) {
        const double want = 7000.0 * std::sin(2.0 * kPi * 1000.0 * (j + 1) / 24000.0);
        ASSERT_NEAR(r.Rx->AfOut[j], want, 1e-6) << j;
        peak = std::max(peak, r.Rx->AfOut[j]);
    }
    EXPECT_NEAR(peak, 7000.0, 1e-6);
    EXPECT_EQ(r.Shared->BeepCount, 0);
}

} // namespace
