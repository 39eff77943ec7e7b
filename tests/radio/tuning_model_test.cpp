// The tuning model: steps and edge retuning, the wheel with its snap and acceleration, the
// clamp into the narrow area, and the keyboard entry with its cues. Dial lines go to the
// in-memory port; the radio answers each at once, so every line the model sends is seen.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "common/freq_text.h"
#include "radio/tuning_model.h"
#include "tests/radio/link_fixture.h"

namespace {

struct TuningBench : MemoryBench, ITuningHost {
    std::vector<std::string> shown;
    TTuningContext ctx{s, shared, link, *this};

    TuningBench() {
        s.Mode = MODE_USB;
        s.IfBwHz = 2700;
        shared.StepHz = 1000;
        shared.WheelMult = 1;
    }
    void ShowFreq(const std::string& text) override { shown.push_back(text); }
    // The dial lines written so far; the radio acknowledges each, so the link is free again.
    std::vector<std::string> DialLines() {
        std::vector<std::string> out;
        for (const std::string& l : Log())
            if (l.rfind("TX:AL~RW_RXF", 0) == 0)
                out.push_back(l.substr(3));
        return out;
    }
    // The dial and offset after a step, and the one dial line it sent, or none.
    void ExpectDialAndOffset(const std::optional<std::string>& line, int freqVesk, int freqIq) {
        EXPECT_EQ(s.FreqVesk, freqVesk);
        EXPECT_EQ(s.FreqIQ, freqIq);
        const std::vector<std::string> lines = DialLines();
        if (line)
            EXPECT_EQ(lines, std::vector<std::string>{*line});
        else
            EXPECT_TRUE(lines.empty());
    }
    void Answer() {
        if (s.ComBusy)
            Block(link.LastSent + "\rOK\r");
    }
    void Keys(std::initializer_list<int> keys) {
        for (int k : keys) {
            KeyFreqEntry(ctx, k);
            Answer();
        }
    }
    void Typed(const std::string& text) {
        for (char ch : text)
            Keys({ch == '.' ? kKeyPoint : static_cast<int>(ch)});
    }
};

TEST(TuningModel, StepsRetuneTheDialAtTheEdgesOfTheTuningArea) {
    struct Case {
        const char* name;
        int mode;
        bool narrow;
        int freqVesk, freqIq;
        bool up;
        bool rawPlays;
        std::optional<std::string> dialLine;
        int freqVeskAfter, freqIqAfter;
    } cases[] = {
        {"USB up past the top", MODE_USB, false, 14212000, 21000, true, false, "AL~RW_RXF14257300",
         14257300, -23300},
        {"USB down onto the bottom", MODE_USB, false, 14212000, -23000, false, false,
         "AL~RW_RXF14166700", 14166700, 21300},
        // Exactly onto the top edge retunes; the aim's grid point lies under the new area's
        // bottom edge, so the receiver stops at that edge.
        {"USB up onto the top", MODE_USB, false, 14212000, 20300, true, false, "AL~RW_RXF14257300",
         14257300, -24000},
        {"up while a raw file plays", MODE_USB, false, 14212000, 21000, true, true, std::nullopt,
         14212000, 21300},
        {"down while a raw file plays", MODE_USB, false, 14212000, -23000, false, true,
         std::nullopt, 14212000, -24000},
        {"up to the top of the narrow area while a raw file plays", MODE_USB, true, 14212000, -3000,
         true, true, std::nullopt, 14212000, -2700},
        {"down to the bottom of the narrow area while a raw file plays", MODE_USB, true, 14212000,
         -23500, false, true, std::nullopt, 14212000, -24000},
        {"LSB in the narrow area", MODE_LSB, true, 14212000, -500, true, false, "AL~RW_RXF14233300",
         14233300, -21300},
        {"refused at the top of the radio's range", MODE_USB, false, 34990000, 21000, true, false,
         std::nullopt, 34990000, 21300},
        {"refused at the bottom of the radio's range", MODE_USB, false, 30000, -23000, false, false,
         std::nullopt, 30000, -24000},
        {"inside the area", MODE_USB, false, 14212000, 0, true, false, std::nullopt, 14212000,
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningBench b;
        b.s.Mode = c.mode;
        b.s.TuneArea = c.narrow;
        b.s.FreqVesk = c.freqVesk;
        b.s.FreqIQ = c.freqIq;
        if (c.rawPlays)
            b.s.RawPlayFile = stdin; // any open file
        if (c.up)
            StepUp(b.ctx);
        else
            StepDown(b.ctx);
        b.s.RawPlayFile = nullptr;
        b.ExpectDialAndOffset(c.dialLine, c.freqVeskAfter, c.freqIqAfter);
    }
}

TEST(TuningModel, TheWheelSnapsOntoTheStepGridBeforeItSteps) {
    struct Case {
        const char* name;
        std::int16_t delta;
        bool inverted;
        int after; // operating frequency
    } cases[] = {
        {"down only snaps", -120, false, 14200000},
        {"up snaps, then steps", 120, false, 14200100},
        {"inverted up goes down", 120, true, 14200000},
        {"a delta of 0 counts as down", 0, false, 14200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningBench b;
        b.shared.StepHz = 100;
        b.s.WheelInv = c.inverted;
        b.s.FreqIQ = 14200050 - b.s.FreqVesk;
        b.shared.KeyEntry = "14.2";
        b.shared.KeyEntryDot = true;
        WheelMessage(b.ctx, 0, c.delta);
        EXPECT_EQ(b.s.OperatingFreq(), c.after);
        EXPECT_EQ(b.shared.WheelCount, 1);
        EXPECT_FALSE(b.shared.TuneLock);
        ASSERT_FALSE(b.shown.empty());
        EXPECT_EQ(b.shown.back(), FreqToText(c.after));
        EXPECT_TRUE(b.shared.KeyEntry.empty()); // a notch ends the entry
        EXPECT_FALSE(b.shared.KeyEntryDot);
    }
}

TEST(TuningModel, ASnapPastTheBottomEdgeRetunesOrStopsAtTheEdge) {
    // A 20 kHz step from -20000: the snap alone goes down to the grid, 32 kHz below the dial.
    struct Case {
        const char* name;
        int step, freqIq;
        bool rawPlays;
        std::optional<std::string> dialLine;
        int freqVeskAfter, freqIqAfter;
    } cases[] = {
        {"the dial follows", 20000, -20000, false, "AL~RW_RXF14166700", 14166700, 13300},
        {"a raw file plays", 20000, -20000, true, std::nullopt, 14212000, -24000},
        // A 1 kHz step from -23500: the snap lands exactly on the bottom edge.
        {"onto the edge, the dial follows", 1000, -23500, false, "AL~RW_RXF14166700", 14166700,
         21300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningBench b;
        b.shared.StepHz = c.step;
        b.s.FreqVesk = 14212000;
        b.s.FreqIQ = c.freqIq;
        if (c.rawPlays)
            b.s.RawPlayFile = stdin; // any open file
        WheelMessage(b.ctx, 0, -120);
        b.s.RawPlayFile = nullptr;
        b.ExpectDialAndOffset(c.dialLine, c.freqVeskAfter, c.freqIqAfter);
    }
}

TEST(TuningModel, AnEdgeRetuneMovesTheOperatingFrequencyByTheStep) {
    // The receiver sits beyond the passband's edge, where a click near the end of the
    // spectrum puts it; a notch still moves the operating frequency by one step.
    struct Case {
        const char* name;
        int mode, ifBwHz, step, freqVesk, freqIq;
        std::int16_t delta;
        int freqVeskAfter, freqIqAfter;
    } cases[] = {
        {"USB up near the right end", MODE_USB, 2700, 10, 14212000, 23900, 120, 14257300, -21390},
        {"LSB down near the left end", MODE_LSB, 2700, 10, 14212000, -23900, -120, 14166700, 21390},
        // The aimed offset would put the passband past the top: it stops at the edge.
        {"AM 20 kHz up near the right end", MODE_AM, 20000, 20000, 14197000, 23000, 120, 14225000,
         14000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningBench b;
        b.s.Mode = c.mode;
        b.s.IfBwHz = c.ifBwHz;
        b.shared.StepHz = c.step;
        b.s.FreqVesk = c.freqVesk;
        b.s.FreqIQ = c.freqIq;
        WheelMessage(b.ctx, 0, c.delta);
        EXPECT_EQ(b.s.FreqVesk, c.freqVeskAfter);
        EXPECT_EQ(b.s.FreqIQ, c.freqIqAfter);
    }
}

TEST(TuningModel, AWheelMessageWithAModifierOrButtonHeldDoesNothing) {
    TuningBench b;
    const int before = b.s.FreqIQ;
    WheelMessage(b.ctx, 0x0008, 120); // Ctrl
    WheelMessage(b.ctx, 0x0001, 120); // left button
    EXPECT_EQ(b.s.FreqIQ, before);
    EXPECT_EQ(b.shared.WheelCount, 0);
    // While tuning is locked a notch is counted but makes no step.
    b.shared.TuneLock = true;
    WheelMessage(b.ctx, 0, 120);
    EXPECT_EQ(b.s.FreqIQ, before);
    EXPECT_EQ(b.shared.WheelCount, 1);
    EXPECT_TRUE(b.shown.empty());
}

TEST(TuningModel, ThreeNotchesInOneBlockMakeEachNotchOfTheNextBlockFourSteps) {
    TuningBench b;
    b.s.FreqIQ = -20000;
    for (int i = 0; i < 3; ++i)
        WheelMessage(b.ctx, 0, 120);
    EXPECT_EQ(b.s.FreqIQ, -17000);
    // The next receive block takes the count.
    b.shared.WheelMult = b.shared.WheelCount + 1;
    b.shared.WheelCount = 0;
    WheelMessage(b.ctx, 0, 120);
    EXPECT_EQ(b.s.FreqIQ, -13000);
    b.s.WheelAccs = false;
    WheelMessage(b.ctx, 0, -120);
    EXPECT_EQ(b.s.FreqIQ, -14000);
}

TEST(TuningModel, AStepOfZeroNeverDivides) {
    TuningBench b;
    b.shared.StepHz = 0;
    const int op = b.s.OperatingFreq();
    WheelMessage(b.ctx, 0, 120);
    EXPECT_EQ(b.s.OperatingFreq(), op + 1);
}

TEST(TuningModel, TheClampKeepsThePassbandInsideTheNarrowArea) {
    struct Case {
        bool narrow;
        int freqIq, after;
    } cases[] = {
        {true, 1000, -3000}, {true, -3000, -3000}, {true, -23999, -23999}, {false, 1000, 1000}};
    for (const Case& c : cases) {
        MainWindowState s;
        s.Mode = MODE_AM;
        s.IfBwHz = 6000;
        s.TuneArea = c.narrow;
        s.FreqIQ = c.freqIq;
        ClampToTuneArea(s);
        EXPECT_EQ(s.FreqIQ, c.after) << c.freqIq;
    }
}

TEST(TuningModel, TheCuesHaveTheirToneAndLength) {
    TSharedState sh;
    struct Case {
        int kind;
        double freq;
        int count;
    } cases[] = {
        {BEEP_CLICK, 1000.0, 1200}, {BEEP_ACCEPT, 1000.0, 2400}, {BEEP_ERROR, 500.0, 1200}};
    for (const Case& c : cases) {
        sh.BeepPhase = 1.5;
        StartBeep(sh, c.kind);
        EXPECT_EQ(sh.BeepFreq, c.freq);
        EXPECT_EQ(sh.BeepCount, c.count);
        EXPECT_EQ(sh.BeepPhase, 0.0);
    }
}

TEST(TuningModel, TypedFrequenciesAreAcceptedOrRefusedWithTheirCues) {
    struct Case {
        const char* name;
        std::string typed; // '.' the main point; 'E' Enter
        int freqIq;
        TBeepCue cue;
        std::optional<std::string> dialLine;
        int operatingAfter;
    } cases[] = {
        {"the sixth decimal finishes the entry", "14.212345", -12000, kAcceptCue,
         "AL~RW_RXF14224340", 14212345},
        {"Enter", "7.1E", -12000, kAcceptCue, "AL~RW_RXF07112000", 7100000},
        {"below 0.03 MHz", ".02E", -12000, kErrorCue, std::nullopt, 14200000},
        {"above 34.99999 MHz", "35E", -12000, kErrorCue, std::nullopt, 14200000},
        {"four megahertz digits", "1234", -12000, kErrorCue, std::nullopt, 14200000},
        {"the dial the entry needs is refused", "34.99999E", -12000, kErrorCue, std::nullopt,
         14200000},
        {"the top of the range", "34.99999E", 5000, kAcceptCue, "AL~RW_RXF34994990", 34999990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningBench b;
        b.s.FreqIQ = c.freqIq;
        const int veskBefore = b.s.FreqVesk;
        for (char ch : c.typed)
            b.Keys({ch == 'E' ? kKeyEnter : ch == '.' ? kKeyPoint : static_cast<int>(ch)});
        EXPECT_EQ(b.shared.BeepFreq, c.cue.Freq);
        EXPECT_EQ(b.shared.BeepCount, c.cue.Count);
        EXPECT_TRUE(b.shared.KeyEntry.empty());
        EXPECT_FALSE(b.shared.KeyEntryDot);
        const std::vector<std::string> lines = b.DialLines();
        if (c.dialLine) {
            EXPECT_EQ(lines, std::vector<std::string>{*c.dialLine});
            EXPECT_EQ(b.s.OperatingFreq(), c.operatingAfter);
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(b.s.FreqVesk, veskBefore); // nothing changes
            EXPECT_EQ(b.s.FreqIQ, c.freqIq);
        }
        ASSERT_FALSE(b.shown.empty());
        EXPECT_EQ(b.shown.back(), FreqToText(b.s.OperatingFreq()));
    }
}

TEST(TuningModel, TheEntryShowsWhileTypedAndEditsWithEscAndBackspace) {
    TuningBench b;
    b.Typed("14.2");
    EXPECT_EQ(b.shared.KeyEntry, "14.2");
    EXPECT_EQ(b.shown.back(), FormatFreqText("14.2"));
    EXPECT_EQ(b.shared.BeepCount, kClickCue.Count);
    // A second point is ignored without a cue.
    b.shared.BeepCount = 0;
    b.Keys({kKeyPadPoint});
    EXPECT_EQ(b.shared.KeyEntry, "14.2");
    EXPECT_EQ(b.shared.BeepCount, 0);
    // Backspace over the point allows a point again.
    b.Keys({kKeyBackspace, kKeyBackspace});
    EXPECT_EQ(b.shared.KeyEntry, "14");
    EXPECT_FALSE(b.shared.KeyEntryDot);
    EXPECT_EQ(b.shared.BeepCount, kClickCue.Count);
    EXPECT_EQ(b.shown.back(), FormatFreqText("14"));
    b.Keys({kKeyBackspace, kKeyBackspace});
    EXPECT_TRUE(b.shared.KeyEntry.empty());
    EXPECT_EQ(b.shown.back(), FreqToText(b.s.OperatingFreq()));
    // Esc clears an entry with a click; on an empty entry it does nothing.
    b.Typed("7.");
    b.shared.BeepCount = 0;
    b.Keys({kKeyEscape});
    EXPECT_TRUE(b.shared.KeyEntry.empty());
    EXPECT_FALSE(b.shared.KeyEntryDot);
    EXPECT_EQ(b.shared.BeepCount, kClickCue.Count);
    b.shared.BeepCount = 0;
    const std::size_t shownBefore = b.shown.size();
    b.Keys({kKeyEscape});
    EXPECT_EQ(b.shared.BeepCount, 0);
    EXPECT_EQ(b.shown.size(), shownBefore);
    // Keypad digits and the keypad point type like the main keyboard's.
    b.Keys({kKeyPad0 + 1, kKeyPad0 + 4, kKeyPadPoint, kKeyPad0 + 2});
    EXPECT_EQ(b.shared.KeyEntry, "14.2");
    // An entry worth 0 is cleared without a cue and the readout shows the frequency again.
    b.Keys({kKeyEscape});
    b.Keys({kKeyPoint});
    b.shared.BeepCount = 0;
    b.Keys({kKeyEnter});
    EXPECT_EQ(b.shared.BeepCount, 0);
    EXPECT_TRUE(b.shared.KeyEntry.empty());
    EXPECT_EQ(b.shown.back(), FreqToText(b.s.OperatingFreq()));
}

TEST(TuningModel, KeysWhileTuningIsLockedOrARawFileRunsDoNothing) {
    for (int which = 0; which < 3; ++which) {
        TuningBench b;
        if (which == 0)
            b.shared.TuneLock = true;
        else if (which == 1)
            b.s.RawRecFile = stdin;
        else
            b.s.RawPlayFile = stdin;
        b.Typed("7.1");
        b.Keys({kKeyEnter});
        b.s.RawRecFile = b.s.RawPlayFile = nullptr;
        EXPECT_TRUE(b.shared.KeyEntry.empty()) << which;
        EXPECT_EQ(b.shared.BeepCount, 0) << which;
        EXPECT_TRUE(b.shown.empty()) << which;
        EXPECT_TRUE(b.DialLines().empty()) << which;
    }
}

TEST(TuningModel, WheelDeltasAddUpToWholeNotches) {
    struct Case {
        const char* name;
        std::vector<int> deltas;
        std::vector<int> notches;
    } cases[] = {
        {"one notch", {120}, {1}},
        {"four quarter steps", {30, 30, 30, 30}, {0, 0, 0, 1}},
        {"down", {-120, -60, -60}, {-1, 0, -1}},
        {"two at once", {240}, {2}},
        {"back and forth", {60, -60, 120}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWheelAccumulator acc;
        std::vector<int> got;
        for (int d : c.deltas)
            got.push_back(acc.Add(d));
        EXPECT_EQ(got, c.notches);
    }
}

TEST(TuningModel, TheStepTableFollowsTheStepChoice) {
    EXPECT_EQ(StepHzOf(0), 1);
    EXPECT_EQ(StepHzOf(4), 1000);
    EXPECT_EQ(StepHzOf(8), 20000);
    EXPECT_EQ(StepHzOf(9), 10);
    EXPECT_EQ(StepHzOf(-1), 10);
}

// Typed decimals that have no exact binary value still give their exact frequency in hertz.
TEST(TuningModel, TypedDecimalsWithoutAnExactBinaryValueGiveTheirExactFrequency) {
    const struct {
        const char* typed;
        int operating;
    } cases[] = {{"14.018E", 14018000},
                 {"0.29E", 290000},
                 {"28.57E", 28570000},
                 {"7.000001", 7000001},
                 {"3.65E", 3650000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TuningBench b;
        for (const char* ch = c.typed; *ch != '\0'; ++ch)
            b.Keys({*ch == 'E' ? kKeyEnter : *ch == '.' ? kKeyPoint : static_cast<int>(*ch)});
        EXPECT_EQ(b.s.OperatingFreq(), c.operating);
        EXPECT_EQ(b.shared.BeepFreq, kAcceptCue.Freq);
    }
}

} // namespace
