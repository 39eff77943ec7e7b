#include "analyser/core/monitor_chain.h"

#include "analyser_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

using anatest::CascadeGain;
using anatest::kPi;
using anatest::RecordingOutput;
using anatest::ToneAmplitude;

enum class Signal { Quiet, Noisy };

class MonitorChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared->Settings.InpSigType = kInputFmDetect;
        DesignInputFilters(*in);
        DesignIqChannelFilter(*in, false);
        DesignMonitorFilters(*m);
        SetMonitorVolume(*m, 0);
        SetMonitorSquelch(*m, 20);
        SetMonitorInversion(*m, 15, false);
    }

    // A 1 kHz tone (little energy above 20 kHz) or the same with strong noise above 20 kHz.
    void Fill(Signal s, double amplitude = 3000.0) {
        for (int i = 0; i < kAnaFrames; ++i, ++n_) {
            double x = amplitude * std::sin(2 * kPi * 1000.0 * n_ / kAnaRate);
            if (s == Signal::Noisy) {
                x += 8000.0 * std::sin(2 * kPi * 22000.0 * n_ / kAnaRate + 0.3 * (n_ % 7));
            }
            shared->MonitorBlock[i] = x;
        }
    }
    // Runs one buffer; returns how many monitor buffers it wrote.
    int Run(Signal s) {
        Fill(s);
        const std::size_t before = out.buffers.size();
        SquelchAndMonitor(*m, *in, *shared, out);
        return static_cast<int>(out.buffers.size() - before);
    }
    // Amplitude of a 22 kHz tone whose noise level (20 ln of the smoothed rectified high-pass
    // output) is the given level.
    double AmplitudeForNoiseLevel(double level) const {
        TBiquadFilter<1> hp = m->NoiseHighPass;
        TBiquadFilter<1> lp = m->NoiseSmoothLowPass;
        double n = 0.0;
        for (int i = 0; i < 48000; ++i) {
            n = lp.Run(std::abs(hp.Run(1000.0 * std::sin(2 * kPi * 22000.0 * i / kAnaRate))));
        }
        return 1000.0 * std::exp(level / 20.0) / n;
    }
    // One buffer of that 22 kHz tone; returns how many monitor buffers it wrote.
    int RunNoise(double amplitude) {
        for (int i = 0; i < kAnaFrames; ++i, ++n_) {
            shared->MonitorBlock[i] = amplitude * std::sin(2 * kPi * 22000.0 * n_ / kAnaRate);
        }
        const std::size_t before = out.buffers.size();
        SquelchAndMonitor(*m, *in, *shared, out);
        return static_cast<int>(out.buffers.size() - before);
    }
    static bool AllZero(const std::vector<std::int16_t>& b, std::size_t from = 0) {
        return std::all_of(b.begin() + static_cast<long>(from), b.end(),
                           [](std::int16_t v) { return v == 0; });
    }

    std::unique_ptr<TAnalyserShared> shared = std::make_unique<TAnalyserShared>();
    std::unique_ptr<TInputPath> in = std::make_unique<TInputPath>();
    std::unique_ptr<TMonitorChain> m = std::make_unique<TMonitorChain>();
    RecordingOutput out;
    long n_ = 0;
};

TEST_F(MonitorChainTest, GateTable) {
    enum Button { None, Ctcss, Dcs, Train, Msk };
    struct Case {
        bool monitor;
        Button button;
        bool toneMatch;
        Signal signal;
        bool audible;     // buffers are written
        bool squelchOpen; // the open label
    };
    const Case cases[] = {
        {false, None, false, Signal::Quiet, true, true},
        {false, None, false, Signal::Noisy, false, false},
        {true, None, false, Signal::Noisy, true, true},
        {true, Ctcss, false, Signal::Noisy, true, true},
        {false, Ctcss, false, Signal::Quiet, false, true}, // tone squelch shut, noise open
        {false, Ctcss, true, Signal::Quiet, true, true},
        {false, Ctcss, true, Signal::Noisy, false, false},
        {false, Dcs, false, Signal::Quiet, false, true},
        {false, Train, false, Signal::Quiet, false, true},
        {false, Msk, false, Signal::Quiet, false, true},
        {false, Msk, true, Signal::Quiet, true, true},
    };
    for (const Case& c : cases) {
        m = std::make_unique<TMonitorChain>();
        SetUp();
        TAnalyserControls& ctl = shared->Controls;
        ctl = TAnalyserControls{};
        ctl.MonitorDown = c.monitor;
        ctl.CtcssDown = c.button == Ctcss;
        ctl.DcsDown = c.button == Dcs;
        ctl.TrainDown = c.button == Train;
        ctl.MskDown = c.button == Msk;
        shared->ToneMatch = c.toneMatch;
        for (int b = 0; b < 5; ++b) {
            Run(c.signal);
        }
        const int written = Run(c.signal);
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(written, c.audible ? 1 : 0) << "row " << row;
        EXPECT_EQ(m->MonitorAudible, c.audible) << "row " << row;
        EXPECT_EQ(m->SquelchOpen, c.squelchOpen) << "row " << row;
    }
}

