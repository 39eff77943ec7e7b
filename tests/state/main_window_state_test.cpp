/*
 * Tests for the main window's state: the defaults of a fresh MainWindowState, the overflow-free
 * dial-plus-offset sum, the zero-filled silence block of TSharedState, and SanitizeOptions. Each
 * sanitize case is a pair of functions: one writes out-of-range values into a fresh state and a
 * transmit-power int, the other checks what SanitizeOptions left there. Running each case from a
 * fresh state means only the spoiled fields differ from the defaults.
 */
#include "state/sanitize_options.h"
#include "state/shared_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(MainWindowState, FreshStartShowsUsbOn14200) {
    MainWindowState s;
    EXPECT_EQ(s.OperatingFreq(), 14200000);
    EXPECT_EQ(s.Mode, MODE_USB);
    EXPECT_EQ(s.IF_BW, 1);
    EXPECT_EQ(s.AF_FIL, 0);
    EXPECT_EQ(s.AGC, 1);
    EXPECT_EQ(s.GainPos, -150);
    EXPECT_EQ(s.SqlPos, -150);
}

// Sums that would pass an int limit stop at that limit instead of wrapping. kMax - 24000 plus
// 24000 lands exactly on kMax, and kMax plus 24000 stays kMax. OperatingFreq gives the same
// saturated result from FreqVesk and FreqIQ.
TEST(MainWindowState, DialPlusOffsetNeverOverflows) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    EXPECT_EQ(DialPlusOffset(14212000, -12000), 14200000);
    EXPECT_EQ(DialPlusOffset(kMax - 24000, 24000), kMax);
    EXPECT_EQ(DialPlusOffset(kMax, 24000), kMax);
    EXPECT_EQ(DialPlusOffset(kMin, -24000), kMin);
    MainWindowState s;
    s.FreqVesk = kMax;
    s.FreqIQ = 24000;
    EXPECT_EQ(s.OperatingFreq(), kMax);
}

TEST(SharedState, SilenceBlockIsOneBlockOfZeros) {
    TSharedState sh;
    EXPECT_EQ(sizeof(sh.SilenceBlock), 9600u);
    for (auto v : sh.SilenceBlock)
        ASSERT_EQ(v, 0);
}

struct SanitizeCase {
    const char* what;
    // The int reference is the transmit power, which SanitizeOptions takes beside the state.
    void (*spoil)(MainWindowState&, int&);
    void (*check)(const MainWindowState&, int);
};

const SanitizeCase kSanitizeCases[] = {
    {"mode past the table", [](MainWindowState& s, int&) { s.Mode = 5; },
     [](const MainWindowState& s, int) { EXPECT_EQ(s.Mode, MODE_USB); }},
    {"negative step", [](MainWindowState& s, int&) { s.STEP = -1; },
     [](const MainWindowState& s, int) { EXPECT_EQ(s.STEP, 1); }},
    {"rf gain, power, palettes",
     [](MainWindowState& s, int& p) {
         s.RF_GAIN = 4;
         p = 3;
         s.WFColor = 6;
         s.SpecOldNum = 3;
         s.ButtonColor = 99;
     },
     [](const MainWindowState& s, int p) {
         EXPECT_EQ(s.RF_GAIN, 3);
         EXPECT_EQ(p, 0);
         EXPECT_EQ(s.WFColor, 5);
         EXPECT_EQ(s.SpecOldNum, 2);
         EXPECT_EQ(s.ButtonColor, 0);
     }},
    {"filter choices become 0",
     [](MainWindowState& s, int&) {
         s.IF_BW = 7;
         s.AF_FIL = -2;
         s.AGC = 3;
     },
     [](const MainWindowState& s, int) {
         EXPECT_EQ(s.IF_BW, 0);
         EXPECT_EQ(s.AF_FIL, 0);
         EXPECT_EQ(s.AGC, 0);
     }},
    {"user IF bandwidth", [](MainWindowState& s, int&) { s.USerIFBW = 201; },
     [](const MainWindowState& s, int) { EXPECT_EQ(s.USerIFBW, 30); }},
    {"user AF edges crossed",
     [](MainWindowState& s, int&) {
         // Equal edges count as crossed, and both edges go back to 3 and 60, not just one of them.
         s.UserAFL = 50;
         s.UserAFH = 50;
     },
     [](const MainWindowState& s, int) {
         EXPECT_EQ(s.UserAFL, 3);
         EXPECT_EQ(s.UserAFH, 60);
     }},
    {"user AF high edge past 100",
     [](MainWindowState& s, int&) {
         // A high edge past 100 also resets the low edge, even though 10 was valid.
         s.UserAFL = 10;
         s.UserAFH = 101;
     },
     [](const MainWindowState& s, int) {
         EXPECT_EQ(s.UserAFL, 3);
         EXPECT_EQ(s.UserAFH, 60);
     }},
    {"gain positions clamp",
     [](MainWindowState& s, int&) {
         // These fields are clamped to the nearer limit (±150 or ±40), while the filter choices
         // above fall back to 0.
         s.GainPos = 999;
         s.SqlPos = -999;
         s.InGain = 41;
         s.WaterGainPos = -41;
         s.ModGainPos = 100;
         s.OutGainPos = -100;
     },
     [](const MainWindowState& s, int) {
         EXPECT_EQ(s.GainPos, 150);
         EXPECT_EQ(s.SqlPos, -150);
         EXPECT_EQ(s.InGain, 40);
         EXPECT_EQ(s.WaterGainPos, -40);
         EXPECT_EQ(s.ModGainPos, 40);
         EXPECT_EQ(s.OutGainPos, -40);
     }},
    {"frequencies out of range",
     [](MainWindowState& s, int&) {
         // -24001 is one past the -24000 that the in-range case keeps. Both frequencies take fixed
         // values rather than a clamp.
         s.FreqVesk = 35000000;
         s.FreqIQ = -24001;
     },
     [](const MainWindowState& s, int) {
         EXPECT_EQ(s.FreqVesk, 14212000);
         EXPECT_EQ(s.FreqIQ, -12000);
     }},
    {"values in range stay",
     [](MainWindowState& s, int& p) {
         // Each value sits on a limit the other cases cross (200, 0, 100, 24000, power 2), so the
         // limits are inclusive.
         s.Mode = MODE_AM;
         s.IF_BW = 4;
         s.USerIFBW = 200;
         s.UserAFL = 0;
         s.UserAFH = 100;
         s.FreqVesk = 30000;
         s.FreqIQ = 24000;
         p = 2;
     },
     [](const MainWindowState& s, int p) {
         EXPECT_EQ(s.Mode, MODE_AM);
         EXPECT_EQ(s.IF_BW, 4);
         EXPECT_EQ(s.USerIFBW, 200);
         EXPECT_EQ(s.UserAFL, 0);
         EXPECT_EQ(s.UserAFH, 100);
         EXPECT_EQ(s.FreqVesk, 30000);
         EXPECT_EQ(s.FreqIQ, 24000);
         EXPECT_EQ(p, 2);
     }},
};

TEST(SanitizeOptions, PutsOutsideValuesBackInRange) {
    for (const auto& c : kSanitizeCases) {
        // Failures name the case, because every case runs inside this single test.
        SCOPED_TRACE(c.what);
        MainWindowState s;
        int txPwr = 0;
        c.spoil(s, txPwr);
        SanitizeOptions(s, txPwr);
        c.check(s, txPwr);
    }
}

} // namespace
