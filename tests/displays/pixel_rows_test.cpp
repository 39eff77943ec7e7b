/*
 * Checks that TPixelRows, drawing straight into a Bitmap24, gives pixel for pixel what the
 * bitmap's own Line and FillRect give. This includes clipping at every side, reversed ends, points
 * off the bitmap and an empty bitmap.
 */
#include "displays/pixel_rows.h"

#include <gtest/gtest.h>

namespace {

constexpr TColor kPen = RgbColor(10, 200, 30);

// Draws with the fast rows and with the bitmap's own primitive and compares every pixel.
template <class Fast, class Own> void ExpectSamePixels(Fast fast, Own own, const char* what) {
    Bitmap24 a(40, 30), b(40, 30);
    // The rows write into a's pixels, so comparing a with b compares the two drawing paths.
    const TPixelRows rows(a);
    fast(rows);
    own(b);
    EXPECT_EQ(a.Image(), b.Image()) << what;
}

TEST(PixelRows, LinesAsTheBitmapDrawsThem) {
    struct TLine {
        int X0, Y0, X1, Y1;
    };
    // Reversed ends, a single point, lines leaving each side, one reaching row -100000 and one far
    // outside at both ends must all clip as the bitmap's own line does.
    const TLine lines[] = {
        {0, 0, 39, 29},  {39, 29, 0, 0},     {5, 25, 35, 3},  {10, 10, 10, 10},
        {-2, 5, 41, 7},  {20, -2, 21, 31},   {-3, 5, 20, 10}, {3, 3, 3, -100000},
        {0, 29, 39, 29}, {-50, -50, 90, 80}, {39, 0, 0, 29},  {17, 4, 18, 28},
    };
    for (const TLine& l : lines) {
        ExpectSamePixels([&](const TPixelRows& r) { r.Line(l.X0, l.Y0, l.X1, l.Y1, kPen); },
                         [&](Bitmap24& b) { b.Line(l.X0, l.Y0, l.X1, l.Y1, kPen); }, "line");
        if (l.X0 == l.X1)
            ExpectSamePixels([&](const TPixelRows& r) { r.Column(l.X0, l.Y0, l.Y1, kPen); },
                             [&](Bitmap24& b) { b.Line(l.X0, l.Y0, l.X1, l.Y1, kPen); }, "column");
    }
    // Columns are given bottom to top, ending one row past the bottom, crossing both edges, as one
    // pixel, or starting below the bitmap.
    for (auto [y0, y1] : {std::pair{29, 5}, {30, 5}, {5, 29}, {-4, 40}, {12, 12}, {50, 2}})
        ExpectSamePixels([&](const TPixelRows& r) { r.Column(7, y0, y1, kPen); },
                         [&](Bitmap24& b) { b.Line(7, y0, 7, y1, kPen); }, "column");
}

TEST(PixelRows, FillsAndPointsAsTheBitmapDrawsThem) {
    // Corners in either order, a rectangle larger than the bitmap, one hanging off the bottom
    // right, and one whose left equals its right.
    for (auto [l, t, r, btm] : {std::array{2, 3, 20, 10},
                                {20, 10, 2, 3},
                                {-5, -5, 100, 100},
                                {35, 25, 45, 35},
                                {4, 4, 4, 9}}) {
        ExpectSamePixels([&](const TPixelRows& rows) { rows.FillRect(l, t, r, btm, kPen); },
                         [&](Bitmap24& b) { b.FillRect(l, t, r, btm, kPen); }, "fill");
    }
    ExpectSamePixels(
        [](const TPixelRows& r) {
            for (auto [x, y] : {std::pair{0, 0}, {39, 29}, {-1, 3}, {40, 3}, {3, -1}, {3, 30}})
                r.Put(x, y, kPen);
        },
        [](Bitmap24& b) {
            // Each point inside must match a FillRect from x, y to x + 1, y + 1, and the four
            // points outside must leave the bitmap untouched.
            for (auto [x, y] : {std::pair{0, 0}, {39, 29}})
                b.FillRect(x, y, x + 1, y + 1, kPen);
        },
        "points");
    Bitmap24 bmp(8, 4);
    bmp.Fill(kPen);
    TPixelRows(bmp).FillBlack();
    // A newly made bitmap of the same size is the black reference.
    EXPECT_EQ(bmp.Image(), Bitmap24(8, 4).Image());
    // An empty bitmap: nothing to touch.
    Bitmap24 empty;
    // With no pixels at all, each call must simply return; nothing is compared afterwards.
    const TPixelRows none(empty);
    none.FillRect(0, 0, 10, 10, kPen);
    none.Column(0, 0, 5, kPen);
    none.Put(0, 0, kPen);
    none.FillBlack();
}

} // namespace
