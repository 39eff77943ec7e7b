// The receive and transmit chains against the plain reference (reference_chain.h), stage by
// stage (chain_compare.h).
//
// Tolerances, relative to each stage's level. The reference computes the same steps in a plain
// order, so the two differ by the rounding of double arithmetic (about 1e-16 per operation, grown
// by the recursive filters) and by the drift of the oscillator phases over a run (about 1e-12,
// also for a phasor re-seeded every block). 1e-9 leaves room for reassociated sums, fused
// multiply-adds and such phasors; a wrong coefficient, a swapped sign, a missing section or a
// wrong scale moves a stage by far more (a gain wrong in its eighth digit shows). The IF cascade
// gets 1e-7: its narrowest design (500 Hz, 10 sections) keeps intermediate values some 1e4 times
// its output, with poles so near the unit circle that their last-bit rounding adds up to about
// 3e-10 of the output; the AGC's output, its level and the meter carry that on, as the level jumps
// to the IF output. The 16-bit block may differ by the one LSB that truncation gives a value right
// at an integer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "tests/dsp/chain_compare.h"

namespace {

constexpr double kStageTolerance = 1e-9;
constexpr double kIfTolerance = 1e-7;
constexpr double kSampleLsb = 1.0;

// A fixed pseudo-random source, the same on every machine.
struct TNoise {
    std::uint32_t Seed = 12345;
    double Next() {
        Seed = Seed * 1664525u + 1013904223u;
        return static_cast<double>(Seed >> 8) / (1u << 24) - 0.5;
    }
};

// Every stage within its tolerance; the 16-bit block within one LSB.
void ExpectWithinTolerance(const TStageErrors& errors) {
    EXPECT_EQ(StagesBeyond(errors, kStageTolerance,
                           {{"mixer and IF", kIfTolerance},
                            {"AGC output", kIfTolerance},
                            {"AGC level", kIfTolerance},
                            {"S-meter", kIfTolerance},
                            {"16-bit block", INFINITY}}),
              "");
    EXPECT_LE(StageError(errors, "16-bit block").Absolute, kSampleLsb);
}

double Peak(const std::vector<double>& v) {
    double p = 0.0;
    for (double x : v) {
        p = std::max(p, std::fabs(x));
    }
    return p;
}

using TGenerator = std::function<TIqSample(long)>;

// Inputs relative to the tuning fc (FreqIQ), each with some noise of its own.
TGenerator TwoTones(double fc, double sign) {
    auto noise = std::make_shared<TNoise>();
    return [=](long n) {
        return std::polar(2000.0, 2.0 * kPi * (fc + sign * 700.0) * n / kRate) +
               std::polar(700.0, 2.0 * kPi * (fc + sign * 1900.0) * n / kRate) +
               TIqSample(300.0 * noise->Next(), 300.0 * noise->Next());
    };
}

TGenerator AmTone(double fc) {
    auto noise = std::make_shared<TNoise>();
    return [=](long n) {
        const double env = 6000.0 * (1.0 + 0.6 * std::sin(2.0 * kPi * 900.0 * n / kRate));
        return std::polar(env, 2.0 * kPi * fc * n / kRate) +
               TIqSample(200.0 * noise->Next(), 200.0 * noise->Next());
    };
}

TGenerator FmTone(double fc) {
    auto noise = std::make_shared<TNoise>();
    return [=](long n) {
        const double t = static_cast<double>(n) / kRate;
        const double phase = 2.0 * kPi * fc * t + 2.5 * std::sin(2.0 * kPi * 1000.0 * t);
        return std::polar(8000.0, phase) + TIqSample(400.0 * noise->Next(), 400.0 * noise->Next());
    };
}

TGenerator Carrier(double fc, double offset, double amplitude = 5000.0) {
    auto noise = std::make_shared<TNoise>();
    return [=](long n) {
        return std::polar(amplitude, 2.0 * kPi * (fc + offset) * n / kRate) +
               TIqSample(100.0 * noise->Next(), 100.0 * noise->Next());
    };
}

// A weak carrier for one block, then nothing: the AGC level falls back to its floor.
TGenerator CarrierThenSilence(double fc) {
    return [=](long n) {
        return n < kFramesPerBlock ? std::polar(30.0, 2.0 * kPi * (fc + 900.0) * n / kRate)
                                   : TIqSample();
    };
}

// Noise alone for six blocks, then a strong carrier 300 Hz up over it for six, and so on.
constexpr int kSquelchPhaseBlocks = 6;

TGenerator NoiseThenCarrier(double fc) {
    auto noise = std::make_shared<TNoise>();
    return [=](long n) {
        const TIqSample z(3000.0 * noise->Next(), 3000.0 * noise->Next());
        const bool carrier =
            (n / kFramesPerBlock) % (2 * kSquelchPhaseBlocks) >= kSquelchPhaseBlocks;
        return carrier ? z + std::polar(20000.0, 2.0 * kPi * (fc + 300.0) * n / kRate) : z;
    };
}

struct ReceiveCase {
    const char* Name;
    void (*Setup)(MainWindowState&);
    TGenerator (*Input)(const MainWindowState&);
    bool PinAgc;
};

void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.Name;
}

