// The exchange logic of the link over the in-memory port: echo, reply, time-out, logging,
// caps, a vanished port, the fallback timer and the port opening.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "radio/radio_commands.h"
#include "radio/serial_link.h"
#include "tests/radio/link_fixture.h"

namespace {

const std::string kMode = "AL~RW_RFM00";

struct ExchangeCase {
    const char* name;
    std::vector<std::string> polls; // bytes arriving before each poll; then nothing
    bool acknowledged;
    int freedAtPoll;
    std::vector<std::string> log;
};

TEST(SerialLink, ExchangeTable) {
    const std::vector<std::string> withOk = {"TX:" + kMode, "RX:" + kMode + " (same)", "RX:OK"};
    std::vector<std::string> late(20, "");
    late.push_back(kMode + "\r\nOK\r\n");
    const std::vector<ExchangeCase> cases = {
        {"echo and OK in one poll", {kMode + "\r\nOK\r\n"}, true, 1, withOk},
        {"echo and OK split over three polls", {"AL~RW_R", "FM00\r\nO", "K\r\n"}, true, 3, withOk},
        {"lower-case ok refuses",
         {kMode + "\r\nok\r\n"},
         false,
         1,
         {"TX:" + kMode, "RX:" + kMode + " (same)", "RX:ok"}},
        {"NG refuses",
         {kMode + "\r", "\nNG\r"},
         false,
         2,
         {"TX:" + kMode, "RX:" + kMode + " (same)", "RX:NG"}},
        {"no reply frees on poll 21", {}, false, 21, {"TX:" + kMode}},
        {"echo without reply frees on poll 21",
         {kMode + "\r\n"},
         false,
         21,
         {"TX:" + kMode, "RX:" + kMode + " (same)"}},
        {"reply in poll 21 still counts", late, true, 21, withOk},
        {"reply without echo is only logged", {"OK\r\n"}, false, 21, {"TX:" + kMode, "RX:OK"}},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBench b;
        ASSERT_TRUE(b.s.ComOpen);
        b.link.PortLog.clear();
        ASSERT_TRUE(SendCommand(b.s, b.link, kMode + "\r\n"));
        EXPECT_EQ(b.line->written, kMode + "\r\n");
        int freed = 0;
        for (int poll = 1; poll <= 30 && !freed; ++poll) {
            const std::size_t i = static_cast<std::size_t>(poll - 1);
            b.Block(i < c.polls.size() ? c.polls[i] : "");
            if (!b.s.ComBusy)
                freed = poll;
        }
        EXPECT_EQ(freed, c.freedAtPoll);
        EXPECT_EQ(b.link.Acknowledged, c.acknowledged);
        EXPECT_EQ(b.Log(), c.log);
    }
}

// Lines that arrive after an exchange has ended: an empty line equals the emptied LastSent and
// counts as an echo, so the next line is a reply; an echo that comes after the time-out is still
// recognised, and a late "OK" behind it acknowledges. The link stays free throughout.
TEST(SerialLink, LinesAfterTheExchangeEnded) {
    struct AfterCase {
        const char* name;
        std::string first; // bytes of the first poll
        int quietPolls;    // polls with nothing before the late lines
        std::string late;  // bytes of one later poll
        bool acknowledged;
        std::vector<std::string> log;
    };
    const std::vector<AfterCase> cases = {
        {"empty line after OK, then OK",
         kMode + "\r\nOK\r\n",
         0,
         "\r\nOK\r\n",
         true,
         {"TX:" + kMode, "RX:" + kMode + " (same)", "RX:OK", "RX: (same)", "RX:OK"}},
        {"empty line after OK, then NG",
         kMode + "\r\nOK\r\n",
         0,
         "\r\nNG\r",
         false,
         {"TX:" + kMode, "RX:" + kMode + " (same)", "RX:OK", "RX: (same)", "RX:NG"}},
        {"late echo and OK after the time-out",
         "",
         20,
         kMode + "\r\nOK\r\n",
         true,
         {"TX:" + kMode, "RX:" + kMode + " (same)", "RX:OK"}},
        {"late echo and NG after the time-out",
         "",
         20,
         kMode + "\r\nNG\r\n",
         false,
         {"TX:" + kMode, "RX:" + kMode + " (same)", "RX:NG"}},
        {"other line after the time-out is only logged",
         "",
         20,
         "OK\r\n",
         false,
         {"TX:" + kMode, "RX:OK"}},
    };
    for (const AfterCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBench b;
        b.link.PortLog.clear();
        ASSERT_TRUE(SendCommand(b.s, b.link, kMode));
        b.Block(c.first);
        for (int i = 0; i < c.quietPolls; ++i)
            b.Block();
        ASSERT_FALSE(b.s.ComBusy);
        b.link.Acknowledged = false; // what follows alone decides
        b.Block(c.late);
        EXPECT_FALSE(b.s.ComBusy);
        EXPECT_EQ(b.link.Acknowledged, c.acknowledged);
        EXPECT_EQ(b.Log(), c.log);
    }
}

// A write that times out may leave a fragment at the radio. The next line goes out behind a CR
// LF that ends the fragment; the fragment's echo and refusal are only logged and the new command
// is acknowledged by its own reply. The line after a whole write goes out plain.
TEST(SerialLink, LineAfterATimedOutWriteEndsTheFragmentFirst) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{6}, kMode.size()}) {
        SCOPED_TRACE("bytes taken before the time-out: " + std::to_string(room));
        MemoryBench b;
        b.line->full = true;
        b.line->room = room;
        ASSERT_TRUE(SendCommand(b.s, b.link, kMode));
        const std::string fragment = kMode.substr(0, room);
        EXPECT_EQ(b.line->written, fragment);
        for (int i = 0; i < 21; ++i)
            b.Block();
        ASSERT_FALSE(b.s.ComBusy);
        EXPECT_FALSE(b.link.Acknowledged);

        b.line->full = false;
        b.line->written.clear();
        b.link.PortLog.clear();
        const std::string ptt = "AL~RW_PTT00";
        ASSERT_TRUE(SendCommand(b.s, b.link, ptt));
        EXPECT_EQ(b.line->written, "\r\n" + ptt + "\r\n");
        b.Block(fragment + "\r\nNG\r\n" + ptt + "\r\nOK\r\n");
        EXPECT_FALSE(b.s.ComBusy);
        EXPECT_TRUE(b.link.Acknowledged);
        EXPECT_EQ(b.Log(), (std::vector<std::string>{"TX:" + ptt, "RX:" + fragment, "RX:NG",
                                                     "RX:" + ptt + " (same)", "RX:OK"}));

        b.line->written.clear();
        ASSERT_TRUE(SendCommand(b.s, b.link, kMode));
        EXPECT_EQ(b.line->written, kMode + "\r\n");
    }
}

