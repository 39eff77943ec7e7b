/*
 * Drives TAnalyserCore one capture buffer at a time with silence, tones or an IQ carrier, then
 * checks its shared state, the results it reports to a recording sink and the monitor buffers it
 * writes. The fixture starts one core and attaches a recorder. Most tests then preset holds, found
 * flags or control buttons, call AnalyzeBuffer, SelectTab or AnalysisLevels, and assert how the
 * counters run down and which results are blanked. Tests outside the fixture cover
 * MeasureInputLevel, the subnormal state of every recursive filter after a tone and then zeros,
 * and ApplyButtonInterlocks on a bare controls object.
 */
#include "analyser/core/analyser_core.h"

#include "analyser_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using anatest::AsBuffer;
using anatest::RecordingOutput;
using anatest::RecordingSink;
using anatest::ShownResult;

class AnalyzerCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is attached only after Start, so the recorder holds only what the test's own
        // calls report.
        core->Start();
        core->Shared.Sink = &sink;
    }
    // Each call feeds one full capture buffer of kAnaBufferSamples zero samples, the same vector
    // every time.
    void RunSilence(int buffers = 1) {
        for (int b = 0; b < buffers; ++b) {
            core->AnalyzeBuffer(AsBuffer(silence), out);
        }
    }
    std::unique_ptr<TAnalyserCore> core = std::make_unique<TAnalyserCore>();
    RecordingSink sink;
    RecordingOutput out;
    std::vector<std::int16_t> silence = std::vector<std::int16_t>(kAnaBufferSamples, 0);
};

TEST(InputLevel, PeakLevelAndOver) {
    struct Case {
        double peak;
        double level;
        bool over;
    };
    const Case cases[] = {
        {0.0, 0.0, false},
        {-20000.0, 0.0, false}, // negative samples never count
        {30000.0, 50.0, false},
        {30001.0, 50.0, true},
        {1000.0, 9.8 * std::log(1000.0) - 50, false},
        {32767.0, 50.0, true}, // 51.9 shown as the full bar
        {100.0, 0.0, false},   // 9.8 ln 100 - 50 < 0
    };
    for (const Case& c : cases) {
        // The rest of the block is -30000, a magnitude as large as the test peaks. A measure
        // taking absolute values would therefore see 30000 in every case, and the expected levels
        // show it must not.
        std::vector<double> block(kAnaFrames, -30000.0);
        block[1234] = c.peak;
        const TInputLevelReading r = MeasureInputLevel(block);
        EXPECT_DOUBLE_EQ(r.Level, c.level) << c.peak;
        EXPECT_EQ(r.Over, c.over) << c.peak;
    }
}

// A second core is used because the fixture's core has already been started with default settings.
// Start must be called after the settings are written, because it derives the positions and
// factors from them: volume -40 gives factor 10, squelch 40 gives threshold 200, inversion 0 gives
// 4000 Hz and gain 20 gives factor 10.
TEST_F(AnalyzerCoreTest, StartTakesTheTrackBarsFromTheSettings) {
    auto other = std::make_unique<TAnalyserCore>();
    other->Shared.Settings.OutLevPos = -40;
    other->Shared.Settings.SqlLevPos = 40;
    other->Shared.Settings.InvFreqPos = 0;
    other->Shared.Settings.InpGainPos = 20;
    other->Start();
    EXPECT_EQ(other->Shared.Controls.VolumePos, -40);
    EXPECT_NEAR(other->Monitor.VolumeFactor, 10.0, 1e-12);
    EXPECT_DOUBLE_EQ(other->Monitor.SquelchThreshold, 200.0);
    EXPECT_DOUBLE_EQ(other->Monitor.InversionFreq, 4000.0);
    EXPECT_NEAR(other->Input.InputGainFactor, 10.0, 1e-12);
    EXPECT_EQ(other->Shared.TrainSetFreq, 2280);
}

