// The link end to end: the termios port on a pseudo-terminal, the simulated radio on its
// master side. Byte-exact lines also prove the port is raw (no LF expansion, no CR to LF, no
// echo from the line discipline).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "radio/radio_commands.h"
#include "tests/radio/link_fixture.h"

namespace {

// A macro rather than a function because ASSERT_* returns from the enclosing test body; it
// declares bench b and stops the test if the simulator did not start or the port did not open.
#define OPEN_BENCH(b)                                                                              \
    PtyBench b;                                                                                    \
    ASSERT_TRUE(b.sim.Ok()) << b.sim.Error();                                                      \
    ASSERT_TRUE(b.Open())

// Services the radio until it has seen `lines` command lines (bounded).
void AwaitLines(PtyBench& b, std::size_t lines) {
    // At most 500 services, so a radio that never sees the lines ends the loop instead of hanging;
    // callers check the state afterwards.
    for (int i = 0; i < 500 && b.sim.Lines().size() < lines; ++i)
        b.sim.Service(2);
}

TEST(PtyRadio, EveryCommandLineArrivesExactly) {
    OPEN_BENCH(b);
    b.s.FreqVesk = 14212000;
    b.s.RF_GAIN = 3;
    b.s.RadioMode = MODE_USB;
    SendRadioState(b.s, b.shared, b.link);
    WaitComIdle(b.s, b.link);
    // The four mode lines are sent with no wait between them, yet they arrive in order after
    // RFM00, because SendMode itself waits for the link.
    for (int mode : {MODE_AM, MODE_FM, MODE_CW, MODE_LSB}) {
        b.s.RadioMode = mode;
        SendMode(b.s, b.link);
    }
    const auto sendAfterWait = [&](auto send) {
        WaitComIdle(b.s, b.link);
        EXPECT_TRUE(send());
    };
    sendAfterWait([&] { return SendTxPower(b.s, b.link, 1); });
    sendAfterWait([&] { return SendRfGain(b.s, b.link, 0); });
    sendAfterWait([&] { return SendPtt(b.s, b.link, true); });
    sendAfterWait([&] { return SendPtt(b.s, b.link, false); });
    sendAfterWait([&] { return SendTune(b.s, b.link); });
    WaitComIdle(b.s, b.link);
    EXPECT_TRUE(b.link.Acknowledged);

    // The sync sends PTT off, the dial, the RF gain and the mode, in that order; the dial is
    // written as eight digits.
    const std::vector<std::string> lines = {
        "AL~RW_PTT00", "AL~RW_RXF14212000", "AL~RW_RFG03", "AL~RW_RFM00", "AL~RW_RFM04",
        "AL~RW_RFM05", "AL~RW_RFM02",       "AL~RW_RFM01", "AL~RW_PWR01", "AL~RW_RFG00",
        "AL~RW_PTT01", "AL~RW_PTT00",       "AL~RS_TUN",
    };
    std::string wire;
    // Each line ends with CR LF; comparing the raw received bytes shows the port translates
    // nothing.
    for (const std::string& l : lines)
        wire += l + "\r\n";
    EXPECT_EQ(b.sim.Received(), wire);
    EXPECT_EQ(b.sim.Lines(), lines);

    const TSimModel& m = b.sim.Model();
    EXPECT_EQ(m.dial, 14212000);
    EXPECT_EQ(m.mode, "01");
    EXPECT_EQ(m.rfGain, 0);
    EXPECT_EQ(m.power, 1);
    EXPECT_FALSE(m.ptt);
    EXPECT_EQ(m.tunerRuns, 1);
    // Every exchange was answered in full: TX, echo, OK.
    EXPECT_EQ(b.link.PortLog.size(), 3 * lines.size());
    EXPECT_EQ(b.link.PortLog[1], "RX:AL~RW_PTT00 (same)");
}

TEST(PtyRadio, DialGridAndLimits) {
    OPEN_BENCH(b);
    b.s.FreqVesk = 14200000;
    b.s.FreqIQ = -12000;
    EXPECT_TRUE(SendDialFreq(b.s, b.shared, b.link, 14212345));
    // 14212345 Hz is cut to the 10 Hz grid, 14212340, and the 5 Hz left over is added to FreqIQ:
    // -12000 + 5 = -11995.
    EXPECT_EQ(b.s.FreqVesk, 14212340);
    EXPECT_EQ(b.s.FreqIQ, -11995);

    struct Case {
        int hz;
        bool ok;
    };
    // Each limit is accepted, and a value one Hz beyond it is refused.
    for (const Case c :
         {Case{30000, true}, Case{34999990, true}, Case{29999, false}, Case{34999991, false}}) {
        WaitComIdle(b.s, b.link);
        const int vesk = b.s.FreqVesk;
        const int iq = b.s.FreqIQ;
        EXPECT_EQ(SendDialFreq(b.s, b.shared, b.link, c.hz), c.ok) << c.hz;
        // A refused dial starts no exchange and leaves both frequency fields as they were.
        if (!c.ok) {
            EXPECT_FALSE(b.s.ComBusy) << c.hz;
            EXPECT_EQ(b.s.FreqVesk, vesk);
            EXPECT_EQ(b.s.FreqIQ, iq);
        }
    }
    WaitComIdle(b.s, b.link);
    b.sim.Service(20);
    // Only the accepted dials reach the radio, zero-padded to eight digits.
    EXPECT_EQ(b.sim.Received(), "AL~RW_RXF14212340\r\nAL~RW_RXF00030000\r\nAL~RW_RXF34999990\r\n");
    EXPECT_EQ(b.sim.Model().dial, 34999990);
}

TEST(PtyRadio, ModeWhileBusyGoesOutAfterTheExchange) {
    struct Case {
        const char* name;
        TSimAction first;
        int minBlocks; // blocks the mode has to wait at least
        bool firstAcknowledged;
    };
    // The gain line is answered late, only echoed, or ignored; without an OK the exchange ends
    // only after kReplyPolls blocks, so the mode waits at least kReplyPolls + 1.
    const Case cases[] = {
        {"reply after 8 services", TSimAction::Reply("OK", 8), 1, true},
        {"echo, no reply", TSimAction::Echo(), kReplyPolls + 1, false},
        {"nothing at all", TSimAction::Quiet(), kReplyPolls + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_BENCH(b);
        b.sim.Script(c.first);
        b.s.RadioMode = MODE_CW;
        ASSERT_TRUE(SendRfGain(b.s, b.link, 2));
        bool firstAck = false;
        int blocksWhenSent = -1;
        // Runs when the mode line is logged as sent: it records the block count at that moment and
        // whether the gain line's OK came before it.
        b.host.Logged = [&](const std::string& line) {
            if (line == "TX:AL~RW_RFM02") {
                blocksWhenSent = b.blocks;
                firstAck = std::find(b.link.PortLog.begin(), b.link.PortLog.end(), "RX:OK") !=
                           b.link.PortLog.end();
            }
        };
        SendMode(b.s, b.link);
        EXPECT_GE(blocksWhenSent, c.minBlocks);
        EXPECT_LE(blocksWhenSent, kReplyPolls + 1);
        EXPECT_EQ(firstAck, c.firstAcknowledged);
        WaitComIdle(b.s, b.link);
        EXPECT_EQ(b.sim.Lines(), (std::vector<std::string>{"AL~RW_RFG02", "AL~RW_RFM02"}));
        EXPECT_EQ(b.sim.Model().mode, "02");
    }
}

TEST(PtyRadio, SplitRepliesNoiseAndBursts) {
    OPEN_BENCH(b);
    b.sim.Script(TSimAction::SplitReply("OK", 5));
    SendRfGain(b.s, b.link, 1);
    WaitComIdle(b.s, b.link);
    EXPECT_TRUE(b.link.Acknowledged);

    // Noise at the wrong speed, then a 2000-byte burst without a CR: logged, capped, and the
    // next command still works.
    b.sim.Script(TSimAction::Raw("\x80\xfe\x00garbage\r"));
    SendRfGain(b.s, b.link, 2);
    WaitComIdle(b.s, b.link);
    EXPECT_FALSE(b.link.Acknowledged);
    b.sim.Script(TSimAction::Raw(std::string(2000, 'z')));
    SendRfGain(b.s, b.link, 3);
    WaitComIdle(b.s, b.link);
    // The 2000 bytes with no CR are capped at kRxLineMax; the line is cleared so that the mode
    // reply is read from an empty buffer.
    EXPECT_EQ(b.link.RxLine.size(), kRxLineMax);
    b.link.RxLine.clear();
    SendMode(b.s, b.link);
    WaitComIdle(b.s, b.link);
    EXPECT_TRUE(b.link.Acknowledged);
}

TEST(PtyRadio, ClosingDuringAnExchangeFreesTheLink) {
    OPEN_BENCH(b);
    b.sim.Script(TSimAction::Quiet());
    SendPtt(b.s, b.link, false);
    // Waiting until the radio has seen the PTT line ensures the link is mid-exchange when it is
    // closed.
    AwaitLines(b, 1);
    ASSERT_TRUE(b.s.ComBusy);
    CloseSerial(b.s, b.link);
    EXPECT_FALSE(b.s.ComBusy);
    ASSERT_TRUE(b.Open());
    EXPECT_TRUE(SendMode(b.s, b.link));
    WaitComIdle(b.s, b.link);
    EXPECT_TRUE(b.link.Acknowledged);
    EXPECT_EQ(b.sim.Model().mode, "00");
}

TEST(PtyRadio, FallbackTimerEndsTheWaitWhenNoBlocksArrive) {
    OPEN_BENCH(b);
    // With no blocks, only WaitComIdle's own fallback polls run; the test requires them to end the
    // wait in under ten seconds.
    b.blocksFlow = false; // capture stopped: only the wait's own fallback polls run
    b.sim.Script(TSimAction::Echo());
    SendRfGain(b.s, b.link, 1);
    const auto start = std::chrono::steady_clock::now();
    WaitComIdle(b.s, b.link);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(b.blocks, 0);
    // The fallback polls read the echo as block polls would.
    EXPECT_EQ(b.Log(), (std::vector<std::string>{"TX:AL~RW_RFG01", "RX:AL~RW_RFG01 (same)"}));
}

TEST(PtyRadio, PortThatCannotBeOpenedIsReported) {
    PtyBench b("/dev/ttyVnotlisted");
    b.host.Opener = nullptr; // the program's own opener
    // mkstemp makes a regular file, so the termios opener fails on it with "not a terminal".
    char file[] = "/tmp/rvv_notaport_XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct Case {
        std::vector<std::string> ports;
        TPortOpener opener;
        const char* reason;
    };
    const Case cases[] = {
        {{"/dev/ttyVnotlisted"}, nullptr, "not a listed serial port"},
        {{file}, OpenTermiosPort, "not a terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        b.host.Opener = c.opener;
        b.s.ComNoStr.clear();
        // stderr is captured so that each case's failure reason can be found in it.
        testing::internal::CaptureStderr();
        OpenSavedPort(b.s, b.link, c.ports);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(b.s.ComOpen);
        // Both failures are logged the same way and leave kComFailText as the last status.
        EXPECT_EQ(b.link.PortLog.back(), c.ports[0] + " Open fail");
        EXPECT_EQ(b.status.back(), kComFailText);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    ::unlink(file);
}

TEST(PtyRadio, RadioThatHangsUpClosesTheLink) {
    OPEN_BENCH(b);
    b.sim.Script(TSimAction::Quiet());
    SendPtt(b.s, b.link, true);
    AwaitLines(b, 1);
    // The radio hangs up mid-exchange; the wait must close the link and report the failure exactly
    // once.
    b.sim.Hangup();
    WaitComIdle(b.s, b.link);
    EXPECT_FALSE(b.s.ComOpen);
    EXPECT_FALSE(b.s.ComBusy);
    EXPECT_EQ(b.status, std::vector<std::string>{kComFailText});
}

} // namespace
