/*
 * Checks the seven-segment drawing of the readout pixel by pixel: each glyph is drawn into a small
 * 24-bit bitmap and read back as rows of '#' and '.', then compared with a literal picture or with
 * the same glyphs drawn one at a time. Large digits are 14 by 22 and small ones 5 by 7. The text
 * operations are checked for where each character lands, which characters only advance, and that
 * drawing over any edge is clipped. PutPixel is checked last for its bounds and byte order.
 */
#include "common/seven_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;
// Art counts any non-zero pixel as lit, and white sets all three bytes of a pixel.
constexpr TColor kOn = 0xFFFFFF;

// A region of the bitmap as text: '#' for a lit pixel, '.' for black.
Rows Art(const Bitmap24& b, int x, int y, int w, int h) {
    // Each row of the picture is one scan line of the region read left to right, so a literal
    // fixture looks as the glyph does on screen.
    Rows rows;
    for (int r = y; r < y + h; ++r) {
        std::string row;
        for (int c = x; c < x + w; ++c)
            row += b.Pixel(c, r) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// The whole bitmap, for fixtures exactly as big as the bitmap drawn into.
Rows Art(const Bitmap24& b) {
    return Art(b, 0, 0, b.Width(), b.Height());
}

// The fixture moved by (dx, dy) inside a frame of its own size; what leaves the frame is lost.
Rows Shifted(const Rows& art, int dx, int dy) {
    // A source pixel at (x-dx, y-dy) shows at (x, y). For (-5, 0), fixture columns 5..13 move to
    // 0..8 and the right five columns stay black, which is what a digit drawn at x=-5 must show.
    const int h = static_cast<int>(art.size());
    const int w = static_cast<int>(art[0].size());
    Rows out(h, std::string(w, '.'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x - dx >= 0 && x - dx < w && y - dy >= 0 && y - dy < h)
                out[y][x] = art[y - dy][x - dx];
    return out;
}

// The 8 lights all seven segments, so it fixes where each one sits: bars across rows 0-1, 10-11
// and 20-21, and verticals two columns wide at each side.
const Rows kLargeEight = {
    ".############.", "..##########..", "#............#", "##..........##", "##..........##",
    "##..........##", "##..........##", "##..........##", "##..........##", "##..........##",
    "#..########..#", "..##########..", "#............#", "##..........##", "##..........##",
    "##..........##", "##..........##", "##..........##", "##..........##", "#............#",
    "..##########..", ".############.",
};

// The 1 is the two right-hand verticals of the 8 and nothing else.
const Rows kLargeOne = {
    "..............", "..............", ".............#", "............##", "............##",
    "............##", "............##", "............##", "............##", "............##",
    ".............#", "..............", ".............#", "............##", "............##",
    "............##", "............##", "............##", "............##", ".............#",
    "..............", "..............",
};

// The large point is a 2 by 2 square in the bottom two rows, at columns 2 and 3 of its six-column
// cell.
TEST(SevenSegment, LargeDigitsAndPoint) {
    Bitmap24 eight(14, 22);
    DrawLargeDigit(0, 0, eight, 8, kOn);
    EXPECT_EQ(Art(eight), kLargeEight);
    Bitmap24 one(14, 22);
    DrawLargeDigit(0, 0, one, 1, kOn);
    EXPECT_EQ(Art(one), kLargeOne);
    Bitmap24 point(6, 22);
    DrawLargePoint(0, 0, point, kOn);
    Rows expect(22, "......");
    expect[20] = expect[21] = "..##..";
    EXPECT_EQ(Art(point), expect);
}

// In text, small digits advance 6 pixels, five for the cell and one for the gap. Ten digits
// therefore end at column 60, where the point is a single pixel on the bottom row.
TEST(SevenSegment, SmallDigitsPointAndUnits) {
    // One cell per digit, drawn one by one so the fixture reads column by column.
    const Rows digits[10] = {
        {".###.", "#...#", "#...#", ".....", "#...#", "#...#", ".###."},
        {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."},
        {".###.", "....#", "....#", ".###.", "#....", "#....", ".###."},
        {".###.", "....#", "....#", ".###.", "....#", "....#", ".###."},
        {".....", "#...#", "#...#", ".###.", "....#", "....#", "....."},
        {".###.", "#....", "#....", ".###.", "....#", "....#", ".###."},
        {".###.", "#....", "#....", ".###.", "#...#", "#...#", ".###."},
        {".###.", "....#", "....#", ".....", "....#", "....#", "....."},
        {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
        {".###.", "#...#", "#...#", ".###.", "....#", "....#", ".###."},
    };
    for (int d = 0; d < 10; ++d) {
        Bitmap24 b(5, 7);
        DrawSmallDigit(0, 0, b, d, kOn);
        EXPECT_EQ(Art(b), digits[d]) << "digit " << d;
    }
    Bitmap24 text(68, 7);
    DrawSmallText(0, 0, text, "0123456789.", kOn, UNIT_NONE);
    for (int d = 0; d < 10; ++d) {
        Rows cell = digits[d];
        for (auto& row : cell)
            row += '.'; // the gap before the next cell
        EXPECT_EQ(Art(text, d * 6, 0, 6, 7), cell) << "cell " << d;
    }
    EXPECT_EQ(Art(text, 60, 0, 8, 7), (Rows{"........", "........", "........", "........",
                                            "........", "........", "#......."}))
        << "the point is one pixel and nothing follows without a unit";

    // Unit labels fill 15 by 7, with their top two rows blank.
    Bitmap24 khz(15, 7);
    DrawUnitLabel(0, 0, khz, UNIT_KHZ, kOn);
    EXPECT_EQ(Art(khz),
              (Rows{"...............", "...............", ".#...#..#......", ".#...#..#.####.",
                    ".#.#.####...#..", ".##..#..#..#...", ".#.#.#..#.####."}));
    Bitmap24 mhz(15, 7);
    DrawUnitLabel(0, 0, mhz, UNIT_MHZ, kOn);
    EXPECT_EQ(Art(mhz),
              (Rows{"...............", "...............", "#...#.#..#.....", "##.##.#..#.####",
                    "#.#.#.####...#.", "#...#.#..#..#..", "#...#.#..#.####"}));
    // The unit values 3 and -1 draw nothing at all.
    Bitmap24 none(15, 7);
    DrawUnitLabel(0, 0, none, 3, kOn);
    DrawUnitLabel(0, 0, none, -1, kOn);
    EXPECT_EQ(Art(none), Rows(7, std::string(15, '.')));
}

// Draws each listed digit with the building blocks, for comparing with a text operation.
struct Cell {
    // The left column where the character is drawn, and the character itself, a digit or '.'.
    int x;
    char c;
};

TEST(SevenSegment, LargeTextPlacement) {
    Bitmap24 drawn(330, 30);
    // The first character is skipped without advancing. A blank or digit then advances 18 and a
    // point 10: the second blank takes 145..162, "14" lands at 163 and 181, the point at 199 and
    // the next digit at 209.
    DrawLargeText(145, 4, drawn, "  14.212.000", kOn);
    Bitmap24 expect(330, 30);
    const Cell cells[] = {{163, '1'}, {181, '4'}, {199, '.'}, {209, '2'}, {227, '1'},
                          {245, '2'}, {263, '.'}, {273, '0'}, {291, '0'}, {309, '0'}};
    for (const Cell& c : cells) {
        if (c.c == '.')
            DrawLargePoint(c.x, 4, expect, kOn);
        else
            DrawLargeDigit(c.x, 4, expect, c.c - '0', kOn);
    }
    EXPECT_EQ(Art(drawn), Art(expect));
    // The point's square starts 20 rows below y=4, at rows 24 and 25.
    EXPECT_NE(drawn.Pixel(201, 24), 0u) << "first point square at columns 201..202";
    EXPECT_NE(drawn.Pixel(202, 25), 0u);

    // The first character is skipped, and places past the end only advance.
    Bitmap24 shortText(330, 30);
    // Only the '1' is drawn, at 145 itself, because the '8' is the skipped first character.
    DrawLargeText(145, 4, shortText, "81", kOn);
    Bitmap24 one(330, 30);
    DrawLargeDigit(145, 4, one, 1, kOn);
    EXPECT_EQ(Art(shortText), Art(one));
    Bitmap24 empty(330, 30);
    DrawLargeText(0, 0, empty, "", kOn);
    // Neither the empty text nor a letter, blank, dash and letter lights any pixel.
    DrawLargeText(0, 0, empty, "x -A", kOn);
    EXPECT_EQ(Art(empty), Art(Bitmap24(330, 30)));
}

TEST(SevenSegment, SmallTextPlacementWithUnit) {
    Bitmap24 drawn(50, 12);
    // Small text skips nothing: '1' at 10, '2' at 16, the point takes two columns so '5' falls at
    // 24, and the unit follows at 30.
    DrawSmallText(10, 3, drawn, "12.5", kOn, UNIT_KHZ);
    Bitmap24 expect(50, 12);
    DrawSmallDigit(10, 3, expect, 1, kOn);
    DrawSmallDigit(16, 3, expect, 2, kOn);
    DrawSmallPoint(22, 3, expect, kOn);
    DrawSmallDigit(24, 3, expect, 5, kOn);
    DrawUnitLabel(30, 3, expect, UNIT_KHZ, kOn);
    EXPECT_EQ(Art(drawn), Art(expect));
    EXPECT_NE(drawn.Pixel(22, 9), 0u) << "the point pixel";

    // Letters, blanks and "-" only advance.
    Bitmap24 spaced(50, 12);
    // Starting 18 pixels further left, the three leading characters advance 6 each and bring '1'
    // back to 10, so the picture must match the one above exactly.
    DrawSmallText(10 - 3 * 6, 3, spaced, "a- 12.5", kOn, UNIT_KHZ);
    EXPECT_EQ(Art(spaced), Art(expect));
}

TEST(SevenSegment, ClippedAtEveryEdge) {
    // Bitmaps exactly one cell big; the digit is moved partly out over each edge in turn.
    const struct {
        int dx, dy;
    } moves[] = {{-5, 0}, {6, 0}, {0, -9}, {0, 13}, {-13, -21}, {13, 21}, {-40, 0}, {0, 40}};
    for (const auto& m : moves) {
        Bitmap24 b(14, 22);
        DrawLargeDigit(m.dx, m.dy, b, 8, kOn);
        EXPECT_EQ(Art(b), Shifted(kLargeEight, m.dx, m.dy)) << m.dx << "," << m.dy;
    }
    Bitmap24 small(15, 7);
    // These draws run past the left, top, right and bottom edges together, and only that they
    // complete is checked.
    DrawSmallText(-3, -2, small, "88", kOn, UNIT_MHZ);
    DrawSmallText(12, 4, small, "8.8", kOn, UNIT_KHZ);
    EXPECT_EQ(small.Width(), 15);
}

TEST(SevenSegment, PutPixelOnlyInside) {
    Bitmap24 b(4, 3);
    // Each point lies just outside the 4 by 3 bitmap, so none of them may light a pixel.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-1, -1}, {4, 3}})
        PutPixel(x, y, b, kOn);
    EXPECT_EQ(Art(b), Rows(3, "...."));
    PutPixel(3, 2, b, 0x0000FF);
    EXPECT_EQ(b.Pixel(3, 2), 0x0000FFu);
    // Pixel x of a scan line starts at byte 3x, so x=3 covers bytes 9..11 and the low byte of
    // 0x0000FF lands in byte 11.
    EXPECT_EQ(b.ScanLine(2)[3 * 3 + 2], 0xFF) << "red is the third byte of a pixel";
}

} // namespace
