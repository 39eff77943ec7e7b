// The result display drawn into its bitmap: the dot-matrix text and its places, the boxed
// labels, the status strip and level bar, and the glyph look-up. No window is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analyser/ui/glyph_font.h"
#include "analyser/ui/result_display.h"

namespace {

using namespace lumet;

// The smallest rectangle holding every pixel of colour c: {left, top, right, bottom}, right and
// bottom included; left > right when there is none.
std::array<int, 4> BoundsOf(const Bitmap24& b, TColor c, int fromY = 0, int toY = 1 << 30) {
    std::array<int, 4> r{1 << 30, 1 << 30, -1, -1};
    for (int y = std::max(0, fromY); y < std::min(b.Height(), toY); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (b.Pixel(x, y) == c) {
                r[0] = std::min(r[0], x);
                r[1] = std::min(r[1], y);
                r[2] = std::max(r[2], x);
                r[3] = std::max(r[3], y);
            }
        }
    }
    return r;
}

TEST(ResultDisplay, DrawsOnlyWhenTextOrKindChange) {
    TResultDisplay d;
    d.ShowResult("", kResultBlank); // the start pair (" ", 1) differs: drawn
    EXPECT_EQ(d.Drawings, 1);
    d.ShowResult("", kResultBlank);
    EXPECT_EQ(d.Drawings, 1);
    d.ShowResult("88.5", kResultCtcss);
    d.ShowResult("88.5", kResultCtcss);
    EXPECT_EQ(d.Drawings, 2);
    d.ShowResult("88.5", kResultDcs); // same text, other kind
    EXPECT_EQ(d.Drawings, 3);
    // The pair that unchecking "A" leaves makes the next blank drawing happen.
    d.ShowResult("", kResultBlank);
    d.ForceNextDrawing();
    d.ShowResult("", kResultBlank);
    EXPECT_EQ(d.Drawings, 5);
}

TEST(ResultDisplay, TextsAreCentredOnTheDotMatrix) {
    struct Row {
        const char* text;
        int left; // first lit column (the digit 8 lights its first glyph column)
    } rows[] = {{"88888", 5}, {"888", 41}, {"8", 77}};
    for (const Row& row : rows) {
        TResultDisplay d;
        d.ShowResult(row.text, kResultDtmf);
        const auto box = BoundsOf(d.Bitmap, kLitColor, 0, kStripY);
        EXPECT_EQ(box[0], row.left) << row.text;
        EXPECT_EQ(box[1], kResultTextY) << row.text;
        EXPECT_EQ(ResultTextX(static_cast<int>(std::string(row.text).size())), row.left);
        // Every lit pixel is a dot of the matrix: 5 x 5 pixels on the 6-pixel pitch.
        for (int y = 0; y < kStripY; ++y)
            for (int x = 0; x < kResultWidth; ++x)
                if (d.Bitmap.Pixel(x, y) == kLitColor) {
                    ASSERT_NE((x - 4) % 6, 0) << row.text << " " << x << "," << y;
                    ASSERT_NE((y - 4) % 6, 0) << row.text << " " << x << "," << y;
                }
    }
}

TEST(ResultDisplay, KindLabelLitForResultsAndDimForTheBlank) {
    TResultDisplay d;
    d.ShowResult("", kResultBlank);
    const auto dim = BoundsOf(d.Bitmap, kDimColor, kStripY);
    EXPECT_EQ(dim[0], kResultLabelX);
    EXPECT_EQ(BoundsOf(d.Bitmap, kLitColor)[2], -1); // nothing lit at all
    d.ShowResult("023", kResultDcs);
    const auto lit = BoundsOf(d.Bitmap, kLitColor, kStripY);
    EXPECT_EQ(lit[0], kResultLabelX);
    EXPECT_EQ(lit[2], kResultLabelX + 6 * 3 + 4); // "DCS": three glyphs
    d.ShowResult("x", 9);                         // no label for an unknown kind
    EXPECT_EQ(BoundsOf(d.Bitmap, kLitColor, kStripY)[2], -1);
}

TEST(LabelText, BoxIsSevenHighAndSixPerGlyphPlusFiveWide) {
    for (int kind = 0; kind <= 5; ++kind) {
        const TLabel label = ResultKindLabel(kind);
        const int n = LabelLength(label);
        Bitmap24 b(120, 20);
        b.Fill(0);
        DrawLabelText(label, 10, 4, b, 0xFFFFFF);
        const auto box = BoundsOf(b, 0xFFFFFF);
        EXPECT_EQ(box[0], 10) << kind;
        EXPECT_EQ(box[2] - box[0] + 1, 6 * n + 5) << kind;
        EXPECT_EQ(box[1], 5) << kind;
        EXPECT_EQ(box[3] - box[1] + 1, 7) << kind;
        // The letters are cut out: the middle row of the box is not solid.
        int holes = 0;
        for (int x = 12; x < 12 + 6 * n; ++x)
            holes += b.Pixel(x, 8) == 0;
        EXPECT_GT(holes, n) << kind;
    }
    // Each status label fits before the next part of the strip.
    EXPECT_LE(kOpenLabelX + 6 * LabelLength(SquelchOpenLabel()) + 5, kResultLabelX);
    EXPECT_LE(kResultLabelX + 6 * LabelLength(ResultKindLabel(1)) + 5, kMatchLabelX);
    EXPECT_LE(kMatchLabelX + 6 * LabelLength(ToneMatchLabel()) + 5, kOverLabelX);
    EXPECT_LE(kOverLabelX + 6 * LabelLength(InputOverLabel()) + 5, kLevelBarLeft);
}

