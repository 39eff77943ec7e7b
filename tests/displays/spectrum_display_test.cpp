#include "displays/spectrum_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../common/locale_guard.h"
#include "common/seven_segment.h"
#include "display_fixture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------
// Palettes and the column mapping.

struct TPaletteRow {
    const char* Name;
    int Palette;
    // Colours of the values -5, NaN, 254, 255, 765, 1200, 1530, 1600 as (red, green, blue).
    int Rgb[8][3];
};

TEST(PaletteColor, TablePerPalette) {
    const double values[8] = {-5, kNaN, 254, 255, 765, 1200, 1530, 1600};
    const TPaletteRow rows[] = {
        {"Mono",
         PALETTE_MONO,
         {{0, 0, 0},
          {0, 0, 0},
          {42, 42, 42},
          {42, 42, 42},
          {127, 127, 127},
          {200, 200, 200},
          {255, 255, 255},
          {255, 255, 255}}},
        {"Blue",
         PALETTE_BLUE,
         {{0, 0, 0},
          {0, 0, 0},
          {0, 0, 127},
          {0, 0, 127},
          {0, 127, 255},
          {90, 255, 255},
          {255, 255, 255},
          {255, 255, 255}}},
        {"Yellow",
         PALETTE_YELLOW,
         {{0, 0, 0},
          {0, 0, 0},
          {127, 63, 0},
          {127, 63, 0},
          {255, 190, 0},
          {255, 255, 90},
          {255, 255, 255},
          {255, 255, 255}}},
        {"Red",
         PALETTE_RED,
         {{0, 0, 0},
          {0, 0, 0},
          {127, 0, 0},
          {127, 0, 0},
          {255, 0, 63},
          {255, 90, 172},
          {255, 255, 255},
          {255, 255, 255}}},
        {"Green",
         PALETTE_GREEN,
         {{0, 0, 0},
          {0, 0, 0},
          {0, 127, 0},
          {0, 127, 0},
          {63, 255, 127},
          {172, 255, 255},
          {255, 255, 255},
          {255, 255, 255}}},
        {"Color",
         PALETTE_COLOR,
         {{0, 0, 0},
          {0, 0, 0},
          {0, 0, 254},
          {0, 0, 255},
          {0, 255, 0},
          {255, 75, 0},
          {255, 255, 255},
          {255, 255, 255}}},
        // Any other number: the low eight bits of the value as a grey.
        {"other",
         7,
         {{251, 251, 251},
          {0, 0, 0},
          {254, 254, 254},
          {255, 255, 255},
          {253, 253, 253},
          {176, 176, 176},
          {250, 250, 250},
          {64, 64, 64}}},
    };
    for (const TPaletteRow& row : rows)
        for (int i = 0; i < 8; ++i) {
            const int* c = row.Rgb[i];
            EXPECT_EQ(PaletteColor(values[i], row.Palette, false), RgbColor(c[0], c[1], c[2]))
                << row.Name << " at " << values[i];
        }
}

TEST(PaletteColor, InfinitiesAndInvert) {
    for (int p = PALETTE_MONO; p <= PALETTE_COLOR; ++p) {
        EXPECT_EQ(PaletteColor(kInf, p, false), kWhite) << p;
        EXPECT_EQ(PaletteColor(-kInf, p, false), kBlack) << p;
        EXPECT_EQ(PaletteColor(0, p, true), kWhite) << p; // the top of an inverted scale
    }
    EXPECT_EQ(PaletteColor(600, PALETTE_MONO, true), RgbColor(155, 155, 155));
}

TEST(FreqToX, FullAndHalfSpan) {
    struct TRow {
        int Width, Offset, Span, X;
    };
    const TRow rows[] = {
        {256, 0, 2, 128},     {256, -24000, 2, 0},   {256, 24000, 2, 256}, {256, -12000, 1, 128},
        {256, -24000, 1, 0},  {256, 0, 1, 256},      {700, 0, 2, 350},     {700, -24000, 2, 0},
        {700, 24000, 2, 700}, {700, -12000, 1, 350}, {1920, 0, 2, 960},    {1920, -12000, 2, 480},
        {256, -23999, 2, 0},  {256, 23999, 2, 255},  {256, 100, 2, 128},
    };
    for (const TRow& r : rows) {
        TDisplayFixture fx(r.Width);
        EXPECT_EQ(FreqToX(fx.Form, fx.Shared, r.Offset, r.Span), r.X)
            << r.Width << " " << r.Offset << " " << r.Span;
    }
}