// A hold of 2 counts down over two buffers. The first shows nothing and keeps the DCS lock. The
// second shows one blank result and clears DcsFound. Later silent buffers add nothing, because the
// hold stays at zero.
TEST_F(AnalyzerCoreTest, ResultHoldBlanksTheDisplayOnceAndReleasesTheDcsLock) {
    core->Shared.ResultHold = 2;
    core->Shared.DcsFound = true;
    sink.shown.clear();
    RunSilence();
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_TRUE(core->Shared.DcsFound);
    RunSilence();
    EXPECT_EQ(sink.shown, (std::vector<ShownResult>{{"", kResultBlank}}));
    EXPECT_FALSE(core->Shared.DcsFound);
    RunSilence(3);
    EXPECT_EQ(sink.shown.size(), 1u);
}

// While MatchHold runs, ToneMatch keeps the value set for the pressed buttons. On the third buffer
// it is worked out again from silence, where nothing is found. Under reverse that means the match
// becomes true, and the hold ends at 0 in every case.
TEST_F(AnalyzerCoreTest, MatchHoldKeepsTheConditionForTwoBuffers) {
    struct Case {
        bool dcs, ctcss, rev;
        bool held;  // ToneMatch while the hold runs
        bool after; // ToneMatch once it has run out (nothing found in silence)
    };
    const Case cases[] = {
        {true, false, false, true, false},
        {false, true, true, false, true}, // reverse: "present" means shut
        {false, true, false, true, false},
    };
    for (const Case& c : cases) {
        TAnalyserControls& ctl = core->Shared.Controls;
        ctl.DcsDown = c.dcs;
        ctl.CtcssDown = c.ctcss;
        ctl.RevDown = c.rev;
        core->Shared.MatchHold = 2;
        RunSilence();
        EXPECT_EQ(core->Shared.ToneMatch, c.held);
        RunSilence();
        EXPECT_EQ(core->Shared.ToneMatch, c.held);
        RunSilence();
        EXPECT_EQ(core->Shared.ToneMatch, c.after);
        EXPECT_EQ(core->Shared.MatchHold, 0);
    }
}

// Every button and flag is set first, so each expectation shows what SelectTab changes and what it
// keeps. Train and DTMF decimate to 600 samples, CTCSS/DCS to 100. Only DTMF uses the 128-point
// FFT.
TEST_F(AnalyzerCoreTest, SelectTabSetsTheStreamAndReleasesOtherTabsButtons) {
    struct Case {
        int tab;
        int decimated;
        int fftSize;
        bool ctcssKept, trainKept;
    };
    const Case cases[] = {
        {kTabTrain, 600, 2048, false, true},
        {kTabDtmf, 600, 128, false, false},
        {kTabCtcssDcs, 100, 2048, true, false},
    };
    for (const Case& c : cases) {
        TAnalyserControls& ctl = core->Shared.Controls;
        ctl.CtcssDown = ctl.DcsDown = ctl.TrainDown = ctl.MskDown = true;
        ctl.RevDown = ctl.NegDown = true;
        // The window is filled with ones so that the zero expected at its last index, 2047, proves
        // SelectTab cleared it.
        core->Shared.ToneSampleBuf.fill(1.0);
        core->Shared.ResultHold = 4;
        core->Ctcss.CtcssHistory = {2, 2, 2, 2};
        core->Shared.CtcssFound = core->Shared.DcsFound = true;
        sink.shown.clear();
        core->SelectTab(c.tab);
        EXPECT_EQ(ctl.Tab, c.tab);
        EXPECT_EQ(core->Shared.DecimatedCount, c.decimated);
        EXPECT_EQ(core->Shared.Fft.Size, c.fftSize);
        EXPECT_EQ(ctl.CtcssDown, c.ctcssKept);
        EXPECT_EQ(ctl.DcsDown, c.ctcssKept);
        EXPECT_EQ(ctl.TrainDown, c.trainKept);
        EXPECT_EQ(ctl.MskDown, c.trainKept);
        EXPECT_TRUE(ctl.RevDown && ctl.NegDown);
        EXPECT_EQ(core->Shared.ToneSampleBuf[2047], 0.0);
        EXPECT_EQ(core->Shared.ResultHold, 0);
        EXPECT_EQ(sink.shown, (std::vector<ShownResult>{{"", kResultBlank}}));
        const bool tab0 = c.tab == kTabCtcssDcs;
        // Only the CTCSS/DCS tab resets the CTCSS history (first entry -1) and clears both found
        // flags. The other tabs leave them as they were.
        EXPECT_EQ(core->Ctcss.CtcssHistory[0], tab0 ? -1 : 2);
        EXPECT_EQ(core->Shared.CtcssFound, !tab0);
        EXPECT_EQ(core->Shared.DcsFound, !tab0);
    }
}

