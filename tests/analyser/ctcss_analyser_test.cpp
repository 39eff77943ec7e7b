#include "analyser/core/ctcss_analyser.h"

#include "analyser/core/tone_fft.h"
#include "analyser_test_util.h"
#include "tests/common/locale_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using anatest::AsBuffer;
using anatest::kPi;
using anatest::RecordingOutput;
using anatest::RecordingSink;
using anatest::ShownResult;
using anatest::ToneSource;

// The standard 50-tone CTCSS list (EIA/TIA-603 with the common additions), in rising order.
constexpr double kStandardTones[50] = {
    67.0,  69.3,  71.9,  74.4,  77.0,  79.7,  82.5,  85.4,  88.5,  91.5,  94.8,  97.4,  100.0,
    103.5, 107.2, 110.9, 114.8, 118.8, 123.0, 127.3, 131.8, 136.5, 141.3, 146.2, 151.4, 156.7,
    159.8, 162.2, 165.5, 167.9, 171.3, 173.8, 177.3, 179.9, 183.5, 186.2, 189.9, 192.8, 196.6,
    199.5, 203.5, 206.5, 210.7, 218.1, 225.7, 229.1, 233.6, 241.8, 250.3, 254.1};

constexpr double kBinHz = 1000.0 / 2048.0;

// The fixed bin of each tone (not computed from the tones: several lie one above rounding).
constexpr int kToneBins[50] = {137, 142, 147, 152, 158, 164, 169, 175, 181, 188, 194, 200, 205,
                               212, 220, 227, 235, 244, 252, 261, 270, 280, 290, 300, 310, 321,
                               328, 333, 339, 344, 351, 356, 364, 369, 376, 382, 389, 395, 403,
                               409, 417, 423, 432, 447, 463, 470, 479, 496, 513, 521};

TEST(CtcssTables, AreTheStandardToneListWithBinsAtOrOneAboveRounding) {
    for (int n = 0; n < kCtcssToneCount; ++n) {
        EXPECT_DOUBLE_EQ(CtcssTones[n], kStandardTones[n]) << n;
        const int rounded = static_cast<int>(std::lround(CtcssTones[n] / kBinHz));
        EXPECT_TRUE(CtcssBins[n] == rounded || CtcssBins[n] == rounded + 1) << n;
        EXPECT_EQ(CtcssBins[n], kToneBins[n]) << n;
        if (n > 0) {
            EXPECT_GT(CtcssBins[n], CtcssBins[n - 1]) << n;
        }
    }
}

// Each tone through the whole core: 48 kHz capture, FM input path, post-filter, decimation.
class CtcssThroughCore : public ::testing::Test {
protected:
    void SetUp() override {
        core->Shared.Settings.InpSigType = kInputFmDetect;
        core->Start();
        core->Shared.Sink = &sink;
    }
    // Runs buffers of the tone (continuing its phase); returns the 1-based buffer at which a CTCSS
    // result first showed, 0 when none did.
    int RunTone(ToneSource& tone, int buffers) {
        for (int b = 1; b <= buffers; ++b) {
            const std::size_t before = sink.shown.size();
            core->AnalyzeBuffer(AsBuffer(tone.Next()), out);
            for (std::size_t i = before; i < sink.shown.size(); ++i) {
                if (sink.shown[i].kind == kResultCtcss) {
                    return b;
                }
            }
        }
        return 0;
    }
    std::unique_ptr<TAnalyserCore> core = std::make_unique<TAnalyserCore>();
    RecordingSink sink;
    RecordingOutput out;
};

TEST_F(CtcssThroughCore, EveryToneGivesItsIndexAfterFourBuffers) {
    for (int n = 0; n < kCtcssToneCount; ++n) {
        core->SelectTab(kTabCtcssDcs);
        sink.shown.clear();
        ToneSource tone(CtcssTones[n], 4000.0, 1);
        // From a cleared window the first analyses see only part of a second of the tone.
        const int first = RunTone(tone, 25);
        EXPECT_GE(first, 4) << CtcssTones[n];
        EXPECT_LE(first, 6) << CtcssTones[n];
        RunTone(tone, 25);
        // With the window full of the steady tone, a fresh history shows it on the 4th buffer
        // of the input path and the CTCSS analyser alone (the DCS decoder would run meanwhile).
        core->Ctcss.Reset();
        int shownAt = 0;
        for (int b = 1; b <= 8 && shownAt == 0; ++b) {
            DeinterleaveBuffer(core->Input, AsBuffer(tone.Next()));
            ProcessFmInput(core->Input, core->Shared);
            AnalyzeCtcss(core->Ctcss, core->Shared);
            shownAt = core->Shared.CtcssFound ? b : 0;
        }
        EXPECT_EQ(shownAt, 4) << CtcssTones[n];

        char text[16];
        FormatCtcssTone(CtcssTones[n], text, sizeof text);
        for (const ShownResult& r : sink.shown) {
            if (r.kind != kResultBlank) {
                ASSERT_EQ(r, (ShownResult{text, kResultCtcss})) << CtcssTones[n];
            }
        }
        EXPECT_EQ(core->Ctcss.CtcssToneIndex, n);
        EXPECT_TRUE(core->Shared.CtcssFound);
        EXPECT_EQ(core->Shared.Controls.ToneChoice, n); // the list follows while "CTCSS" is up
    }
}

