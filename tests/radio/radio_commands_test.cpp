// Builders refuse what the radio cannot take; senders keep the window's model in step.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "radio/radio_commands.h"
#include "tests/radio/link_fixture.h"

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

TEST(RadioCommands, ModeIsReadAfterTheWait) {
    MemoryBench b;
    SendCommand(b.s, b.link, "AL~RW_PTT00");
    b.s.RadioMode = MODE_LSB;
    // While the link is busy the user picks CW; the pump delivers the reply meanwhile.
    b.host.Pump = [&] {
        b.s.RadioMode = MODE_CW;
        b.Block("AL~RW_PTT00\r\nOK\r\n");
    };
    EXPECT_TRUE(SendMode(b.s, b.link));
    EXPECT_EQ(b.line->written, "AL~RW_PTT00\r\nAL~RW_RFM02\r\n");
}

} // namespace