// A second time-out in a row keeps the mark: the line after it still begins with CR LF. A new
// port starts clean.
TEST(SerialLink, BrokenLineMarkLastsUntilALineGoesOutWhole) {
    MemoryBench b;
    b.line->full = true;
    b.line->room = 4;
    SendCommand(b.s, b.link, kMode);
    WaitComIdle(b.s, b.link);
    b.line->room = 3; // the CR LF and one byte of the command
    SendCommand(b.s, b.link, kMode);
    EXPECT_EQ(b.line->written, kMode.substr(0, 4) + "\r\nA");
    WaitComIdle(b.s, b.link);
    b.line->full = false;
    b.line->written.clear();
    SendCommand(b.s, b.link, kMode);
    EXPECT_EQ(b.line->written, "\r\n" + kMode + "\r\n");

    b.line->full = true;
    b.line->room = 0;
    WaitComIdle(b.s, b.link);
    SendCommand(b.s, b.link, kMode);
    b.s.ComOpen = OpenSerial(b.s, b.link, kFakePath);
    b.line->full = false;
    b.line->written.clear();
    SendCommand(b.s, b.link, kMode);
    EXPECT_EQ(b.line->written, kMode + "\r\n");
}

TEST(SerialLink, TunerRunTimesOutOnPoll601) {
    MemoryBench b;
    ASSERT_TRUE(SendTune(b.s, b.link));
    for (int poll = 1; poll <= 600; ++poll) {
        b.Block();
        ASSERT_TRUE(b.s.ComBusy) << "poll " << poll;
    }
    b.Block();
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_FALSE(b.link.Acknowledged);
}