// ---------------------------------------------------------------------------------------------
// One small spectrum: 256 x 60 with a 256 x 40 waterfall; one pixel is 187.5 Hz, 4 bins.

constexpr int kMidRow = 31; // off every grid line and label

// A spectrum with the positive half at `positive` and the negative half at `negative`.
void SetSpectrum(TDisplayFixture& fx, double positive, double negative) {
    for (int b = 0; b < 1024; ++b) {
        fx.Shared.SpectrumDb[b] = positive;
        fx.Shared.SpectrumDb[1024 + b] = negative;
    }
}

// The columns of row y that have colour c.
std::vector<int> ColumnsOf(const Bitmap24& b, int y, TColor c) {
    std::vector<int> out;
    for (int x = 0; x < b.Width(); ++x)
        if (b.Pixel(x, y) == c)
            out.push_back(x);
    return out;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int x = from; x <= to; ++x)
        out.push_back(x);
    return out;
}

TEST(DrawSpectrum, PassbandBoxPerMode) {
    struct TRow {
        const char* Name;
        int Mode, IfBwHz;
        std::vector<int> Box; // shaded columns, the marker at 64 not among them
    };
    const TRow rows[] = {
        {"USB", MODE_USB, 2700, Range(65, 77)}, // -12000 .. -9300 Hz: columns 64..77
        {"LSB", MODE_LSB, 2700, Range(49, 63)}, // -14700 .. -12000 Hz: 49..63
        {"AM", MODE_AM, 6000,
         [] {
             auto v = Range(48, 79); // -15000 .. -9000 Hz
             v.erase(v.begin() + (64 - 48));
             return v;
         }()},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TDisplayFixture fx;
        fx.Form.Mode = r.Mode;
        fx.Form.IfBwHz = r.IfBwHz;
        DrawSpectrum(fx.Ctx);
        EXPECT_EQ(ColumnsOf(fx.SpecBitmap, kMidRow, kGreen), r.Box);
        EXPECT_EQ(fx.Host.Shown[IMAGE_SPECTRUM], 1);
        EXPECT_EQ(fx.Host.Shown[IMAGE_WATERFALL], 1);
        EXPECT_FALSE(fx.Shared.SpectrumPainting);
    }
}

TEST(DrawSpectrum, MarkerAndBoxColourPerState) {
    struct TRow {
        const char* Name;
        bool DragTune, Transmitting;
        TColor Marker, Box;
    };
    const TRow rows[] = {
        {"receiving", false, false, kLime, kGreen},
        {"following the mouse", true, false, kAqua, kTeal},
        {"transmitting", false, true, kRed, kBlack},
        {"transmitting, following", true, true, kRed, kBlack},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TDisplayFixture fx;
        fx.Form.DragTune = r.DragTune;
        fx.Form.Transmitting = r.Transmitting;
        DrawSpectrum(fx.Ctx);
        EXPECT_EQ(fx.SpecBitmap.Pixel(64, kMidRow), r.Marker);
        EXPECT_EQ(fx.SpecBitmap.Pixel(70, kMidRow), r.Box);
        // The arrowhead at the foot: three columns each side, 6, 4 and 2 rows long.
        EXPECT_EQ(ColumnsOf(fx.SpecBitmap, 52, r.Marker), Range(61, 67));
        EXPECT_EQ(ColumnsOf(fx.SpecBitmap, 54, r.Marker), Range(62, 66));
        EXPECT_EQ(ColumnsOf(fx.SpecBitmap, 56, r.Marker), Range(63, 65));
        EXPECT_EQ(ColumnsOf(fx.SpecBitmap, 58, r.Marker), Range(64, 64));
        // The waterfall shows the marker dotted.
        EXPECT_EQ(fx.WaterWorkBitmap.Pixel(64, 0), r.Marker);
        EXPECT_NE(fx.WaterWorkBitmap.Pixel(64, 1), r.Marker);
        EXPECT_EQ(fx.WaterWorkBitmap.Pixel(64, 2), r.Marker);
    }
}