// The view holds Level / 4 - 10, limited to 0 .. 47, over half the FFT size: 1024 entries for 2048
// points. The core's own levels are not changed.
TEST_F(AnalyzerCoreTest, AnalysisViewScalesACopyOfTheLevels) {
    core->Shared.Fft.Level.fill(0.0);
    core->Shared.Fft.Level[3] = 100.0; // 100/4 - 10 = 15
    core->Shared.Fft.Level[4] = 500.0; // limited to 47
    core->Shared.Fft.Level[5] = -80.0; // limited to 0
    std::array<double, kToneFftMax / 2> view{};
    EXPECT_EQ(core->AnalysisLevels(view), 1024);
    EXPECT_EQ(view[3], 15.0);
    EXPECT_EQ(view[4], 47.0);
    EXPECT_EQ(view[5], 0.0);
    EXPECT_EQ(core->Shared.Fft.Level[3], 100.0); // held levels stay as measured
    // Level[3] is set again after SelectTab so that the DTMF scaling is seen on a known value: 100
    // gives 5 over 64 entries. The train tab returns 0 entries.
    core->SelectTab(kTabDtmf);
    core->Shared.Fft.Level[3] = 100.0;
    EXPECT_EQ(core->AnalysisLevels(view), 64);
    EXPECT_EQ(view[3], 5.0);
    core->SelectTab(kTabTrain);
    EXPECT_EQ(core->AnalysisLevels(view), 0);
}

// Four buffers of a 100 Hz tone lock the CTCSS analyser. From then on, the DCS decoder's FIR delay
// must stay unchanged, which is the witness that the decoder was skipped.
TEST_F(AnalyzerCoreTest, ALockedCtcssToneOrDcsCodeKeepsTheOtherAnalyserIdle) {
    core->Shared.Settings.InpSigType = kInputFmDetect;
    anatest::ToneSource tone(100.0, 3000.0);
    for (int b = 0; b < 4; ++b) {
        core->AnalyzeBuffer(AsBuffer(tone.Next()), out);
    }
    ASSERT_TRUE(core->Shared.CtcssFound);
    const auto dcsDelay = core->Dcs.DcsFirDelay;
    core->AnalyzeBuffer(AsBuffer(tone.Next()), out);
    EXPECT_EQ(core->Dcs.DcsFirDelay, dcsDelay); // the DCS decoder did not run

    core->Shared.CtcssFound = false;
    core->Shared.DcsFound = true;
    // The hold of 3 cannot run out within the next buffer. When it does run out, DcsFound is
    // released, as the ResultHold test shows, so the DCS lock stays in force for the check.
    core->Shared.ResultHold = 3;
    const auto window = core->Shared.ToneSampleBuf;
    core->AnalyzeBuffer(AsBuffer(tone.Next()), out);
    EXPECT_NE(core->Dcs.DcsFirDelay, dcsDelay);
    EXPECT_EQ(core->Shared.ToneSampleBuf, window); // the CTCSS analyser did not run
}

