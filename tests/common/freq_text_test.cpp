/*
 * Pins the texts and numbers the frequency readout is built from: hertz turned into a dotted
 * megahertz text, decimals parsed and laid out as they are typed, a capped string length and an
 * int split into little-endian bytes. Each test is a table of inputs with the exact text or value
 * expected, so a change to padding, signs or length limits shows as one failing row. The locale
 * test first switches to a decimal comma through GermanLocale and skips when none can be had.
 */
#include "common/freq_text.h"
#include "common/le_bytes.h"
#include "tests/common/locale_guard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every row expects twelve characters: the megahertz right-aligned in four places, then kilohertz
// and hertz as three digits each behind a point, so 14212000 gives "  14.212.000".
TEST(FreqToText, Table) {
    const struct {
        int hz;
        const char* text;
    } cases[] = {
        {14212000, "  14.212.000"}, {500000, "   0.500.000"},  {1234567890, "1234.567.890"},
        {0, "   0.000.000"},        {7000, "   0.007.000"},    {-12000, "   0.-12.000"},
        {INT_MAX, "2147.483.647"},  {INT_MIN, "-214.748.364"}, {-5, "   0.000.0-5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreqToText(c.hz), c.text) << c.hz;
}

// The last sign anywhere in the text decides, so "+-2" is negative and "-+2" positive. Points
// after the first are dropped, so "1.2.3" gives 1.23. A blank, comma or letter makes the whole
// text 0, and reading ends at an embedded NUL.
TEST(ParseDecimal, Table) {
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"14.212", 14.212}, {"-3.5", -3.5},    {"3.5-", -3.5},
        {"+-2", -2.0},      {"-+2", 2.0},      {"1.2.3", 1.23},
        {"1 2", 0.0},       {"1,5", 0.0},      {".", 0.0},
        {"", 0.0},          {"7.100000", 7.1}, {"0.000001", 1e-6},
        {"12a", 0.0},       {" 1", 0.0},       {std::string("2\0x", 3), 2.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

// A text of 999 characters is still read, while one of 1000 gives 0.
TEST(ParseDecimal, LengthLimit) {
    const std::string t999 = "1." + std::string(997, '0');
    const std::string t1000 = t999 + "0";
    EXPECT_DOUBLE_EQ(ParseDecimal(t999), 1.0);
    EXPECT_DOUBLE_EQ(ParseDecimal(t1000), 0.0);
}

// The snprintf check shows the comma locale really is in force, so the dotted results around it
// show that parsing and formatting keep to points regardless.
TEST(ParseDecimal, IgnoresTheUserLocale) {
    GermanLocale de;
    if (!de.Active())
        GTEST_SKIP() << "no German locale here and none could be built with localedef";
    EXPECT_DOUBLE_EQ(ParseDecimal("14.212"), 14.212);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 3.5);
    ASSERT_STREQ(buf, "3,5") << "the German locale is not in force";
    EXPECT_DOUBLE_EQ(ParseDecimal("14,212"), 0.0);
    EXPECT_EQ(FreqToText(14212000), "  14.212.000");
    EXPECT_EQ(FormatFreqText("14.2"), "  14.2      ");
}

// Until a point is typed, the entry shows after one blank in a nineteen-character field. From the
// point on, it is the twelve-character readout with a point added after the third decimal. Five
// decimals fit, and a sixth gives "B".
TEST(FormatFreqText, TypingAFrequency) {
    // What the readout shows after each key of "14.212" and then the sixth decimal.
    const struct {
        const char* entry;
        const char* shown;
    } steps[] = {
        {"1", " 1                 "}, {"14", " 14                "}, {"14.", "  14.       "},
        {"14.2", "  14.2      "},     {"14.21", "  14.21     "},     {"14.212", "  14.212.   "},
        {"14.2123", "  14.212.3  "},  {"14.21234", "  14.212.34 "},  {"14.212345", "B"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(FormatFreqText(s.entry), s.shown) << s.entry;
}

// Four megahertz digits give "A" even with decimals behind them, and a missing megahertz part
// shows as 0.
TEST(FormatFreqText, EdgesAndMarkers) {
    EXPECT_EQ(FormatFreqText("1234"), "A");
    EXPECT_EQ(FormatFreqText("1234.5"), "A") << "too many megahertz digits wins over decimals";
    EXPECT_EQ(FormatFreqText("."), "   0." + std::string(7, ' '));
    EXPECT_EQ(FormatFreqText(".5"), "   0.5      ");
    EXPECT_EQ(FormatFreqText("145"), " 145" + std::string(15, ' '));
    EXPECT_EQ(FormatFreqText(""), std::string(19, ' '));
    EXPECT_EQ(FormatFreqText("1.2.3"), "   1.23     ") << "later points are dropped";
}

// A null pointer counts 0 and counting stops at 1001, so the last buffer, with no NUL at all, is
// read no further than its 1001 bytes.
TEST(BoundedStrLen, CountsUpTo1001) {
    const std::string big(5000, 'x');
    EXPECT_EQ(BoundedStrLen(""), 0);
    EXPECT_EQ(BoundedStrLen("abc"), 3);
    EXPECT_EQ(BoundedStrLen(std::string(1000, 'x').c_str()), 1000);
    EXPECT_EQ(BoundedStrLen(big.c_str()), 1001);
    EXPECT_EQ(BoundedStrLen(nullptr), 0);
    // Exactly 1001 readable bytes and no NUL: the count must not read past them.
    std::vector<char> exact(1001, 'y');
    EXPECT_EQ(BoundedStrLen(exact.data()), 1001);
}

// 9600 is 0x2580, so its bytes are 0x80, 0x25, 0, 0, and negative values give their
// two's-complement bytes. The pointer form writes four bytes: 258 (0x0102) puts 2 at raw[1] and 1
// at raw[2], and the guards on either side keep their 9.
TEST(IntToLeBytes, LowestByteFirst) {
    using B = std::array<std::uint8_t, 4>;
    EXPECT_EQ(IntToLeBytes(0x12345678), (B{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(IntToLeBytes(9600), (B{0x80, 0x25, 0, 0}));
    EXPECT_EQ(IntToLeBytes(INT_MAX), (B{0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(IntToLeBytes(-1), (B{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(IntToLeBytes(INT_MIN), (B{0, 0, 0, 0x80}));
    std::uint8_t raw[6] = {9, 9, 9, 9, 9, 9};
    IntToLeBytes(258, raw + 1);
    EXPECT_EQ(raw[0], 9);
    EXPECT_EQ(raw[1], 2);
    EXPECT_EQ(raw[2], 1);
    EXPECT_EQ(raw[5], 9);
}

} // namespace