class ReceiveReferenceTest : public ::testing::TestWithParam<ReceiveCase> {};

// Every stage of the receiver follows the reference over twelve blocks, and audio reaches the
// speaker.
TEST_P(ReceiveReferenceTest, EveryStageFollowsTheReference) {
    const ReceiveCase p = GetParam();
    TDspRig rig;
    rig.Form.GainPos = -60;
    p.Setup(rig.Form);
    rig.Apply();
    TReceiveComparison cmp(rig, p.PinAgc);
    const TGenerator gen = p.Input(rig.Form);
    double peak = 0.0;
    for (int b = 0; b < 12; ++b) {
        cmp.Run(1, gen);
        peak = std::max(peak, Peak(cmp.Reference().Taps().Left));
    }
    ExpectWithinTolerance(cmp.Errors());
    EXPECT_GT(peak, 100.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveReferenceTest,
    ::testing::Values(
        ReceiveCase{"UsbSharpNrAn3D",
                    [](MainWindowState& f) {
                        f.Mode = MODE_USB;
                        f.ShapeIF = 2;
                        f.NR = f.AN = f.N3D = true;
                    },
                    [](const MainWindowState& f) { return TwoTones(f.FreqIQ, 1.0); }, false},
        ReceiveCase{"UsbSharpNrAn3DPinnedAgc",
                    [](MainWindowState& f) {
                        f.Mode = MODE_USB;
                        f.ShapeIF = 2;
                        f.NR = f.AN = f.N3D = true;
                    },
                    [](const MainWindowState& f) { return TwoTones(f.FreqIQ, 1.0); }, true},
        ReceiveCase{"LsbSoftUserBandsFastAgcInGain",
                    [](MainWindowState& f) {
                        f.Mode = MODE_LSB;
                        f.IF_BW = 4;
                        f.USerIFBW = 24;
                        f.ShapeIF = 0;
                        f.AF_FIL = 2;
                        f.UserAFL = 5;
                        f.UserAFH = 25;
                        f.AGC = 0;
                        f.InGain = -6;
                    },
                    [](const MainWindowState& f) { return TwoTones(f.FreqIQ, -1.0); }, false},
        ReceiveCase{"AmWide",
                    [](MainWindowState& f) {
                        f.Mode = MODE_AM;
                        f.IF_BW = 2;
                    },
                    [](const MainWindowState& f) { return AmTone(f.FreqIQ); }, false},
        ReceiveCase{"AmWideAnAf6kPinnedAgc",
                    [](MainWindowState& f) {
                        f.Mode = MODE_AM;
                        f.IF_BW = 2;
                        f.AN = true;
                        f.AF_FIL = 1;
                    },
                    [](const MainWindowState& f) { return AmTone(f.FreqIQ); }, true},
        ReceiveCase{"Fm12k3D",
                    [](MainWindowState& f) {
                        f.Mode = MODE_FM;
                        f.IF_BW = 3;
                        f.N3D = true;
                    },
                    [](const MainWindowState& f) { return FmTone(f.FreqIQ); }, false},
        ReceiveCase{"FmSharpNrPinnedAgc",
                    [](MainWindowState& f) {
                        f.Mode = MODE_FM;
                        f.IF_BW = 2;
                        f.ShapeIF = 2;
                        f.NR = true;
                    },
                    [](const MainWindowState& f) { return FmTone(f.FreqIQ); }, true},
        ReceiveCase{"CwNarrowSlowAgc",
                    [](MainWindowState& f) {
                        f.Mode = MODE_CW;
                        f.IF_BW = 0;
                        f.AGC = 2;
                        f.PitchCW = 7;
                    },
                    [](const MainWindowState& f) { return Carrier(f.FreqIQ, 40.0); }, false},
        ReceiveCase{"CwNarrowSharpPinnedAgc",
                    [](MainWindowState& f) {
                        f.Mode = MODE_CW;
                        f.IF_BW = 0;
                        f.ShapeIF = 2;
                    },
                    [](const MainWindowState& f) { return Carrier(f.FreqIQ, 40.0); }, true},
        ReceiveCase{"UsbFastAgcFallsToItsFloor",
                    [](MainWindowState& f) {
                        f.Mode = MODE_USB;
                        f.AGC = 0;
                        f.GainPos = 0;
                    },
                    [](const MainWindowState& f) { return CarrierThenSilence(f.FreqIQ); }, false},
        ReceiveCase{"AmLoudCarrierNrAn",
                    [](MainWindowState& f) {
                        f.Mode = MODE_AM;
                        f.InGain = 40;
                        f.NR = f.AN = true;
                    },
                    [](const MainWindowState& f) { return Carrier(f.FreqIQ, 0.0, 32000.0); },
                    false},
        ReceiveCase{"CwFullVolumeLimits",
                    [](MainWindowState& f) {
                        f.Mode = MODE_CW;
                        f.IF_BW = 1;
                        f.GainPos = 150;
                        f.InGain = 20;
                    },
                    [](const MainWindowState& f) { return Carrier(f.FreqIQ, 0.0); }, false}),
    [](const auto& info) { return info.param.Name; });

struct SquelchCase {
    const char* Name;
    int Mode;
    int IfBw;
    bool PinAgc;
    int InGain = 0; // dB; the AGC-level squelch needs levels below 3
};

void PrintTo(const SquelchCase& c, std::ostream* os) {
    *os << c.Name;
}

class SquelchReferenceTest : public ::testing::TestWithParam<SquelchCase> {};

// With the squelch set between the levels of noise alone and of a strong carrier, it opens and
// closes sample for sample where the reference does, and the gated audio and the stages behind it
// follow.
TEST_P(SquelchReferenceTest, DecisionsFollowTheReference) {
    const SquelchCase p = GetParam();
    TDspRig rig;
    rig.Form.Mode = p.Mode;
    rig.Form.IF_BW = p.IfBw;
    rig.Form.InGain = p.InGain;
    rig.Form.GainPos = -60;
    rig.Form.SqlPos = -150;
    rig.Apply();
    TReceiveComparison cmp(rig, p.PinAgc);
    const TGenerator gen = NoiseThenCarrier(rig.Form.FreqIQ);
    // The squelch measure, open, at the end of a phase of noise and of a phase of carrier, once
    // the start (the AGC from its start level) has passed.
    double noise = 0.0;
    double carrier = 0.0;
    for (int b = 0; b < 4 * kSquelchPhaseBlocks; ++b) {
        cmp.Run(1, gen);
        const std::vector<double>& level = cmp.Reference().Taps().SqlLevel;
        const double mean = std::accumulate(level.begin(), level.end(), 0.0) / level.size();
        if (b == 3 * kSquelchPhaseBlocks - 1) {
            noise = mean;
        } else if (b == 4 * kSquelchPhaseBlocks - 1) {
            carrier = mean;
        }
    }
    const bool noiseSquelch = p.Mode == MODE_AM || p.Mode == MODE_FM;
    const double middle = (noise + carrier) / 2.0;
    rig.Form.SqlPos = std::clamp(
        static_cast<int>(std::lround(noiseSquelch ? 150.0 - middle : middle - 150.0)), -149, 150);
    int opened = 0;
    int closed = 0;
    for (int b = 0; b < 4 * kSquelchPhaseBlocks; ++b) {
        cmp.Run(1, gen);
        for (double g : cmp.Reference().Taps().SqlGate) {
            (g == 1.0 ? opened : closed) += 1;
        }
    }
    ExpectWithinTolerance(cmp.Errors());
    EXPECT_GT(opened, 0) << "noise " << noise << " carrier " << carrier;
    EXPECT_GT(closed, 0) << "noise " << noise << " carrier " << carrier;
}

INSTANTIATE_TEST_SUITE_P(Modes, SquelchReferenceTest,
                         ::testing::Values(SquelchCase{"AmWide", MODE_AM, 2, false},
                                           SquelchCase{"AmNarrow", MODE_AM, 1, false},
                                           SquelchCase{"FmWide", MODE_FM, 2, false},
                                           SquelchCase{"FmNarrow", MODE_FM, 3, true},
                                           SquelchCase{"UsbAgcLevel", MODE_USB, 0, false, -40},
                                           SquelchCase{"CwAgcLevel", MODE_CW, 0, false, -30},
                                           SquelchCase{"LsbAgcLevel", MODE_LSB, 4, false, -30}),
                         [](const auto& info) { return info.param.Name; });

// Entry beeps over a closed and over an open squelch, across block boundaries, at two levels and
// frequencies: the beep, the speaker force and the record tap without it follow the reference.
TEST(ChainReference, EntryBeepFollowsTheReference) {
    TDspRig rig;
    rig.Form.Mode = MODE_USB;
    rig.Form.GainPos = -40;
    rig.Form.SqlPos = 150;
    rig.Form.BeepVol = 7;
    rig.Apply();
    TReceiveComparison cmp(rig, false);
    const TGenerator gen = TwoTones(rig.Form.FreqIQ, 1.0);
    cmp.Run(2, gen);
    cmp.Beep(1800, 1000.0);
    cmp.Run(3, gen);
    rig.Form.SqlPos = -150;
    rig.Form.BeepVol = 20;
    cmp.Run(1, gen);
    cmp.Beep(700, 1234.5);
    cmp.Run(2, gen);
    ExpectWithinTolerance(cmp.Errors());
    EXPECT_EQ(StageError(cmp.Errors(), "speaker force").Relative, 0.0);
}

// Mode changes in the middle of a run: the IF and AF filters are redesigned and cleared, the
// predictors restart, the fixed filters and the oscillators carry on, in step with the reference.
TEST(ChainReference, ModeChangesFollowTheReference) {
    TDspRig rig;
    rig.Form.Mode = MODE_USB;
    rig.Form.NR = true;
    rig.Form.GainPos = -60;
    rig.Apply();
    TReceiveComparison cmp(rig, false);
    const double fc = rig.Form.FreqIQ;
    cmp.Run(3, TwoTones(fc, 1.0));
    for (const int mode : {MODE_LSB, MODE_AM, MODE_FM, MODE_CW, MODE_USB}) {
        rig.Form.Mode = mode;
        rig.Form.AN = mode == MODE_AM;
        cmp.Apply();
        cmp.Run(2, mode == MODE_FM ? FmTone(fc) : TwoTones(fc, mode == MODE_LSB ? -1.0 : 1.0));
    }
    // Retuning the I/Q offset moves the mixer from the next block on.
    rig.Form.FreqIQ += 1500;
    cmp.Run(2, TwoTones(fc, 1.0));
    ExpectWithinTolerance(cmp.Errors());
}

// A receiver that ran, reset and set up again works as a fresh one.
TEST(ChainReference, ResetGivesAFreshReceiver) {
    TDspRig rig;
    rig.Form.Mode = MODE_FM;
    rig.Form.NR = rig.Form.AN = rig.Form.N3D = true;
    rig.Form.SqlPos = 0;
    rig.Apply();
    rig.RunRx(5, FmTone(rig.Form.FreqIQ));
    rig.Shared->BeepCount = 500;
    rig.RunRx(1, FmTone(rig.Form.FreqIQ));
    rig.Rx->Reset();
    rig.Tx->Reset();
    rig.Shared->Reset();
    rig.Host.Silence = rig.Shared->SilenceBlock.data();
    DesignTxFixedFilters(*rig.Tx);
    rig.Form.Mode = MODE_USB;
    rig.Form.SqlPos = -150;
    rig.Form.GainPos = -60;
    rig.Apply();
    TReceiveComparison cmp(rig, false);
    cmp.Run(6, TwoTones(rig.Form.FreqIQ, 1.0));
    ExpectWithinTolerance(cmp.Errors());
}

struct TransmitCase {
    const char* Name;
    void (*Setup)(MainWindowState&);
    double Mic;       // amplitude of a 600 Hz microphone tone, with a little noise
    double MinOutput; // the output reaches at least this
};

void PrintTo(const TransmitCase& c, std::ostream* os) {
    *os << c.Name;
}

class TransmitReferenceTest : public ::testing::TestWithParam<TransmitCase> {};

// Every stage of the transmitter follows the reference over eight blocks.
TEST_P(TransmitReferenceTest, EveryStageFollowsTheReference) {
    const TransmitCase p = GetParam();
    TDspRig rig;
    rig.Form.ModGainPos = 30;
    p.Setup(rig.Form);
    rig.Apply();
    TTransmitComparison cmp(rig);
    auto noise = std::make_shared<TNoise>();
    const double amplitude = p.Mic;
    const auto mic = [=](long n) {
        return amplitude * std::sin(2.0 * kPi * 600.0 * n / kRate) + 500.0 * noise->Next();
    };
    double peak = 0.0;
    for (int b = 0; b < 8; ++b) {
        cmp.Run(1, mic);
        peak = std::max(peak, Peak(cmp.Reference().Taps().Levels[0]));
    }
    ExpectWithinTolerance(cmp.Errors());
    EXPECT_GT(peak, p.MinOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TransmitReferenceTest,
    ::testing::Values(
        TransmitCase{"Am", [](MainWindowState& f) { f.Mode = MODE_AM; }, 4000.0, 5000.0},
        TransmitCase{"AmEnvelopeClips", [](MainWindowState& f) { f.Mode = MODE_AM; }, 30000.0,
                     9000.0},
        TransmitCase{"Fm", [](MainWindowState& f) { f.Mode = MODE_FM; }, 4000.0, 10000.0},
        TransmitCase{"FmDeviationLimited",
                     [](MainWindowState& f) {
                         f.Mode = MODE_FM;
                         f.ModGainPos = 40;
                     },
                     30000.0, 10000.0},
        TransmitCase{"CwKeyed",
                     [](MainWindowState& f) {
                         f.Mode = MODE_CW;
                         f.KeyLevel = 0.5;
                     },
                     4000.0, 10000.0},
        TransmitCase{"Lsb", [](MainWindowState& f) { f.Mode = MODE_LSB; }, 4000.0, 10000.0},
        TransmitCase{"UsbOutputClips",
                     [](MainWindowState& f) {
                         f.Mode = MODE_USB;
                         f.OutGainPos = 30;
                     },
                     4000.0, 32000.0},
        TransmitCase{"UsbTestTone",
                     [](MainWindowState& f) {
                         f.Mode = MODE_USB;
                         f.TxOsc = true;
                         f.OscFreq = 13;
                         f.ModGainPos = 40;
                     },
                     4000.0, 1000.0},
        TransmitCase{"LsbTestToneLowGain",
                     [](MainWindowState& f) {
                         f.Mode = MODE_LSB;
                         f.TxOsc = true;
                         f.ModGainPos = 35;
                         f.OutGainPos = -10;
                     },
                     0.0, 100.0}),
    [](const auto& info) { return info.param.Name; });

// CW keyed and released: the shaped carrier rises and decays in step with the reference, and the
// carrier offset with a dial remainder is taken from the next block on.
TEST(ChainReference, CwKeyingAndCarrierOffsetFollowTheReference) {
    TDspRig rig;
    rig.Form.Mode = MODE_CW;
    rig.Apply();
    TTransmitComparison cmp(rig);
    const auto mic = [](long n) { return 3000.0 * std::sin(2.0 * kPi * 400.0 * n / kRate); };
    cmp.Run(2, mic);
    rig.Form.KeyLevel = 0.5;
    cmp.Run(4, mic);
    rig.Shared->TxCarrierOffset = 12007.0;
    cmp.Run(2, mic);
    rig.Form.KeyLevel = 0.0;
    cmp.Run(4, mic);
    ExpectWithinTolerance(cmp.Errors());
    EXPECT_LT(Peak(cmp.Reference().Taps().Levels[0]), 100.0);
}

} // namespace