TEST(SerialLink, CommandWhileBusyIsDroppedAndLeavesTheExchangeAlone) {
    MemoryBench b;
    ASSERT_TRUE(SendCommand(b.s, b.link, kMode + "\r\n"));
    b.Block(kMode + "\r\n");
    EXPECT_FALSE(SendCommand(b.s, b.link, "AL~RW_PTT01\r\n"));
    EXPECT_EQ(b.line->written, kMode + "\r\n");
    b.Block("OK\r\n");
    EXPECT_TRUE(b.link.Acknowledged);
    EXPECT_EQ(b.Log().size(), 3u); // TX, echo, OK: no trace of the dropped line
}

TEST(SerialLink, EchoOfANewCommandIsNeverTakenForItsReply) {
    MemoryBench b;
    SendCommand(b.s, b.link, kMode);
    b.Block(kMode + "\r\nNG\r\n");
    ASSERT_FALSE(b.s.ComBusy);
    // After a refusal every further line counts as a reply, until the next command.
    SendCommand(b.s, b.link, "AL~RW_PTT01");
    b.Block("AL~RW_PTT01\r\n");
    EXPECT_TRUE(b.s.ComBusy);
    b.Block("OK\r\n");
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_TRUE(b.link.Acknowledged);
}

TEST(SerialLink, BurstIsReadInChunksAndNoiseCannotGrowTheLine) {
    MemoryBench b;
    b.Block(std::string(2000, 'x'));
    EXPECT_EQ(b.line->incoming.size(), 2000u - kRxChunk);
    b.Block();
    EXPECT_TRUE(b.line->incoming.empty());
    EXPECT_EQ(b.link.RxLine.size(), kRxLineMax);
    b.Block("\r");
    EXPECT_EQ(b.link.PortLog.back(), "RX:" + std::string(kRxLineMax, 'x'));
}

TEST(SerialLink, PortLogKeepsTheNewestLines) {
    MemoryBench b;
    for (int i = 0; i < 2500; ++i)
        b.Block("L" + std::to_string(i) + "\r");
    ASSERT_EQ(b.link.PortLog.size(), kPortLogMax);
    EXPECT_EQ(b.link.PortLog.front(), "RX:L500");
    EXPECT_EQ(b.link.PortLog.back(), "RX:L2499");
}

TEST(SerialLink, PollDoesNotRunInsideItself) {
    MemoryBench b;
    SendCommand(b.s, b.link, kMode);
    int nested = 0;
    // A log notice that processes events would run the block loop, and with it a poll.
    b.host.Logged = [&](const std::string&) {
        ++nested;
        PollSerial(b.s, b.link);
    };
    b.Block(kMode + "\r\nOK\r\nlater\r\n");
    EXPECT_EQ(nested, 3); // echo, OK, "later": each handled once, in order
    EXPECT_EQ(b.Log().back(), "RX:later");
    EXPECT_TRUE(b.link.Acknowledged);
    EXPECT_EQ(b.link.ReplyWait, 0);
}

TEST(SerialLink, CloseEndsTheExchangeAndDrains) {
    MemoryBench b;
    SendCommand(b.s, b.link, kMode);
    ASSERT_TRUE(b.s.ComBusy);
    CloseSerial(b.s, b.link);
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_FALSE(b.s.ComOpen);
    EXPECT_TRUE(b.line->closed);
    EXPECT_EQ(b.line->lastDrainMs, kCloseDrainMs);
    WaitComIdle(b.s, b.link); // returns at once
    b.s.ComOpen = OpenSerial(b.s, b.link, kFakePath);
    EXPECT_TRUE(SendCommand(b.s, b.link, kMode));
}

TEST(SerialLink, VanishedPortClosesTheLinkAndShowsComFail) {
    for (const bool onWrite : {false, true}) {
        SCOPED_TRACE(onWrite ? "write fails" : "poll fails");
        MemoryBench b;
        if (!onWrite)
            SendCommand(b.s, b.link, kMode);
        b.line->gone = true;
        if (onWrite)
            SendCommand(b.s, b.link, kMode);
        else
            b.Block();
        EXPECT_FALSE(b.s.ComOpen);
        EXPECT_FALSE(b.s.ComBusy);
        EXPECT_EQ(b.link.ComHandle, nullptr);
        EXPECT_EQ(b.status, std::vector<std::string>{kComFailText});
        WaitComIdle(b.s, b.link);
        EXPECT_FALSE(SendCommand(b.s, b.link, kMode));
    }
}