TEST_F(MonitorChainTest, SilenceGoesFirstAndOneBufferFollowsTheClose) {
    shared->Controls.CtcssDown = true;
    const bool match[] = {false, true, true, false, false};
    const int expected[] = {0, 2, 1, 1, 0};
    for (int b = 0; b < 5; ++b) {
        shared->ToneMatch = match[b];
        const std::size_t before = out.buffers.size();
        EXPECT_EQ(Run(Signal::Quiet), expected[b]) << b;
        if (expected[b] == 2) {
            EXPECT_TRUE(AllZero(out.buffers[before])); // the silence block
            EXPECT_FALSE(AllZero(out.buffers[before + 1]));
        }
        if (b == 3) {
            // The buffer in which the gate closed: at -120 dB once the filters have rung out.
            EXPECT_TRUE(AllZero(out.buffers.back(), kAnaBufferSamples / 2));
        }
    }
}

TEST_F(MonitorChainTest, MonitorButtonWritesEveryBufferAndOneMoreWhenReleased) {
    shared->Controls.MonitorDown = true;
    EXPECT_EQ(Run(Signal::Noisy), 2);
    EXPECT_EQ(Run(Signal::Noisy), 1);
    EXPECT_EQ(Run(Signal::Noisy), 1);
    shared->Controls.MonitorDown = false;
    EXPECT_EQ(Run(Signal::Noisy), 1);
    EXPECT_EQ(Run(Signal::Noisy), 0);
    EXPECT_EQ(Run(Signal::Noisy), 0);
}

TEST_F(MonitorChainTest, HysteresisFollowsThePreviousSampleGateForcingIncluded) {
    // Noise whose level sits 1.5 above the threshold: a closed gate stays closed, but a gate
    // that the "Monitor" button held open lowers the level by 3 and stays open after release.
    const double amplitude = AmplitudeForNoiseLevel(m->SquelchThreshold + 1.5);
    for (int b = 0; b < 5; ++b) {
        RunNoise(2 * amplitude); // clearly closed
    }
    RunNoise(amplitude);
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(RunNoise(amplitude), 0) << b;
    }
    shared->Controls.MonitorDown = true;
    EXPECT_EQ(RunNoise(amplitude), 2);
    shared->Controls.MonitorDown = false;
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(RunNoise(amplitude), 1) << b;
    }
}

TEST_F(MonitorChainTest, HysteresisBandOfEachInputKind) {
    // The noise level as the decision sees it (after the I/Q scale), placed against the
    // threshold 100: an open gate lowers it by the hysteresis (3 for the FM kinds and the 16 kHz
    // I/Q channel, 6 for the 8.5 kHz one), a closed gate does not.
    struct Kind {
        int input;
        bool narrow;
        double scale;
        double hysteresis;
    };
    struct Case {
        bool startOpen;
        double above; // level above the threshold, in units of the hysteresis ...
        double plus;  // ... plus this
        bool open;    // the gate after three buffers
    };
    const Kind kinds[] = {{kInputFmDetect, false, 1.0, 3.0},
                          {kInputIq, false, 0.75, 3.0},
                          {kInputIq, true, 0.9, 6.0}};
    const Case cases[] = {
        {true, 1.0, -0.3, true},   // inside the band: an open gate stays open
        {true, 1.0, 0.3, false},   // above it: closes
        {false, 1.0, -0.3, false}, // inside the band: a closed gate stays closed
        {false, 0.0, 0.3, false},  {false, 0.0, -0.3, true}, // below the threshold: opens
    };
    for (const Kind& k : kinds) {
        for (const Case& c : cases) {
            m = std::make_unique<TMonitorChain>();
            SetUp();
            DesignIqChannelFilter(*in, k.narrow);
            shared->Settings.InpSigType = k.input;
            const double level = m->SquelchThreshold + c.above * k.hysteresis + c.plus;
            const double amplitude = AmplitudeForNoiseLevel(level / k.scale);
            // The gate forced open ("Monitor") or shut (tone squelch, no match) while the noise
            // smoothing settles, then left to the noise squelch.
            shared->Controls.MonitorDown = c.startOpen;
            shared->Controls.CtcssDown = !c.startOpen;
            shared->ToneMatch = false;
            for (int b = 0; b < 5; ++b) {
                RunNoise(amplitude);
            }
            shared->Controls.MonitorDown = false;
            shared->Controls.CtcssDown = false;
            for (int b = 0; b < 3; ++b) {
                RunNoise(amplitude);
            }
            EXPECT_EQ(m->MonitorAudible, c.open)
                << "input " << k.input << " narrow " << k.narrow << " start open " << c.startOpen
                << " level " << level;
        }
    }
}