// The analyser alone on the 1 kHz stream, with the window already full of a steady signal.
class CtcssDirect : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareFft(shared->Fft, 2048);
        shared->DecimatedCount = 100;
        shared->Sink = &sink;
    }
    // A steady cosine at hz: the whole window holds it, then `buffers` analyses follow.
    void Steady(double hz, int buffers) {
        for (int i = 0; i < kToneSampleCount; ++i) {
            shared->ToneSampleBuf[i] = Sample(hz, i - kToneSampleCount);
        }
        for (int b = 0; b < buffers; ++b) {
            for (int k = 0; k < 100; ++k) {
                shared->DecimatedBlock[k] = Sample(hz, 100 * b + k);
            }
            AnalyzeCtcss(ctcss, *shared);
        }
    }
    static double Sample(double hz, int n) { return 500.0 * std::cos(2 * kPi * hz * n / 1000.0); }
    int CtcssResults() const {
        int count = 0;
        for (const ShownResult& r : sink.shown) {
            count += r.kind == kResultCtcss;
        }
        return count;
    }
    std::unique_ptr<TAnalyserShared> shared = std::make_unique<TAnalyserShared>();
    TCtcssAnalyser ctcss;
    RecordingSink sink;
};

TEST_F(CtcssDirect, SteadyToneShowsOnTheFourthAnalysisOnlyEvenForIndexZero) {
    for (int n : {0, 12, 49}) {
        ctcss.Reset();
        sink.shown.clear();
        Steady(CtcssTones[n], 3);
        EXPECT_EQ(CtcssResults(), 0) << n;
        EXPECT_FALSE(shared->CtcssFound);
        Steady(CtcssTones[n], 1); // the window restarts, the history runs on
        EXPECT_EQ(CtcssResults(), 1) << n;
        EXPECT_TRUE(shared->CtcssFound);
        EXPECT_EQ(shared->ResultHold, 5);
    }
    char text[16];
    FormatCtcssTone(67.0, text, sizeof text);
    EXPECT_STREQ(text, "67.0");
}

TEST_F(CtcssDirect, RangeEdgesAndTheOneBinDistanceRule) {
    struct Case {
        int bin;
        int nearest;   // CtcssToneIndex after the analysis
        bool accepted; // the history took it
    };
    const Case cases[] = {
        {136, 0, true},   {137, 0, true},   {522, 49, true},
        {189, 9, true},   {193, 10, true},  {190, 9, false}, // two bins from 91.5 Hz
        {191, 9, false}, // three from both neighbours: the lower index, then refused
        {135, -1, false}, {523, -1, false}, {100, -1, false}, // outside 65.9 .. 255.4 Hz
    };
    for (const Case& c : cases) {
        ctcss.Reset();
        ctcss.CtcssToneIndex = -1;
        Steady(c.bin * kBinHz, 1);
        EXPECT_EQ(ctcss.CtcssPeakBin, c.bin);
        EXPECT_EQ(ctcss.CtcssToneIndex, c.nearest) << c.bin;
        EXPECT_EQ(ctcss.CtcssHistory[0], c.accepted ? c.nearest : -1) << c.bin;
    }
}

TEST_F(CtcssDirect, SilenceHasNoPeakAndKeepsTheHistory) {
    ctcss.CtcssHistory = {3, 3, 3, -1};
    Steady(0.0, 0);
    shared->ToneSampleBuf.fill(0.0);
    shared->DecimatedBlock.fill(0.0);
    AnalyzeCtcss(ctcss, *shared);
    EXPECT_EQ(ctcss.CtcssPeakBin, 0);
    EXPECT_EQ(ctcss.CtcssHistory, (std::array<int, 4>{3, 3, 3, -1}));
    EXPECT_FALSE(shared->CtcssFound);
}