TEST_F(AnalyzerCoreTest, DtmfResetEmptiesTheKeyStringAndBlanksTheDisplay) {
    class KeySink : public RecordingSink {
    public:
        void DtmfTextSet(std::string_view text) override { texts.emplace_back(text); }
        std::vector<std::string> texts;
    } keys;
    core->Shared.Sink = &keys;
    core->SelectTab(kTabDtmf);
    // 770 Hz and 1336 Hz form the DTMF key "5". Each tone has amplitude 3000, so their sum stays
    // well inside int16. Two silent buffers come first, on the freshly selected tab.
    anatest::ToneSource low(770.0, 3000.0), high(1336.0, 3000.0);
    RunSilence(2);
    for (int b = 0; b < 2; ++b) {
        auto x = low.Next();
        const auto y = high.Next();
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<std::int16_t>(x[i] + y[i]);
        }
        core->AnalyzeBuffer(AsBuffer(x), out);
    }
    ASSERT_EQ(keys.texts, std::vector<std::string>{"5"});
    keys.shown.clear();
    // The reset must report an empty key text to the sink, empty the decoder's own string and
    // blank the display exactly once.
    core->ResetDtmfText();
    EXPECT_EQ(keys.texts.back(), "");
    EXPECT_EQ(DtmfTextOf(core->Dtmf), "");
    EXPECT_EQ(keys.shown, (std::vector<ShownResult>{{"", kResultBlank}}));
}

TEST_F(AnalyzerCoreTest, IqInputRunsTheDiscriminatorPath) {
    // A carrier on the channel centre through the whole core gives silence, not the raw input.
    core->Shared.Settings.InpSigType = kInputIq;
    core->Shared.Controls.MonitorDown = true;
    std::vector<std::int16_t> carrier(kAnaBufferSamples);
    for (int j = 0; j < kAnaFrames; ++j) {
        const int q = j % 4; // 12 kHz at 48 kHz: cos 1,0,-1,0 on the right, -sin on the left
        carrier[2 * j + 1] = static_cast<std::int16_t>(q == 0 ? 10000 : q == 2 ? -10000 : 0);
        carrier[2 * j] = static_cast<std::int16_t>(q == 1 ? -10000 : q == 3 ? 10000 : 0);
    }
    for (int b = 0; b < 3; ++b) {
        core->AnalyzeBuffer(AsBuffer(carrier), out);
    }
    // A steady carrier at the channel centre has no frequency change, so the discriminator output,
    // and with it the measured peak, stays below one step.
    EXPECT_LT(core->InputLevel.Peak, 1.0);
    EXPECT_EQ(out.buffers.size(), 4u); // silence first, then every buffer
}

// The delay values of a recursive filter fed exact zeros after a signal decay towards zero; they
// must reach it without lingering among the subnormal numbers, on which every buffer of digital
// silence would take a large share of a core. Each tab and input kind, with the monitor gate
// open and the voice inversion on, so every filter of the chain has had the tone.
TEST(AnalyserSubnormals, DelayValuesAreZeroOrNormalAfterAToneAndThenZeros) {
    constexpr int kToneBuffers = 10;
    constexpr int kZeroBuffers = 30; // the filters settle within 2 s; they would be subnormal then
    // fpclassify puts zero in its own class, so both exact zeros and normal values pass.
    auto zeroOrNormal = [](double v) { return std::fpclassify(v) != FP_SUBNORMAL; };
    auto stateClean = [&](const TBiquadState& st) {
        return std::all_of(st.section.begin(), st.section.end(), [&](const TBiquadDelay& d) {
            return zeroOrNormal(d.w) && zeroOrNormal(d.w1) && zeroOrNormal(d.w2);
        });
    };
    // Nine fresh cores are built, one per tab and input kind. InpSigType is written before Start
    // because Start reads the settings.
    for (int tab : {kTabCtcssDcs, kTabTrain, kTabDtmf}) {
        for (int input : {kInputFmVoice, kInputFmDetect, kInputIq}) {
            SCOPED_TRACE(testing::Message() << "tab " << tab << ", input " << input);
            auto core = std::make_unique<TAnalyserCore>();
            RecordingSink sink;
            core->Shared.Sink = &sink;
            core->Shared.Settings.InpSigType = input;
            core->Start();
            core->SelectTab(tab);
            core->Shared.Controls.MonitorDown = true;
            core->Shared.Controls.InversionDown = true;
            // SetInversion runs after InversionDown is set, so that the inversion mixer and its
            // filters are in the chain while the tone plays.
            core->SetInversion();
            RecordingOutput out;
            anatest::ToneSource tone(1000.0, 8000.0);
            for (int b = 0; b < kToneBuffers; ++b) {
                core->AnalyzeBuffer(AsBuffer(tone.Next()), out);
            }
            const std::vector<std::int16_t> zeros(kAnaBufferSamples, 0);
            for (int b = 0; b < kZeroBuffers; ++b) {
                core->AnalyzeBuffer(AsBuffer(zeros), out);
            }
            const TInputPath& in = core->Input;
            const TMonitorChain& m = core->Monitor;
            const std::pair<const char*, const TBiquadState*> states[] = {
                {"PostFilter", &in.PostFilter.State},
                {"VoiceHighPass", &in.VoiceHighPass.State},
                {"IqChannel left", &in.IqChannelState[0]},
                {"IqChannel right", &in.IqChannelState[1]},
                {"IqDcHighPass", &in.IqDcHighPass.State},
                {"NoiseHighPass", &m.NoiseHighPass.State},
                {"NoiseSmoothLowPass", &m.NoiseSmoothLowPass.State},
                {"MonitorHighPass after the gate", &m.MonitorHighPassGate},
                {"MonitorHighPass after the mixer", &m.MonitorHighPassInversion},
                {"InversionLowPass", &m.InversionLowPass.State},
                {"MonitorLowPass", &m.MonitorLowPass.State},
                {"MskLowPass", &core->Msk.MskLowPass.State},
                {"DtmfHighPass", &core->Dtmf.DtmfHighPass.State},
            };
            for (const auto& [name, st] : states) {
                EXPECT_TRUE(stateClean(*st)) << name;
            }
            // The clock filters and the previous discriminator angle are recursive state too, so
            // they are checked in the same way.
            for (double v : {core->Dcs.ClockY1, core->Dcs.ClockY2, core->Msk.ClockY1,
                             core->Msk.ClockY2, core->Input.PrevAngle}) {
                EXPECT_TRUE(zeroOrNormal(v)) << v;
            }
        }
    }
}

} // namespace