TEST_F(MonitorChainTest, DigitalSilenceAtTheLowestSquelchSetting) {
    // Silence has the noise level 0: at the threshold 0 it shuts a closed gate, and an open gate
    // (level 0 - 3) stays open; any threshold above 0 lets silence through.
    struct Case {
        int squelchPos;
        bool startOpen;
        bool open;
    };
    for (const Case& c : {Case{0, false, false}, Case{0, true, true}, Case{1, false, true}}) {
        m = std::make_unique<TMonitorChain>();
        SetUp();
        SetMonitorSquelch(*m, c.squelchPos);
        shared->Controls.MonitorDown = c.startOpen;
        shared->Controls.CtcssDown = !c.startOpen;
        RunNoise(0.0);
        shared->Controls.MonitorDown = false;
        shared->Controls.CtcssDown = false;
        RunNoise(0.0);
        RunNoise(0.0);
        EXPECT_EQ(m->MonitorAudible, c.open) << c.squelchPos << " " << c.startOpen;
        EXPECT_EQ(m->SquelchOpen, c.open) << c.squelchPos << " " << c.startOpen;
    }
}

TEST_F(MonitorChainTest, ToneLevelsAtTheOutput) {
    // 100 Hz at 5000 with 1 kHz and 3 kHz at 2000, the gate held open, the volume at 1. The
    // levels follow from the chain: x 3, the 350 Hz high-pass (8th order), for FM voice x 3 and
    // the 1.8 kHz high-pass (2nd order), with the inversion the carrier at 3250 Hz (each tone
    // moves to 3250 - f, where the high-pass acts once more) and the 2.75 kHz Chebyshev edge,
    // else the 4 kHz one, and the 1 kHz output low-pass (2nd order).
    struct Case {
        int input;
        bool inversion;
        double level[3]; // of the tones from 100 Hz, 1 kHz and 3 kHz
    };
    const Case cases[] = {
        {kInputFmDetect, false, {0.595193, 4159.42, 586.862}},
        {kInputFmDetect, true, {0.00339344, 1142.13, 377.883}},
        {kInputFmVoice, false, {0.00546026, 3658.49, 1659.63}},
        {kInputFmVoice, true, {3.11312e-05, 1004.58, 1068.65}},
    };
    const double tones[3] = {100.0, 1000.0, 3000.0};
    const double amplitudes[3] = {5000.0, 2000.0, 2000.0};
    for (const Case& c : cases) {
        m = std::make_unique<TMonitorChain>();
        in = std::make_unique<TInputPath>();
        SetUp();
        shared->Settings.InpSigType = c.input;
        shared->Controls.MonitorDown = true;
        shared->Controls.InversionDown = c.inversion;
        SetMonitorInversion(*m, 15, c.inversion);
        for (int b = 0; b < 6; ++b) {
            for (int i = 0; i < kAnaFrames; ++i) {
                const double t = (b * kAnaFrames + i) / double(kAnaRate);
                double x = 0.0;
                for (int j = 0; j < 3; ++j) {
                    x += amplitudes[j] * std::sin(2 * kPi * tones[j] * t);
                }
                shared->MonitorBlock[i] = x;
            }
            SquelchAndMonitor(*m, *in, *shared, out);
        }
        for (int j = 0; j < 3; ++j) {
            const double hz = c.inversion ? 3250.0 - tones[j] : tones[j];
            EXPECT_NEAR(ToneAmplitude(shared->MonitorBlock, hz, kAnaRate), c.level[j],
                        0.005 * c.level[j])
                << "input " << c.input << " inversion " << c.inversion << " tone " << tones[j];
        }
    }
}