TEST(DrawSpectrum, TracesAndTheNarrowArea) {
    // Positive half at 200 units (up to row 20), negative half at 100 (up to row 40).
    const TColor newest = RgbColor(254, 254, 254);
    {
        TDisplayFixture fx;
        SetSpectrum(fx, 200, 100);
        DrawSpectrum(fx.Ctx);
        const Bitmap24& b = fx.SpecBitmap;
        EXPECT_EQ(b.Pixel(200, 25), newest);            // positive half
        EXPECT_EQ(b.Pixel(100, 45), newest);            // negative half
        EXPECT_EQ(b.Pixel(100, 35), kBlack);            // above it
        EXPECT_EQ(b.Pixel(127, 25), newest);            // positive half from W/2 - 1
        EXPECT_EQ(b.Pixel(255, 45), kBlack);            // so the last column stays
        EXPECT_EQ(b.Pixel(128, kMidRow - 10), kMaroon); // centre line
    }
    {
        TDisplayFixture fx;
        fx.Form.TuneArea = true;
        fx.Form.FreqIQ = -18000; // marker at column 64 of the half span
        SetSpectrum(fx, 200, 100);
        DrawSpectrum(fx.Ctx);
        const Bitmap24& b = fx.SpecBitmap;
        EXPECT_EQ(b.Pixel(200, 25), kBlack); // no positive half
        EXPECT_EQ(b.Pixel(200, 45), newest); // the negative half across the width
        EXPECT_TRUE(ColumnsOf(b, kMidRow - 10, kMaroon).empty());
        EXPECT_EQ(b.Pixel(64, kMidRow), kLime);
        // While transmitting the positive half is drawn too, moved by the carrier shift
        // (-320 pixels): bin 660 of the positive half lands at column 100.
        fx.Form.Transmitting = true;
        DrawSpectrum(fx.Ctx);
        EXPECT_EQ(fx.Display.TxSpecShift, -320);
        EXPECT_EQ(fx.SpecBitmap.Pixel(100, 25), newest);
    }
}

TEST(DrawSpectrum, OldTracesDarkerUnderTheNewest) {
    struct TRow {
        const char* Name;
        int SpecOldNum, WFColor;
        TColor Oldest, Older, Newest;
    };
    const TRow rows[] = {
        {"greys", 2, PALETTE_COLOR, RgbColor(169, 169, 169), RgbColor(190, 190, 190),
         RgbColor(254, 254, 254)},
        {"blue palette", 2, PALETTE_BLUE, PaletteColor(700, PALETTE_BLUE, false),
         PaletteColor(1050, PALETTE_BLUE, false), PaletteColor(1400, PALETTE_BLUE, false)},
        {"one old trace", 1, PALETTE_COLOR, kBlack, RgbColor(190, 190, 190),
         RgbColor(254, 254, 254)},
        {"none", 0, PALETTE_COLOR, kBlack, kBlack, RgbColor(254, 254, 254)},
        {"beyond two counts as two", 9, PALETTE_COLOR, RgbColor(169, 169, 169),
         RgbColor(190, 190, 190), RgbColor(254, 254, 254)},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TDisplayFixture fx;
        fx.Form.SpecOldNum = r.SpecOldNum;
        fx.Form.WFColor = r.WFColor;
        fx.Form.TuneArea = true;
        fx.Form.FreqIQ = -23000; // marker and box out of the way at the left
        // Three blocks, each lower than the one before: 250, 150, 50 units.
        for (double level : {250.0, 150.0, 50.0}) {
            SetSpectrum(fx, 0, level);
            DrawSpectrum(fx.Ctx);
        }
        const Bitmap24& b = fx.SpecBitmap;
        EXPECT_EQ(b.Pixel(150, 55), r.Newest); // 50 units: rows 51..59
        EXPECT_EQ(b.Pixel(150, 45), r.Older);  // 150 units: rows 31..59
        EXPECT_EQ(b.Pixel(150, 15), r.Oldest); // 250 units: rows 11..59
        EXPECT_EQ(fx.Shared.SpecHistory[0][1024], 250.0);
        EXPECT_EQ(fx.Shared.SpecHistory[2][1024], 50.0);
    }
}

