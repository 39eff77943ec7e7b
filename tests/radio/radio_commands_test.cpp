// Builders refuse what the radio cannot take; senders keep the window's model in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "radio/radio_commands.h"
#include "tests/radio/link_fixture.h"
#include "tests/radio/sequence_bench.h"

namespace {

TEST(RadioCommands, BuildersRefuseArgumentsOutOfRange) {
    EXPECT_EQ(DialFreqLine(30000), "AL~RW_RXF00030000\r\n");
    for (int hz : {29990, 35000000, 14212345, -10})
        EXPECT_EQ(DialFreqLine(hz), std::nullopt) << hz;
    EXPECT_EQ(RfGainLine(3), "AL~RW_RFG03\r\n");
    for (int g : {-1, 4, 10})
        EXPECT_EQ(RfGainLine(g), std::nullopt) << g;
    EXPECT_EQ(TxPowerLine(2), "AL~RW_PWR02\r\n");
    for (int p : {-1, 3})
        EXPECT_EQ(TxPowerLine(p), std::nullopt) << p;

    MemoryBench b;
    EXPECT_FALSE(SendRfGain(b.s, b.link, 4));
    EXPECT_FALSE(SendTxPower(b.s, b.link, 3));
    EXPECT_TRUE(b.line->written.empty());
    EXPECT_FALSE(b.s.ComBusy);
}

TEST(RadioCommands, ModeCodes) {
    const std::pair<int, const char*> cases[] = {
        {MODE_AM, "04"},  {MODE_FM, "05"}, {MODE_CW, "02"}, {MODE_LSB, "01"},
        {MODE_USB, "00"}, {7, "04"},       {-1, "04"},
    };
    for (const auto& [mode, code] : cases)
        EXPECT_EQ(ModeLine(mode), std::string("AL~RW_RFM") + code + "\r\n") << mode;
}

TEST(RadioCommands, DialWhileTransmittingMovesTheCarrierNotTheModel) {
    MemoryBench b;
    b.s.Transmitting = true;
    b.s.FreqVesk = 14200000;
    b.s.FreqIQ = -12000;
    EXPECT_TRUE(SendDialFreq(b.s, b.shared, b.link, 14212345));
    EXPECT_EQ(b.line->written, "AL~RW_RXF14212340\r\n");
    EXPECT_DOUBLE_EQ(b.shared.TxCarrierOffset, 12005.0);
    EXPECT_EQ(b.s.FreqVesk, 14200000);
    EXPECT_EQ(b.s.FreqIQ, -12000);
    EXPECT_FALSE(SendRfGain(b.s, b.link, 3));
}

TEST(RadioCommands, DialDroppedByABusyLinkGoesOutWhenItFrees) {
    MemoryBench b;
    SendCommand(b.s, b.link, "AL~RW_RFM00");
    b.s.FreqIQ = 0;
    EXPECT_TRUE(SendDialFreq(b.s, b.shared, b.link, 7100005)); // dropped, model updated
    EXPECT_TRUE(SendDialFreq(b.s, b.shared, b.link, 7100120)); // one slot: the latest dial
    EXPECT_EQ(b.s.FreqVesk, 7100120);
    EXPECT_EQ(b.s.FreqIQ, 5);
    EXPECT_EQ(b.line->written, "AL~RW_RFM00\r\n");
    b.Block("AL~RW_RFM00\r\nOK\r\n");
    EXPECT_EQ(b.line->written, "AL~RW_RFM00\r\nAL~RW_RXF07100120\r\n");
    EXPECT_TRUE(b.s.ComBusy);
    b.Block("AL~RW_RXF07100120\r\nOK\r\n");
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_FALSE(DialPending(b.link));
}

TEST(RadioCommands, PendingDialWaitsWhileTransmittingAndYieldsToANewerDial) {
    MemoryBench b;
    SendCommand(b.s, b.link, "AL~RW_RFM00");
    SendDialFreq(b.s, b.shared, b.link, 7100000);
    b.s.Transmitting = true;
    for (int i = 0; i <= kReplyPolls; ++i)
        b.Block();
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_EQ(b.line->written, "AL~RW_RFM00\r\n");
    b.s.Transmitting = false;
    SendDialFreq(b.s, b.shared, b.link, 7100010); // goes out itself and clears the mark
    EXPECT_FALSE(DialPending(b.link));
    EXPECT_EQ(b.line->written, "AL~RW_RFM00\r\nAL~RW_RXF07100010\r\n");
}

// The mode line waits for the link. The mode is read after the wait: the user may pick another
// meanwhile. A file started inside the wait holds the radio: the line never goes out and the
// radio is not recorded as told.
TEST(RadioCommands, ModeIsReadAfterTheWait) {
    const struct {
        const char* what;
        std::function<void(MemoryBench&)> inWait;
        std::string lines; // after the PTT line the link was busy with
        int told;          // RadioTold.Mode after
    } cases[] = {
        {"the user picks CW", [](MemoryBench& b) { b.s.RadioMode = MODE_CW; }, "AL~RW_RFM02\r\n",
         MODE_CW},
        {"a file starts", [](MemoryBench& b) { b.s.RawPlayFile = stdin; }, "", kRadioUntold},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryBench b;
        SendCommand(b.s, b.link, "AL~RW_PTT00");
        b.s.RadioMode = MODE_LSB;
        // The pump delivers the reply meanwhile.
        b.host.Pump = [&] {
            c.inWait(b);
            b.Block("AL~RW_PTT00\r\nOK\r\n");
        };
        EXPECT_TRUE(SendMode(b.s, b.link));
        EXPECT_EQ(b.line->written, "AL~RW_PTT00\r\n" + c.lines);
        EXPECT_EQ(b.s.RadioTold.Mode, c.told);
    }
}

// The start-up sync and the transmit sequence never run inside each other's waits: a PTT or TUNE
// click while the sync waits neither keys nor tunes, and a sync asked for while a keyed sequence
// waits sends nothing (its PTT off would unkey the radio under the transmit audio). The radio
// here answers each line after 30 ms, so every step waits.
TEST(RadioCommands, TheStartUpSyncAndTheTransmitSequenceNeverNest) {
    // The bench's radio answers each line after 30 ms; `inside` runs once, at the first pump
    // of a wait of `outer` that `when` allows.
    const auto nest = [](SequenceBench& b, const std::function<bool()>& when,
                         const std::function<void()>& inside, const std::function<void()>& outer) {
        ASSERT_TRUE(b.sim.Ok()) << b.sim.Error();
        ASSERT_TRUE(b.state.ComOpen);
        b.sim.Script(TSimAction::Reply("OK", 30));
        bool ran = false;
        b.onPump = [&] {
            if (!ran && when()) {
                ran = true;
                inside();
            }
        };
        outer();
        b.DrainLines();
        b.onPump = nullptr;
        EXPECT_TRUE(ran);
    };
    {
        SCOPED_TRACE("PTT and TUNE clicked inside the sync");
        SequenceBench b;
        nest(
            b, [&] { return !b.lines.empty(); },
            [&] {
                b.seq.TogglePtt();
                b.seq.StartTuneClick();
            },
            [&] {
                SendRadioState(b.state, b.shared, b.link);
                WaitComIdle(b.state, b.link);
            });
        EXPECT_EQ(b.lines, (std::vector<std::string>{"AL~RW_PTT00", "AL~RW_RXF14212000",
                                                     "AL~RW_RFG03", "AL~RW_RFM00"}));
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_FALSE(b.state.RadioSequence);
    }
    {
        SCOPED_TRACE("the sync asked for while keyed");
        SequenceBench b;
        std::size_t before = 0, after = 0;
        nest(
            b, [&] { return b.state.Transmitting && !b.lines.empty(); },
            [&] {
                b.DrainLines();
                before = b.lines.size();
                SendRadioState(b.state, b.shared, b.link);
                b.DrainLines();
                after = b.lines.size();
            },
            [&] { b.seq.TogglePtt(); });
        EXPECT_EQ(after, before) << "the sync wrote " << b.lines.back();
        EXPECT_TRUE(b.state.Transmitting);
        EXPECT_EQ(std::count(b.lines.begin(), b.lines.end(), "AL~RW_PTT00"), 0);
        b.seq.TogglePtt();
    }
}

const std::string dial36 = "AL~RW_RXF03600000\r\n";

// A radio that echoes every line the link wrote and answers OK, one poll per pump.
struct AnsweringRadio {
    explicit AnsweringRadio(MemoryBench& bench) : b(bench) {}
    MemoryBench& b;
    std::size_t answered = 0;
    std::function<void()> inWait; // runs once, inside the first wait of the sync
    void Pump() {
        if (inWait) {
            auto once = std::move(inWait);
            inWait = nullptr;
            once();
        }
        std::string reply;
        for (std::size_t end; (end = b.line->written.find("\r\n", answered)) != std::string::npos;
             answered = end + 2)
            reply += b.line->written.substr(answered, end + 2 - answered) + "OK\r\n";
        b.Block(reply);
    }
};

// After a file played, the radio is brought to the window's dial, RF gain and mode: what it was
// told and what it was not, whatever the busy link dropped, a handler inside a wait sent, or a
// file or a termination signal that came in between. Each row starts with the radio told 3.500
// MHz, RF gain 3 and USB, then changes something, then runs the sync; the lines are what the
// sync itself wrote.
TEST(RadioCommands, TheSyncAfterPlaybackSendsWhatTheRadioWasNotTold) {
    struct Row {
        const char* name;
        std::function<void(MemoryBench&, AnsweringRadio&)> change;
        std::string lines;
    };
    const Row rows[] = {
        {"nothing changed", [](MemoryBench&, AnsweringRadio&) {}, ""},
        {"all three changed, in order",
         [](MemoryBench& b, AnsweringRadio&) {
             b.s.FreqVesk = 3600000;
             b.s.RF_GAIN = 1;
             b.s.RadioMode = MODE_LSB;
         },
         dial36 + "AL~RW_RFG01\r\nAL~RW_RFM01\r\n"},
        // The radio stays on 3.500 MHz while the window shows 3.600: the dial goes out now.
        {"a dial the busy link left pending, then dropped by the file",
         [](MemoryBench& b, AnsweringRadio& radio) {
             SendCommand(b.s, b.link, "AL~RW_PTT00");
             SendDialFreq(b.s, b.shared, b.link, 3600000);
             ASSERT_TRUE(DialPending(b.link));
             b.link.WhenFree = {};
             radio.Pump();
         },
         dial36},
        {"a pending dial that went out when the link freed",
         [](MemoryBench& b, AnsweringRadio& radio) {
             SendCommand(b.s, b.link, "AL~RW_PTT00");
             SendDialFreq(b.s, b.shared, b.link, 3600000);
             radio.Pump(); // the PTT line's answer: the pending dial goes out
             ASSERT_NE(b.line->written.find(dial36), std::string::npos);
             radio.Pump();
             ASSERT_FALSE(b.s.ComBusy);
         },
         ""},
        {"the dial sent by a handler inside the wait",
         [](MemoryBench& b, AnsweringRadio& radio) {
             SendCommand(b.s, b.link, "AL~RW_PTT00");
             b.s.FreqVesk = 3600000;
             radio.inWait = [&b] { SendDialFreq(b.s, b.shared, b.link, 3600000); };
         },
         dial36}, // once, from the handler
        {"another file started inside the wait",
         [](MemoryBench& b, AnsweringRadio& radio) {
             SendCommand(b.s, b.link, "AL~RW_PTT00");
             b.s.FreqVesk = 3600000;
             b.s.RadioMode = MODE_LSB;
             radio.inWait = [&b] { b.s.RawPlayFile = stdin; };
         },
         ""},
        {"another file plays",
         [](MemoryBench& b, AnsweringRadio&) {
             b.s.FreqVesk = 3600000;
             b.s.RawPlayFile = stdin;
         },
         ""},
        {"a termination signal came",
         [](MemoryBench& b, AnsweringRadio&) {
             b.s.FreqVesk = 3600000;
             b.host.Abandoned = [] { return true; };
         },
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MemoryBench b;
        AnsweringRadio radio{b};
        b.host.Pump = [&] { radio.Pump(); };
        b.s.FreqVesk = 3500000;
        b.s.FreqIQ = 0;
        b.s.RF_GAIN = 3;
        b.s.RadioMode = b.s.Mode = MODE_USB;
        SendRadioState(b.s, b.shared, b.link);
        WaitComIdle(b.s, b.link);
        // The sync after the port opened unkeys the radio first; the sync after a file played
        // never does (no row's lines begin with it).
        ASSERT_EQ(b.line->written,
                  "AL~RW_PTT00\r\nAL~RW_RXF03500000\r\nAL~RW_RFG03\r\nAL~RW_RFM00\r\n");
        r.change(b, radio);
        const std::size_t before = b.line->written.size();
        SendChangedRadioState(b.s, b.shared, b.link);
        WaitComIdle(b.s, b.link);
        EXPECT_EQ(b.line->written.substr(before), r.lines);
        b.s.RawPlayFile = nullptr;
    }
}

} // namespace