TEST_F(MonitorChainTest, IqInputScalesTheNoiseLevelAndTheAudio) {
    // Level 120 against the threshold 100: shut for the FM kinds, 90 (x 0.75) and open for the
    // 16 kHz I/Q channel, 108 (x 0.9) and shut for the 8.5 kHz one.
    struct Case {
        int input;
        bool narrow;
        bool open;
    };
    const Case cases[] = {
        {kInputFmDetect, false, false}, {kInputIq, false, true}, {kInputIq, true, false}};
    for (const Case& c : cases) {
        m = std::make_unique<TMonitorChain>();
        SetUp();
        DesignIqChannelFilter(*in, c.narrow);
        shared->Settings.InpSigType = c.input;
        const double amplitude = AmplitudeForNoiseLevel(120.0);
        for (int b = 0; b < 5; ++b) {
            RunNoise(2 * amplitude);
        }
        for (int b = 0; b < 3; ++b) {
            RunNoise(amplitude);
        }
        EXPECT_EQ(m->MonitorAudible, c.open) << c.input << c.narrow;
    }
    // The narrow channel's audio gain of 2: the same tone through the held-open monitor.
    double level[2] = {};
    for (bool narrow : {false, true}) {
        m = std::make_unique<TMonitorChain>();
        SetUp();
        DesignIqChannelFilter(*in, narrow);
        shared->Settings.InpSigType = kInputIq;
        shared->Controls.MonitorDown = true;
        for (int b = 0; b < 4; ++b) {
            Run(Signal::Quiet);
        }
        level[narrow] = ToneAmplitude(shared->MonitorBlock, 1000.0, kAnaRate);
    }
    EXPECT_NEAR(level[1] / level[0], 2.0, 1e-6);
}

TEST_F(MonitorChainTest, VoiceInversionMovesOneKilohertzToCarrierMinusOneKilohertz) {
    shared->Controls.MonitorDown = true;
    shared->Controls.InversionDown = true;
    SetMonitorInversion(*m, 15, true);
    ASSERT_DOUBLE_EQ(m->InversionFreq, 3250.0);
    for (int b = 0; b < 5; ++b) {
        Run(Signal::Quiet);
    }
    const std::span<const double> y(shared->MonitorBlock);
    const double mirrored = ToneAmplitude(y, 2250.0, kAnaRate);
    EXPECT_GT(mirrored, 100.0);
    EXPECT_GT(mirrored, 20 * ToneAmplitude(y, 1000.0, kAnaRate));
    EXPECT_GT(mirrored, 20 * ToneAmplitude(y, 4250.0, kAnaRate));
}

TEST_F(MonitorChainTest, TrackBarSetters) {
    struct Vol {
        int pos;
        double factor;
    };
    for (const Vol& v : {Vol{-40, 10.0}, Vol{0, 1.0}, Vol{40, 0.1}}) {
        SetMonitorVolume(*m, v.pos);
        EXPECT_NEAR(m->VolumeFactor, v.factor, 1e-12) << v.pos;
    }
    for (int pos : {0, 20, 40}) {
        SetMonitorSquelch(*m, pos);
        EXPECT_DOUBLE_EQ(m->SquelchThreshold, pos * 5.0);
    }
    struct Inv {
        int pos;
        bool on;
        double carrier;
        double edgeHz;
    };
    for (const Inv& v : {Inv{15, true, 3250, 2750}, Inv{15, false, 3250, 4000},
                         Inv{0, true, 4000, 3500}, Inv{30, true, 2500, 2000}}) {
        SetMonitorInversion(*m, v.pos, v.on);
        EXPECT_DOUBLE_EQ(m->InversionFreq, v.carrier);
        // Chebyshev with 1 dB ripple: the band edge is 1 dB down.
        EXPECT_NEAR(CascadeGain(m->InversionLowPass.Sections, v.edgeHz, kAnaRate), 0.891251, 1e-4)
            << v.pos;
    }
}

TEST_F(MonitorChainTest, LoudSamplesAreLimitedAndTruncatedTowardsZero) {
    shared->Controls.MonitorDown = true;
    SetMonitorVolume(*m, -40);
    for (int b = 0; b < 3; ++b) {
        Fill(Signal::Quiet, 30000.0);
        SquelchAndMonitor(*m, *in, *shared, out);
    }
    double peak = 0.0;
    for (int i = 0; i < kAnaFrames; ++i) {
        const double x = shared->MonitorBlock[i];
        peak = std::max(peak, std::abs(x));
        ASSERT_EQ(m->MonitorFrames[2 * i], static_cast<std::int16_t>(std::trunc(x)));
        ASSERT_EQ(m->MonitorFrames[2 * i + 1], m->MonitorFrames[2 * i]);
    }
    EXPECT_LE(peak, 32767.0);
    EXPECT_GT(peak, 20000.0);
}

} // namespace