TEST_F(CtcssDirect, TonesWhoseBinIsOneAboveRoundingTolerateLessErrorBelowNominal) {
    // 79.7 Hz is bin 163.2 but its table bin is 164: half a hertz low lands on bin 162, two bins
    // away, and is refused; half a hertz high is taken. 67.0 Hz (table bin 137, rounded 137)
    // takes half a hertz either way.
    struct Case {
        double hz;
        int tone;
    };
    const Case cases[] = {{79.7 - 0.5, -1}, {79.7 + 0.5, 5}, {67.0 - 0.5, 0}, {67.0 + 0.5, 0}};
    for (const Case& c : cases) {
        ctcss.Reset();
        Steady(c.hz, 1);
        EXPECT_EQ(ctcss.CtcssHistory[0], c.tone) << c.hz;
    }
}

TEST_F(CtcssDirect, ToneSquelchMatchesFromTheSecondEqualAnalysis) {
    TAnalyserControls& ctl = shared->Controls;
    ctl.CtcssDown = true;
    struct Case {
        int choice;
        bool rev;
        bool marked;
        bool expectMatch;
        bool toneMatch;
    };
    const Case cases[] = {
        {12, false, false, true, true},        // the chosen tone: squelch opens
        {12, true, false, true, false},        // reverse: closes on the tone
        {13, false, false, false, false},      // another tone chosen: no match
        {kToneCombo, false, true, true, true}, // "Combo" with the tone marked
        {kToneCombo, false, false, false, false},
    };
    for (const Case& c : cases) {
        ctcss.Reset();
        ctl.ToneChoice = c.choice;
        ctl.RevDown = c.rev;
        ctl.ToneMarks.fill(false);
        ctl.ToneMarks[12] = c.marked;
        shared->ToneMatch = false;
        shared->MatchHold = 0;
        Steady(100.0, 1);
        EXPECT_EQ(shared->MatchHold, 0) << c.choice; // one analysis is not enough
        Steady(100.0, 1);
        EXPECT_EQ(shared->MatchHold, c.expectMatch ? 2 : 0) << c.choice;
        EXPECT_EQ(shared->ToneMatch, c.toneMatch) << c.choice;
        EXPECT_EQ(ctl.ToneChoice, c.choice); // the list does not follow while "CTCSS" is down
    }
}

TEST_F(CtcssDirect, ComboMarksEachNewToneOnceAndRedrawsOnlyAnOpenToneList) {
    TAnalyserControls& ctl = shared->Controls;
    ctl.ToneChoice = kToneCombo;
    ctl.ScanListOpen = true;
    Steady(100.0, 5);
    EXPECT_TRUE(ctl.ToneMarks[12]);
    EXPECT_EQ(sink.markedCells, std::vector<int>{12}); // marked once, though shown twice
    EXPECT_EQ(ctl.ToneChoice, kToneCombo);

    ctl.ScanListKind = true; // the list shows the codes: mark without a redraw
    ctcss.Reset();
    Steady(67.0, 4);
    EXPECT_TRUE(ctl.ToneMarks[0]);
    EXPECT_EQ(sink.markedCells, std::vector<int>{12});
}

TEST_F(CtcssDirect, AlternatingNeighboursAreNeverShownOrMatched) {
    shared->Controls.CtcssDown = true;
    shared->Controls.ToneChoice = 12;
    for (int b = 0; b < 8; ++b) {
        Steady(b % 2 ? CtcssTones[12] : CtcssTones[13], 1);
    }
    EXPECT_EQ(CtcssResults(), 0);
    EXPECT_EQ(shared->MatchHold, 0);
}

} // namespace

// The tone text keeps its point whatever numeric locale the program runs in (the window's
// toolkit takes it from the environment).
TEST(CtcssToneText, OneDecimalWithAPointInAnyLocale) {
    const GermanLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma could be had";
    char text[8];
    const struct {
        double hz;
        const char* text;
    } rows[] = {{67.0, "67.0"}, {100.0, "100.0"}, {254.1, "254.1"}, {88.5, "88.5"}};
    for (const auto& row : rows) {
        EXPECT_EQ(FormatCtcssTone(row.hz, text, sizeof text), static_cast<int>(strlen(row.text)));
        EXPECT_STREQ(text, row.text);
    }
}