// Buttons set all at once end as the window's interlocks leave them: the reverse tone squelch
// releases the code squelch, "MSK" wins over "TRAIN", the other tabs' buttons are up, "Rev" and
// the rest keep their state.
TEST(ButtonInterlocks, LeaveWhatTheWindowAllows) {
    // Each case gives the buttons pressed and the buttons expected after the interlocks. Rev is
    // expected to keep whatever was set.
    struct Case {
        const char* Name;
        int Tab;
        bool Ctcss, Dcs, Rev, Train, Msk; // set
        bool WantCtcss, WantDcs, WantTrain, WantMsk;
    };
    const Case cases[] = {
        {"RevReleasesDcs", kTabCtcssDcs, true, true, true, false, false, true, false, false, false},
        {"DcsWithoutRev", kTabCtcssDcs, true, true, false, false, false, true, true, false, false},
        {"RevWithoutCtcss", kTabCtcssDcs, false, true, true, false, false, false, true, false,
         false},
        {"MskOverTrain", kTabTrain, true, true, false, true, true, false, false, false, true},
        {"DtmfNone", kTabDtmf, true, true, true, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        TAnalyserControls ctl;
        ctl.Tab = c.Tab;
        ctl.CtcssDown = c.Ctcss;
        ctl.DcsDown = c.Dcs;
        ctl.RevDown = c.Rev;
        ctl.TrainDown = c.Train;
        ctl.MskDown = c.Msk;
        // Monitor, Neg and Inversion are pressed, so the test can show that the interlocks never
        // release them.
        ctl.MonitorDown = ctl.NegDown = ctl.InversionDown = true;
        ApplyButtonInterlocks(ctl);
        EXPECT_EQ(ctl.CtcssDown, c.WantCtcss) << c.Name;
        EXPECT_EQ(ctl.DcsDown, c.WantDcs) << c.Name;
        EXPECT_EQ(ctl.TrainDown, c.WantTrain) << c.Name;
        EXPECT_EQ(ctl.MskDown, c.WantMsk) << c.Name;
        EXPECT_EQ(ctl.RevDown, c.Rev) << c.Name;
        EXPECT_TRUE(ctl.MonitorDown && ctl.NegDown && ctl.InversionDown) << c.Name;
    }
}