TEST(SerialLink, FallbackTimerPollsOnlyWhileNoBlocksFlow) {
    // Blocks every 50 ms and the timer ticking beside them: the time-out stays 21 blocks.
    MemoryBench flowing;
    SendCommand(flowing.s, flowing.link, kMode);
    int blocks = 0;
    while (flowing.s.ComBusy && blocks < 100) {
        flowing.now += 25;
        SerialFallbackTick(flowing.s, flowing.link);
        flowing.now += 25;
        SerialFallbackTick(flowing.s, flowing.link);
        flowing.Block();
        ++blocks;
    }
    EXPECT_EQ(blocks, kReplyPolls + 1);

    // No blocks at all: after 200 ms of silence the timer polls every 50 ms.
    MemoryBench idle;
    SendCommand(idle.s, idle.link, kMode);
    while (idle.s.ComBusy && idle.now < 10000) {
        idle.now += 10;
        SerialFallbackTick(idle.s, idle.link);
    }
    EXPECT_EQ(idle.now, kFallbackIdleMs + kReplyPolls * kPollPeriodMs);
}

TEST(SerialLink, WaitEndsWithoutBlocksAndWithoutATimer) {
    MemoryBench b; // the pump runs nothing, the clock moves only while the wait rests
    SendCommand(b.s, b.link, kMode);
    WaitComIdle(b.s, b.link);
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_LE(b.now, kFallbackIdleMs + (kReplyPolls + 1) * kPollPeriodMs);

    SendTune(b.s, b.link);
    const std::int64_t start = b.now;
    WaitComIdle(b.s, b.link);
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_GE(b.now - start, 600 * kPollPeriodMs);
    EXPECT_LE(b.now - start, kFallbackIdleMs + 601 * kPollPeriodMs);
}

TEST(SerialLink, WaitInsideAPollStillEnds) {
    // A handler run from inside a poll (say, by a log notice that pumps events) waits for the
    // link: no poll can run, so only the wall-time bound ends the wait.
    MemoryBench b;
    SendCommand(b.s, b.link, kMode);
    b.link.Polling = true;
    WaitComIdle(b.s, b.link);
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_GT(b.now, (kReplyPolls + 1) * kPollPeriodMs);
    EXPECT_LT(b.now, 10000);
}

TEST(SerialLink, NestedSenderInsideTheWaitWritesFirst) {
    MemoryBench b;
    SendCommand(b.s, b.link, kMode);
    bool nestedSent = false;
    b.host.Pump = [&] {
        b.Block(b.link.Exchange == 1 ? kMode + "\r\nOK\r\n" : "");
        if (!nestedSent && !b.s.ComBusy) { // a user event handled inside the pump
            nestedSent = SendCommand(b.s, b.link, "AL~RW_PTT00");
        }
    };
    WaitComIdle(b.s, b.link);
    EXPECT_TRUE(nestedSent);
    EXPECT_FALSE(b.s.ComBusy); // the outer wait also waited out the nested exchange
    EXPECT_EQ(b.line->written, kMode + "\r\nAL~RW_PTT00\r\n");
}

// A caller waiting on an event of its own (a transmit output that failed) ends the wait at the
// first yes of its giveUp, however long the radio would take, and the link is free for the next
// line at once.
TEST(SerialLink, AWaitEndsAtTheCallersGiveUp) {
    MemoryBench b;
    b.host.Pump = [&] { b.Block(); }; // a radio that never answers, blocks flowing
    SendTune(b.s, b.link);            // its answer may take 30 s
    int asked = 0;
    WaitComIdle(b.s, b.link, [&] { return ++asked == 3; });
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_LE(b.now, 2) << "a rest of 1 ms between two asks";
    EXPECT_TRUE(SendCommand(b.s, b.link, kMode));
}

