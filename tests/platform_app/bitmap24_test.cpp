/*
 * Checks a 24-bit bitmap: its byte layout, colour conversion, and its drawing calls (fill, frame,
 * line, copy, resize, rectangle, polygon, dashed line, stretch). Art and PenBrushArt turn the
 * pixels into rows of characters, so each test compares a small picture. Most cases check three
 * rules: the right and bottom edge is left out, drawing is clipped to the bitmap, and coordinates
 * near ±2e9 neither overflow nor draw stray pixels.
 */
#include "platform/app/bitmap24.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// TColor keeps red in the low byte, so 0x0000FF is pure red and 0xFF0000 is blue.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kWhite = 0xFFFFFF;

// The bitmap as text: '#' for a pixel that is not black, '.' for black.
std::vector<std::string> Art(const Bitmap24& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = 0; x < b.Width(); ++x)
            row += b.Pixel(x, y) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

// FillRect(1, 1, 2, 2) covers only pixel (1, 1), because the right and bottom edges are left out.
TEST(Bitmap24, PixelsAreBlueGreenRedBytes) {
    Bitmap24 b(3, 2);
    EXPECT_EQ(b.Image().format(), QImage::Format_BGR888);
    EXPECT_EQ(b.Pixel(2, 1), 0u) << "starts black";
    b.FillRect(1, 1, 2, 2, RgbColor(0x11, 0x22, 0x33));
    // Each pixel takes three bytes, so ScanLine(1) + 3 points at pixel (1, 1). Its bytes are
    // stored blue first: 0x33, 0x22, 0x11.
    const std::uint8_t* p = b.ScanLine(1) + 3;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    // Pixel packs red into the low byte: 0x11 | 0x22 << 8 | 0x33 << 16 = 0x332211.
    EXPECT_EQ(b.Pixel(1, 1), 0x332211u);
    EXPECT_EQ(b.Image().pixelColor(1, 1), QColor(0x11, 0x22, 0x33));
    // A read outside the bitmap returns black instead of failing.
    EXPECT_EQ(b.Pixel(-1, 0), 0u);
    EXPECT_EQ(b.Pixel(3, 0), 0u);
}

TEST(Bitmap24, ColourValuesKeepRedInTheLowByte) {
    EXPECT_EQ(ToQColor(kRed), QColor(Qt::red));
    EXPECT_EQ(ToQColor(0xFF0000), QColor(Qt::blue));
    // QColor(0x40, 0x80, 0xC0) packs as red 0x40 low, green 0x80, blue 0xC0 high: 0xC08040.
    EXPECT_EQ(FromQColor(QColor(0x40, 0x80, 0xC0)), 0xC08040u);
    EXPECT_EQ(FromQColor(ToQColor(0x123456)), 0x123456u);
}

TEST(Bitmap24, FillRectLeavesOutRightAndBottomEdges) {
    Bitmap24 b(6, 4);
    // The corners (1, 1) and (4, 3) cover columns 1 to 3 and rows 1 to 2.
    b.FillRect(1, 1, 4, 3, kWhite);
    EXPECT_EQ(Art(b), (Rows{"......", ".###..", ".###..", "......"}));
    Bitmap24 swapped(6, 4);
    swapped.FillRect(4, 3, 1, 1, kWhite);
    EXPECT_EQ(Art(swapped), Art(b)) << "corners in any order";
    Bitmap24 clipped(4, 3);
    // Columns -10 to 99 clip to 0 to 3, and rows 1 to 99 clip to 1 to 2.
    clipped.FillRect(-10, 1, 100, 100, kWhite);
    EXPECT_EQ(Art(clipped), (Rows{"....", "####", "####"}));
    Bitmap24 empty(4, 3);
    // Equal x corners give zero width, so nothing is filled.
    empty.FillRect(2, 0, 2, 3, kWhite);
    EXPECT_EQ(Art(empty), (Rows{"....", "....", "...."}));
}

TEST(Bitmap24, FrameRect) {
    Bitmap24 b(6, 5);
    // The outline runs over columns 1 to 4 and rows 0 to 3, with the same exclusive right and
    // bottom edge as FillRect.
    b.FrameRect(1, 0, 5, 4, kWhite);
    EXPECT_EQ(Art(b), (Rows{".####.", ".#..#.", ".#..#.", ".####.", "......"}));
}