TEST(DrawSpectrum, LineTraceLeavesTheHalvesUnjoined) {
    TDisplayFixture fx;
    fx.Form.FillSpec = false;
    fx.Form.SpecOldNum = 0;
    fx.Form.FreqIQ = -23000;
    SetSpectrum(fx, 100, 100);
    fx.Shared.SpectrumDb[1023] = 250; // bin 1023 up high, bin 1024 down low
    fx.Shared.SpectrumDb[1024] = 0;
    DrawSpectrum(fx.Ctx);
    const TColor pen = RgbColor(254, 254, 254);
    const Bitmap24& b = fx.SpecBitmap;
    EXPECT_EQ(b.Pixel(100, 40), pen); // the line at 100 units
    EXPECT_EQ(b.Pixel(100, 45), kBlack);
    // Bin 1023 lies at the right edge, bin 1024 at the left; nothing crosses between them.
    EXPECT_EQ(ColumnsOf(b, 35, pen), std::vector<int>{255});
    EXPECT_EQ(ColumnsOf(b, 12, pen), std::vector<int>{255});
    EXPECT_EQ(ColumnsOf(b, 45, pen), std::vector<int>{0});
}

TEST(DrawSpectrum, OddLevelsStayInside) {
    TDisplayFixture fx;
    SetSpectrum(fx, kInf, kNaN);
    fx.Shared.SpectrumDb[5] = -kInf;
    fx.Shared.SpectrumDb[6] = 1e300;
    DrawSpectrum(fx.Ctx);
    EXPECT_EQ(fx.SpecBitmap.Pixel(200, 1), RgbColor(254, 254, 254)); // +inf: the full height
    EXPECT_EQ(fx.SpecBitmap.Pixel(100, 59), kBlack);                 // NaN: nothing
    EXPECT_EQ(fx.WaterBitmap.Pixel(200, 0), kWhite);
    EXPECT_EQ(fx.WaterBitmap.Pixel(100, 0), kBlack);
    fx.Form.FillSpec = false;
    DrawSpectrum(fx.Ctx);
}

TEST(DrawSpectrum, KilohertzLabels) {
    TDisplayFixture fx;
    fx.Form.FreqVesk = 14212000;
    fx.Form.FreqIQ = 20000; // marker and its label out of the way
    DrawSpectrum(fx.Ctx);
    // ".190" at 14 190 kHz: offset -22000 Hz, column 10, text from 12; ".195" from 39.
    Bitmap24 ref(256, 60);
    DrawSmallText(12, 52, ref, ".190", kSilver, UNIT_NONE);
    DrawSmallText(39, 52, ref, ".195", kSilver, UNIT_NONE);
    EXPECT_EQ(PixelsOf(fx.SpecBitmap, kSilver, 0, 40, 62, 60),
              PixelsOf(ref, kSilver, 0, 40, 62, 60));
    // Dotted kHz grid: column 10 gray on even rows above the labels.
    EXPECT_EQ(fx.SpecBitmap.Pixel(10, 0), kGray);
    EXPECT_EQ(fx.SpecBitmap.Pixel(10, 1), kBlack);
    EXPECT_EQ(fx.SpecBitmap.Pixel(10, 2), kGray);
    // Dotted 50-unit grid: rows 9, 19, ... every second column.
    EXPECT_EQ(fx.SpecBitmap.Pixel(100, 9), kGray);
    EXPECT_EQ(fx.SpecBitmap.Pixel(101, 9), kBlack);
}

// The grid lies where the dial's kHz rest puts it, for the largest dial an int holds as for any
// other: its arithmetic never overflows.
TEST(DrawSpectrum, TheGridOfTheLargestDialIsTheGridOfItsKilohertzRest) {
    const auto grid = [](int dial) {
        TDisplayFixture fx;
        fx.Form.FreqVesk = dial;
        fx.Form.FreqIQ = 24000; // the marker and its label at the right, beyond column 150
        DrawSpectrum(fx.Ctx);
        return PixelsOf(fx.SpecBitmap, kGray, 0, 0, 150, 40);
    };
    const auto largest = grid(std::numeric_limits<int>::max()); // 2 147 483 647
    EXPECT_FALSE(largest.empty());
    EXPECT_EQ(largest, grid(14212647));
}