// Once the program ends, on a radio that never answers and without blocks (only the fallback
// polls run): the tuner run asked before is not waited for at all; the lines that put the radio
// back, sent after, are all written, and their waits together end by the budget after the end
// began, where each alone would take more than a second.
TEST(SerialLink, OnceTheProgramEndsTheWaitsShareOneBudget) {
    MemoryBench b;
    bool ending = false;
    b.host.Abandoned = [&] { return ending; };
    SendTune(b.s, b.link);
    ending = true;
    const std::int64_t start = b.now;
    WaitComIdle(b.s, b.link);
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_EQ(b.now, start) << "the exchange begun before the end is given up at once";
    const std::vector<std::string> back = {"AL~RW_PTT00", kMode, "AL~RW_RFG03"};
    std::string lines = kTuneLine;
    for (const std::string& line : back) {
        ASSERT_TRUE(SendCommand(b.s, b.link, line)) << line;
        lines += line + "\r\n";
        WaitComIdle(b.s, b.link);
        EXPECT_FALSE(b.s.ComBusy);
    }
    EXPECT_EQ(b.line->written, lines);
    EXPECT_GE(b.now - start, kQuitLinkBudgetMs) << "the first line back was waited for";
    EXPECT_LE(b.now - start, kQuitLinkBudgetMs + 2);
}

TEST(SerialLink, OpenComPortOpensTheSavedPortOrOnAFirstStartTheFirstListedOne) {
    struct Case {
        const char* name;
        std::vector<std::string> ports;
        std::string saved;
        bool unreadableSettings;
        int index;
        std::string kept; // ComNoStr afterwards
        bool open;
        std::string logged;
        bool folderUnusable = false; // of the unreadable settings: their folder cannot be used
    };
    const std::vector<Case> cases = {
        {"saved port listed",
         {"/dev/ttyS0", kFakePath},
         kFakePath,
         false,
         1,
         kFakePath,
         true,
         std::string(kFakePath) + " Open"},
        // An adapter unplugged for this start: nothing else opens, and the name is kept.
        {"saved port not listed",
         {kFakePath, "/dev/ttyS0"},
         "/dev/ttyUSB7",
         false,
         -1,
         "/dev/ttyUSB7",
         false,
         "/dev/ttyUSB7 not found"},
        {"saved port, no ports",
         {},
         "/dev/ttyUSB0",
         false,
         -1,
         "/dev/ttyUSB0",
         false,
         "/dev/ttyUSB0 not found"},
        {"first start: first",
         {kFakePath},
         "",
         false,
         0,
         kFakePath,
         true,
         std::string(kFakePath) + " Open"},
        {"first start, first port fails",
         {"/dev/ttyS0", kFakePath},
         "",
         false,
         0,
         "/dev/ttyS0",
         false,
         "/dev/ttyS0 Open fail"},
        {"first start, no ports", {}, "", false, 0, "", false, " Open fail"},
        // A settings file that is there but unreadable is no first start.
        {"unreadable settings", {kFakePath}, "", true, -1, "", false, kNoSavedPortText},
        {"unusable settings folder",
         {kFakePath},
         "",
         true,
         -1,
         "",
         false,
         kNoSettingsFolderText,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBench b;
        CloseSerial(b.s, b.link);
        b.link.PortLog.clear();
        b.s.ComNoStr = c.saved;
        b.s.SettingsUnreadable = c.unreadableSettings;
        b.s.SettingsFolderUnusable = c.folderUnusable;
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenSavedPort(b.s, b.link, c.ports), c.index);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(b.s.ComNoStr, c.kept);
        EXPECT_EQ(b.s.ComOpen, c.open);
        EXPECT_EQ(b.Log(), std::vector<std::string>{c.logged});
        EXPECT_EQ(b.status.back(), c.open ? c.kept : std::string(kComFailText));
        if (c.index < 0) {
            EXPECT_NE(err.find(c.logged), std::string::npos) << err;
        }
    }
}

TEST(SerialLink, FindComPort) {
    const std::vector<std::string> ports = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB0"};
    EXPECT_EQ(FindListedPort(ports, ""), -1);
    EXPECT_EQ(FindListedPort(ports, "/dev/ttyUSB0"), 1);
    EXPECT_EQ(FindListedPort(ports, "/dev/ttyusb0"), -1);
    EXPECT_EQ(FindListedPort({}, "/dev/ttyS0"), -1);
}

} // namespace