// The lit strokes of the level bar (its odd columns 129 .. 177).
int LitStrokes(const Bitmap24& b) {
    int n = 0;
    for (int x = kLevelBarLeft; x < kLevelBarLeft + kLevelBarWidth; ++x) {
        const TColor c = b.Pixel(x, kLevelBarTop + 3);
        if (x % 2 == 0)
            EXPECT_EQ(c, kPanelColor) << x; // every second column is background
        else
            n += c == kLitColor;
    }
    return n;
}

TEST(StatusStrip, LevelBarAndOverLabelFollowThePeak) {
    struct Row {
        const char* name;
        std::vector<double> monitor;
        int strokes;
        bool over;
    } rows[] = {
        {"silence", std::vector<double>(4800, 0.0), 0, false},
        {"all negative", std::vector<double>(4800, -32000.0), 0, false},
        {"peak 30000", {0.0, 30000.0, -31000.0}, 25, false},
        {"peak 30001", {30001.0}, 25, true},
        {"peak 32767", {32767.0}, 25, true},
        {"peak 1000", {1000.0}, 8, false}, // 9.8 ln 1000 - 50 = 17.7: columns 128..144
    };
    for (const Row& row : rows) {
        const TInputLevelReading level = MeasureInputLevel(row.monitor);
        TResultDisplay d;
        d.ShowResult("", kResultBlank);
        DrawStatusStrip(d.Bitmap, false, false, level);
        EXPECT_EQ(LitStrokes(d.Bitmap), row.strokes) << row.name;
        const TColor overColour = d.Bitmap.Pixel(kOverLabelX + 1, kStripY + 4);
        EXPECT_EQ(overColour, row.over ? kLitColor : kDimColor) << row.name;
    }
}

TEST(StatusStrip, MatchLabelLightsOnlyWithTheSquelchOpen) {
    struct Row {
        bool open, match, openLit, matchLit;
    } rows[] = {{false, false, false, false},
                {true, false, true, false},
                {false, true, false, false},
                {true, true, true, true}};
    for (const Row& row : rows) {
        Bitmap24 b(kResultWidth, kResultHeight);
        b.Fill(kPanelColor);
        DrawStatusStrip(b, row.open, row.match, TInputLevelReading{});
        EXPECT_EQ(b.Pixel(kOpenLabelX + 1, kStripY + 4), row.openLit ? kLitColor : kDimColor);
        EXPECT_EQ(b.Pixel(kMatchLabelX + 1, kStripY + 4), row.matchLit ? kLitColor : kDimColor);
    }
}

TEST(GlyphFont, CharactersMapOntoTheSeventyGlyphs) {
    EXPECT_EQ(GlyphIndexOf(' '), 0);
    EXPECT_EQ(GlyphIndexOf('0'), 16);
    EXPECT_EQ(GlyphIndexOf('A'), 33);
    EXPECT_EQ(GlyphIndexOf('a'), GlyphIndexOf('A'));
    EXPECT_EQ(GlyphIndexOf('z'), GlyphIndexOf('Z'));
    EXPECT_EQ(GlyphIndexOf('`'), 64);
    EXPECT_EQ(GlyphIndexOf('{'), 65);
    EXPECT_EQ(GlyphIndexOf('\x7f'), 69);
    // Outside the font: drawn blank.
    EXPECT_EQ(GlyphIndexOf('\n'), -1);
    EXPECT_EQ(GlyphIndexOf(static_cast<char>(0xE9)), -1);
    // Every glyph keeps its last column and its last row blank.
    for (const TGlyph& g : GlyphFont) {
        EXPECT_EQ(g[5], 0);
        for (std::uint8_t column : g)
            EXPECT_EQ(column & 0x80, 0);
    }
}

TEST(GlyphFont, TextOutsideTheFontIsBlankAndScaledDotsKeepTheirGap) {
    Bitmap24 b(60, 20);
    b.Fill(0);
    DrawFontText("\x01\xff\t", 0, 0, b, 0xFFFFFF, 1, 0);
    EXPECT_EQ(BoundsOf(b, 0xFFFFFF)[2], -1);
    // "|" at scale 3, gap 1: the middle column lit as 2 x 2 squares on a 3-pixel pitch; a gap
    // of the scale or more is taken as scale - 1.
    for (int gap : {1, 7}) {
        b.Fill(0);
        DrawFontText("|", 0, 0, b, 0xFFFFFF, 3, gap);
        const int dot = gap == 1 ? 2 : 1;
        EXPECT_EQ(b.Pixel(6, 0), 0xFFFFFFu);
        EXPECT_EQ(b.Pixel(6 + dot - 1, dot - 1), 0xFFFFFFu);
        EXPECT_EQ(b.Pixel(6 + dot, 0), 0u);
        EXPECT_EQ(b.Pixel(6, dot), 0u);
    }
    // The text stops at a NUL.
    b.Fill(0);
    DrawFontText(std::string_view("\0"
                                  "8",
                                  2),
                 0, 0, b, 0xFFFFFF, 1, 0);
    EXPECT_EQ(BoundsOf(b, 0xFFFFFF)[2], -1);
}

TEST(AnalysisView, ToneTextIsTheShortestDecimal) {
    EXPECT_EQ(ShortestToneText(88.5), "88.5");
    EXPECT_EQ(ShortestToneText(100.0), "100");
    EXPECT_EQ(ShortestToneText(254.1), "254.1");
}

} // namespace