TEST(DrawSpectrum, FrequencyLabelFollowsTheMarker) {
    TDisplayFixture fx;
    fx.Form.FreqVesk = 14212000;
    fx.Form.FreqIQ = -12000; // marker at 64: "14.200000" from 67
    DrawSpectrum(fx.Ctx);
    Bitmap24 ref(256, 60);
    DrawSmallText(67, 2, ref, "14.200000", kLime, UNIT_MHZ);
    EXPECT_EQ(PixelsOf(fx.SpecBitmap, kLime, 65, 0, 256, 10), PixelsOf(ref, kLime, 65, 0, 256, 10));
    // A keyboard entry shows as typed, without unit; near the right edge it moves left by its
    // width estimate (8 pixels a character).
    fx.Shared.KeyEntry = "7.05";
    fx.Form.FreqIQ = 20000; // marker at 234
    DrawSpectrum(fx.Ctx);
    Bitmap24 ref2(256, 60);
    DrawSmallText(234 + 3 - 32, 2, ref2, "7.05", kLime, UNIT_NONE);
    EXPECT_EQ(PixelsOf(fx.SpecBitmap, kLime, 0, 0, 233, 10), PixelsOf(ref2, kLime, 0, 0, 233, 10));
}

// The label beside the marker moves left by its width estimate (8 pixels a character) once it
// would pass the right edge, and not a pixel before: a marker at the last column where it fits,
// and one column on (187.5 Hz a column at 256 columns).
TEST(DrawSpectrum, TheFrequencyLabelMovesLeftExactlyWhereItWouldPassTheEdge) {
    constexpr int kWidth = 256, kCharWidth = 8;
    const struct {
        const char* name;
        const char* entry; // the keyboard entry; empty: the operating frequency in MHz
        int freqIQ, marker;
        const char* label;
        bool movedLeft;
    } cases[] = {
        {"MHz label that just fits", "", 10500, kWidth - 9 * kCharWidth, "14.222500", false},
        {"MHz label one column on", "", 10688, kWidth - 9 * kCharWidth + 1, "14.222688", true},
        {"entry that just fits", "7.05", 18000, kWidth - 4 * kCharWidth, "7.05", false},
        {"entry one column on", "7.05", 18188, kWidth - 4 * kCharWidth + 1, "7.05", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDisplayFixture fx(kWidth);
        fx.Form.FreqVesk = 14212000;
        fx.Form.FreqIQ = c.freqIQ;
        fx.Shared.KeyEntry = c.entry;
        DrawSpectrum(fx.Ctx);
        const std::string_view label(c.label);
        const int shift = c.movedLeft ? static_cast<int>(label.size()) * kCharWidth : 0;
        Bitmap24 ref(kWidth, 60);
        ref.Line(c.marker, 0, c.marker, 60, kLime);
        DrawSmallText(c.marker + 3 - shift, 2, ref, label, kLime,
                      *c.entry != '\0' ? UNIT_NONE : UNIT_MHZ);
        EXPECT_EQ(PixelsOf(fx.SpecBitmap, kLime, 0, 0, kWidth, 10),
                  PixelsOf(ref, kLime, 0, 0, kWidth, 10));
    }
}

TEST(DrawSpectrum, LabelsIgnoreTheUserLocale) {
    GermanLocale german;
    if (!german.Active())
        GTEST_SKIP() << "no German locale on this machine";
    TDisplayFixture fx;
    fx.Form.FreqVesk = 14212000;
    fx.Form.FreqIQ = -12000;
    fx.Display.SpecHover = {true, 100, 40, 500, 0};
    DrawSpectrum(fx.Ctx);
    Bitmap24 ref(256, 60);
    DrawSmallText(67, 2, ref, "14.200000", kLime, UNIT_MHZ);
    DrawSmallText(105, 28, ref, "14.212500", kWhite, UNIT_MHZ);
    EXPECT_EQ(PixelsOf(fx.SpecBitmap, kLime, 65, 0, 256, 10), PixelsOf(ref, kLime, 65, 0, 256, 10));
    EXPECT_EQ(PixelsOf(fx.SpecBitmap, kWhite, 103, 26, 256, 36),
              PixelsOf(ref, kWhite, 103, 26, 256, 36));
}

// The white pixels of a hover label's text left and right of the pointer at column x.
std::pair<int, int> WhiteSides(const Bitmap24& b, int x, int rowFrom, int rowTo) {
    int left = 0, right = 0;
    for (int y = rowFrom; y < rowTo; ++y)
        for (int c = 0; c < b.Width(); ++c)
            if (b.Pixel(c, y) == kWhite && std::abs(c - x) > 5)
                ++(c < x ? left : right);
    return {left, right};
}

TEST(DrawSpectrum, HoverLabelFlipsAtTheRightEdgeAndMovesDownNearTheTop) {
    struct TRow {
        const char* Name;
        int X, Y;
        bool Left;   // the label lies left of the pointer
        int TextTop; // first row of the label's text
    };
    const TRow rows[] = {
        {"room to the right", 100, 40, false, 28},
        {"at the right edge", 200, 40, true, 28},
        // "14.212000": a box of 69 columns, 3 from the pointer, ends exactly at the edge.
        {"room to the right up to the last column", 184, 40, false, 28},
        {"one column short of room", 185, 40, true, 28},
        {"near the top", 100, 14, false, 37},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TDisplayFixture fx(256, 60, 60);
        fx.Form.FreqIQ = -23000;
        fx.Display.SpecHover = {true, r.X, r.Y, 0, 0};
        fx.Display.WaterHover = {true, r.X, r.Y, 0, 0};
        DrawSpectrum(fx.Ctx);
        for (const Bitmap24* b : {&fx.SpecBitmap, &fx.WaterWorkBitmap}) {
            const auto [left, right] = WhiteSides(*b, r.X, r.TextTop, r.TextTop + 7);
            EXPECT_GT(r.Left ? left : right, 10);
            EXPECT_EQ(r.Left ? right : left, 0);
            // The white cross at the pointer, on its black one.
            EXPECT_EQ(b->Pixel(r.X + 4, r.Y), kWhite);
            EXPECT_EQ(b->Pixel(r.X + 5, r.Y), kBlack);
            EXPECT_EQ(b->Pixel(r.X + 1, r.Y + 1), kBlack);
        }
        // The label never enters the waterfall's history.
        EXPECT_TRUE(PixelsOf(fx.WaterBitmap, kWhite, 0, 0, 256, 60).empty());
        EXPECT_EQ(fx.Display.SpecHover.HoverAge, 1);
        EXPECT_EQ(fx.Display.WaterHover.HoverAge, 1);
    }
}

TEST(DrawSpectrum, HoverLabelExpiresAfterOneHundredBlocks) {
    TDisplayFixture fx;
    fx.Form.FreqIQ = -23000;
    fx.Display.SpecHover = {true, 100, 40, 0, 0};
    for (int block = 1; block <= 101; ++block) {
        DrawSpectrum(fx.Ctx);
        const bool shown = !PixelsOf(fx.SpecBitmap, kWhite, 0, 20, 256, 40).empty();
        ASSERT_EQ(shown, block <= 100) << "block " << block;
    }
    EXPECT_EQ(fx.Display.SpecHover.HoverAge, 100);
    // A label not wanted, or a pointer on the top row, is not drawn and does not age.
    fx.Display.SpecHover = {false, 100, 40, 0, 0};
    DrawSpectrum(fx.Ctx);
    fx.Display.SpecHover.HoverLabel = true;
    fx.Display.SpecHover.HoverPosY = 0;
    DrawSpectrum(fx.Ctx);
    EXPECT_EQ(fx.Display.SpecHover.HoverAge, 0);
}

TEST(DrawSpectrum, WaterfallRowMovesDownEachBlock) {
    TDisplayFixture fx;
    fx.Form.WFColor = PALETTE_MONO;
    fx.Form.FreqIQ = -23000;
    // Levels 100 and 50 make 8 x 100 - 500 = 300 and -100: Mono greys 50 and 0.
    SetSpectrum(fx, 100, 100);
    DrawSpectrum(fx.Ctx);
    const TColor grey50 = RgbColor(50, 50, 50);
    EXPECT_EQ(fx.WaterBitmap.Pixel(150, 0), grey50);
    SetSpectrum(fx, 50, 50);
    DrawSpectrum(fx.Ctx);
    EXPECT_EQ(fx.WaterBitmap.Pixel(150, 0), kBlack);
    EXPECT_EQ(fx.WaterBitmap.Pixel(150, 1), grey50);
    DrawSpectrum(fx.Ctx);
    EXPECT_EQ(fx.WaterBitmap.Pixel(150, 2), grey50);
    EXPECT_EQ(fx.WaterBitmap.Pixel(150, 3), kBlack);
    // The positive half starts at column W/2 - 1 here too; the last column stays black.
    EXPECT_EQ(fx.WaterBitmap.Pixel(255, 2), kBlack);
    EXPECT_EQ(fx.WaterBitmap.Pixel(254, 2), grey50);
    // The image shows the history under the dotted marker.
    EXPECT_EQ(fx.WaterWorkBitmap.Pixel(150, 2), grey50);
    // The waterfall gain scales the level.
    fx.Shared.WaterGainFactor = 2.0; // 8 x 2 x 50 - 500 = 300
    DrawSpectrum(fx.Ctx);
    EXPECT_EQ(fx.WaterBitmap.Pixel(150, 0), grey50);
}

TEST(DrawSpectrum, TransmitSpectrumMovedToTheMarker) {
    TDisplayFixture fx;
    fx.Form.Transmitting = true;
    fx.Form.FreqIQ = -12000;
    DrawSpectrum(fx.Ctx);
    // Column of -12000 Hz minus column of +12000 Hz.
    EXPECT_EQ(fx.Display.TxSpecShift, 64 - 192);
    fx.Form.Transmitting = false;
    DrawSpectrum(fx.Ctx);
    EXPECT_EQ(fx.Display.TxSpecShift, 0);
}

TEST(DrawSpectrum, CollapsedPaneDrawsNothing) {
    for (int height : {0, -3}) {
        TDisplayFixture fx;
        fx.Form.SpecHeight = height;
        DrawSpectrum(fx.Ctx);
        EXPECT_TRUE(fx.Host.Shown.empty());
        EXPECT_EQ(fx.Shared.SpecHistory[2][0], 0.0);
    }
    TDisplayFixture fx;
    ResizeWaterfall(fx.Ctx, 0, 40);
    ResizeSpectrum(fx.Ctx, 0, 60);
    EXPECT_EQ(fx.Shared.BinsPerPixel, 4.0); // kept, never infinite
    DrawSpectrum(fx.Ctx);
    EXPECT_TRUE(fx.Host.Shown.empty());
}

TEST(DrawSpectrum, ResizeKeepsTheHistoryStretched) {
    TDisplayFixture fx;
    fx.Form.WFColor = PALETTE_MONO;
    fx.Form.FreqIQ = -23000;
    SetSpectrum(fx, 100, 100);
    DrawSpectrum(fx.Ctx);
    SetSpectrum(fx, 50, 50);
    DrawSpectrum(fx.Ctx);
    const QImage before = fx.WaterBitmap.Image().copy();
    const auto history = fx.Shared.SpecHistory;

    ResizeWaterfall(fx.Ctx, 512, 50);
    EXPECT_EQ(fx.WaterBitmap.Width(), 512);
    EXPECT_EQ(fx.WaterBitmap.Height(), 50);
    EXPECT_EQ(fx.WaterWorkBitmap.Width(), 512);
    EXPECT_EQ(fx.Shared.BinsPerPixel, 2.0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(fx.WaterBitmap.Pixel(x, y), FromQColor(before.pixelColor(x / 2, y)))
                << x << "," << y;
    EXPECT_EQ(fx.WaterBitmap.Pixel(10, 45), kBlack); // rows below the old height are new
    EXPECT_EQ(fx.Shared.SpecHistory, history);

    // A lower pane keeps the top rows.
    ResizeWaterfall(fx.Ctx, 512, 2);
    EXPECT_EQ(fx.WaterBitmap.Pixel(300, 1), RgbColor(50, 50, 50));

    ResizeSpectrum(fx.Ctx, 512, 80);
    EXPECT_EQ(fx.Form.SpecHeight, 80);
    EXPECT_EQ(fx.SpecBitmap.Height(), 80);
    DrawSpectrum(fx.Ctx);
    EXPECT_EQ(fx.Display.SpecYScale, 300.0 / 80);
}

} // namespace