TEST(Bitmap24, LinesLeaveOutTheEndPoint) {
    struct Case {
        int x0, y0, x1, y1;
        Rows art;
    };
    // From (0,1) to (4,1) draws x 0 to 3, and reversed it draws x 4 down to 1. A zero-length line
    // draws nothing. Lines from ±2e9 are clipped without overflow: (2,1) to (2,-2e9) lights only
    // rows 1 and 0. Row 9 lies outside the height of 4, so it stays blank.
    const Case cases[] = {
        {0, 1, 4, 1, {".....", "####.", ".....", "....."}},
        {4, 1, 0, 1, {".....", ".####", ".....", "....."}},
        {2, 0, 2, 3, {"..#..", "..#..", "..#..", "....."}},
        {0, 0, 3, 3, {"#....", ".#...", "..#..", "....."}},
        {0, 3, 4, 1, {".....", "...#.", ".##..", "#...."}},
        {2, 2, 2, 2, {".....", ".....", ".....", "....."}},
        {-3, 0, 8, 0, {"#####", ".....", ".....", "....."}},
        {2, 1, 2, -2000000000, {"..#..", "..#..", ".....", "....."}},
        {0, 0, 2000000000, 2000000000, {"#....", ".#...", "..#..", "...#."}},
        {-2000000000, -2000000000, 3, 3, {"#....", ".#...", "..#..", "....."}},
        {-2000000000, 9, 2000000000, 9, {".....", ".....", ".....", "....."}},
        {-2000000000, 2, 2000000000, 2, {".....", ".....", "#####", "....."}},
    };
    for (const Case& c : cases) {
        Bitmap24 b(5, 4);
        b.Line(c.x0, c.y0, c.x1, c.y1, kWhite);
        EXPECT_EQ(Art(b), c.art) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(Bitmap24, CopyRectClipsAndHandlesOverlap) {
    Bitmap24 b(5, 3);
    b.FillRect(0, 0, 2, 1, kWhite);
    // The picture shifts one pixel down and to the right. Row 2 comes out empty, which shows the
    // source was read before it was overwritten. A plain top-down row copy would have turned row 2
    // into "..##.".
    b.CopyRect(1, 1, b, 0, 0, 5, 3); // overlapping, runs off the right and bottom edges
    EXPECT_EQ(Art(b), (Rows{"##...", ".##..", "....."}));
    // Source columns 1 to 4 of rows 1 to 2 land at (0, 0). Column 4, which lies outside the copy,
    // keeps its black.
    b.CopyRect(0, 0, b, 1, 1, 4, 2); // overlapping the other way: up and to the left
    EXPECT_EQ(Art(b), (Rows{"##...", ".....", "....."}));
    Bitmap24 small(2, 2);
    small.Fill(kRed);
    Bitmap24 dst(3, 3);
    // The destination x from -1 to 0 and y from 2 to 3 clips to pixel (0, 2). That pixel receives
    // source pixel (1, 0), which is red.
    dst.CopyRect(-1, 2, small, 0, 0, 2, 2);
    EXPECT_EQ(Art(dst), (Rows{"...", "...", "#.."}));
    EXPECT_EQ(dst.Pixel(0, 2), kRed);
}

TEST(Bitmap24, ResizingClears) {
    Bitmap24 b(2, 2);
    b.Fill(kWhite);
    // SetSize clears the new bitmap to black.
    b.SetSize(3, 1);
    EXPECT_EQ(Art(b), (Rows{"..."}));
    // A negative width gives an empty bitmap. Fill and Line then have nothing to touch.
    b.SetSize(-1, 5);
    EXPECT_EQ(b.Width(), 0);
    b.Fill(kWhite); // nothing to fill, nothing to break
    b.Line(0, 0, 3, 3, kWhite);
}

} // namespace

namespace {

// '#' pen, 'o' brush, '.' black.
Rows PenBrushArt(const Bitmap24& b) {
    // White counts as the pen and red as the brush, so a pixel of any other colour shows as '.'.
    Rows rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = 0; x < b.Width(); ++x)
            row += b.Pixel(x, y) == kWhite ? '#' : b.Pixel(x, y) == kRed ? 'o' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(Bitmap24, RectangleIsOutlineAndFill) {
    Bitmap24 b(6, 5);
    // The pen outlines columns 0 to 4 and rows 1 to 4, leaving out the right and bottom edge. The
    // brush fills only the inside.
    b.Rectangle(0, 1, 5, 5, kWhite, kRed);
    EXPECT_EQ(PenBrushArt(b), (Rows{"......", "#####.", "#ooo#.", "#ooo#.", "#####."}));
}

TEST(Bitmap24, PolygonFillsInsideItsOutline) {
    Bitmap24 box(7, 6);
    // Polygon vertices are drawn inclusively, unlike Rectangle's edges. The outline reaches both
    // column 5 and row 4.
    const Bitmap24::Point square[] = {{1, 1}, {1, 4}, {5, 4}, {5, 1}};
    box.Polygon(square, kWhite, kRed);
    EXPECT_EQ(PenBrushArt(box),
              (Rows{".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}));

    // The passband trapezoid of the filter graphics: wide at the bottom, filled inside its
    // outline only.
    Bitmap24 trap(11, 7);
    const Bitmap24::Point shape[] = {{4, 1}, {1, 5}, {9, 5}, {6, 1}};
    trap.Polygon(shape, kWhite, kRed);
    EXPECT_EQ(PenBrushArt(trap), (Rows{"...........", "....###....", "...#ooo#...", "..#oooo#...",
                                       "..#ooooo#..", ".#########.", "..........."}));

    Bitmap24 clipped(4, 4);
    // Vertices at ±100000 are clipped. The edge at y = 2 becomes the pen row, rows 0 and 1 are
    // brush, and the top edge at y = -5 falls off the bitmap.
    const Bitmap24::Point far[] = {{-100000, -5}, {100000, -5}, {100000, 2}, {-100000, 2}};
    clipped.Polygon(far, kWhite, kRed);
    EXPECT_EQ(PenBrushArt(clipped), (Rows{"oooo", "oooo", "####", "...."}));
    Bitmap24 dot(3, 3);
    // A single vertex draws just that pixel with the pen. An empty list draws nothing.
    const Bitmap24::Point one[] = {{1, 1}};
    dot.Polygon(one, kWhite, kRed);
    dot.Polygon({}, kWhite, kRed);
    EXPECT_EQ(PenBrushArt(dot), (Rows{"...", ".#.", "..."}));
}

TEST(Bitmap24, DashedLine) {
    Bitmap24 b(9, 2);
    // The last two arguments give the lit and dark run lengths. With 1 and 1 the pixels alternate,
    // and with 2 and 3 the period of 5 gives "##...".
    b.DashedLine(0, 0, 9, 0, kWhite, 1, 1);
    b.DashedLine(0, 1, 9, 1, kWhite, 2, 3);
    EXPECT_EQ(Art(b), (Rows{"#.#.#.#.#", "##...##.."}));
    Bitmap24 cut(9, 1);
    // The phase is counted from the line's start, not from the clip edge. Pixel x is lit when (x +
    // 1000001) % 5 < 2, which gives "#...##...".
    cut.DashedLine(-1000001, 0, 9, 0, kWhite, 2, 3); // the pattern keeps its phase when cut
    Bitmap24 whole(9, 1);
    for (int x = 0; x < 9; ++x)
        if ((x + 1000001) % 5 < 2)
            whole.FillRect(x, 0, x + 1, 1, kWhite);
    EXPECT_EQ(Art(cut), Art(whole));
}

TEST(Bitmap24, StretchFromTakesTheNearestPixel) {
    Bitmap24 src(4, 2);
    src.FillRect(0, 0, 1, 2, kWhite);
    src.FillRect(2, 0, 3, 1, kWhite);
    Bitmap24 wide(8, 2);
    // Nearest-pixel sampling doubles each source column, so "#.#." becomes "##..##..". Shrinking
    // from 4 to 2 keeps source columns 0 and 2.
    wide.StretchFrom(src, 4, 2, 8, 2);
    EXPECT_EQ(Art(wide), (Rows{"##..##..", "##......"}));
    Bitmap24 narrow(2, 2);
    narrow.StretchFrom(src, 4, 2, 2, 2);
    EXPECT_EQ(Art(narrow), (Rows{"##", "#."}));
    src.StretchFrom(src, 2, 2, 4, 2); // in place
    EXPECT_EQ(Art(src), (Rows{"##..", "##.."}));
}

} // namespace
