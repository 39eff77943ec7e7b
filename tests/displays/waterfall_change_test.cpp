// What a waterfall drawing reports as changed against the image before it: outside the new top
// row and the reported areas, the image must be exactly the previous one moved down a row, or a
// display that takes over only the reported areas shows wrong pixels.
#include "displays/spectrum_display.h"

#include <gtest/gtest.h>

#include <random>

#include "display_fixture.h"

namespace {

bool InChanged(const TWaterfallChange& change, int x, int y) {
    for (const TPixelRect& r : change.Changed) {
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            return true;
    }
    return false;
}

// The first pixel where the image is neither the previous one moved down nor reported changed;
// "" when there is none.
std::string FirstUnreportedPixel(const Bitmap24& before, const Bitmap24& after,
                                 const TWaterfallChange& change) {
    for (int y = 1; y < after.Height(); ++y)
        for (int x = 0; x < after.Width(); ++x)
            if (after.Pixel(x, y) != before.Pixel(x, y - 1) && !InChanged(change, x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

long ChangedArea(const TWaterfallChange& change) {
    long area = 0;
    for (const TPixelRect& r : change.Changed) {
        area += r.Empty() ? 0 : static_cast<long>(r.Right - r.Left) * (r.Bottom - r.Top);
    }
    return area;
}

TEST(WaterfallChange, OnlyTheNewRowAndTheReportedAreasDiffer) {
    TDisplayFixture fx(256, 60, 80);
    fx.Form.WFColor = PALETTE_COLOR;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> level(0.0, 200.0);
    // Each step changes what the marker and the hover label do; the history stays random.
    struct Step {
        const char* What;
        int FreqIQ;
        bool Hover;
        int HoverX, HoverY;
        bool Transmitting;
        bool TuneArea;
    };
    const Step steps[] = {
        {"first drawing", -12000, false, 0, 0, false, false},
        {"marker only", -12000, false, 0, 0, false, false},
        {"label appears", -12000, true, 60, 20, false, false},
        {"label stays", -12000, true, 60, 20, false, false},
        {"label moves, marker moves", -6000, true, 90, 30, false, false},
        {"label at the right edge (drawn to the left)", -6000, true, 250, 25, false, false},
        {"label up to the last column", -6000, true, 184, 25, false, false},
        {"label one column short of room (drawn to the left)", -6000, true, 185, 25, false, false},
        {"label near the top (drawn below)", -6000, true, 120, 5, false, false},
        {"label half outside the bottom", -6000, true, 30, 79, false, false},
        {"label gone", -6000, false, 0, 0, false, false},
        {"transmitting", 3000, false, 0, 0, true, false},
        {"narrow area", -20000, true, 200, 15, false, true},
        {"marker outside the image", 30000, false, 0, 0, false, true},
        {"marker back", -1000, false, 0, 0, false, false},
    };
    // A history of random pixels, so that any pixel left out of the report shows.
    for (int y = 0; y < fx.WaterBitmap.Height(); ++y)
        for (int x = 0; x < fx.WaterBitmap.Width(); ++x)
            fx.WaterBitmap.FillRect(x, y, x + 1, y + 1, static_cast<TColor>(random() & 0xFFFFFF));
    Bitmap24 before;
    bool first = true;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        for (double& v : fx.Shared.SpectrumDb)
            v = level(random);
        fx.Form.FreqIQ = s.FreqIQ;
        fx.Form.Transmitting = s.Transmitting;
        fx.Form.TuneArea = s.TuneArea;
        fx.Display.WaterHover = {s.Hover, s.HoverX, s.HoverY, 1500, 0};
        before = fx.WaterWorkBitmap; // shared until the drawing writes to it
        DrawSpectrum(fx.Ctx);
        const TWaterfallChange& change = fx.Display.WaterChange;
        EXPECT_EQ(change.Whole, first);
        if (!first) {
            EXPECT_EQ(FirstUnreportedPixel(before, fx.WaterWorkBitmap, change), "");
            // The areas are the marker and the label, not the image.
            EXPECT_LT(ChangedArea(change), 256L * 80 / 4);
        }
        first = false;
    }

    // A resize leaves nothing to move: the next drawing is whole, the one after it moves again.
    ResizeWaterfall(fx.Ctx, 300, 80);
    DrawSpectrum(fx.Ctx);
    EXPECT_TRUE(fx.Display.WaterChange.Whole);
    DrawSpectrum(fx.Ctx);
    EXPECT_FALSE(fx.Display.WaterChange.Whole);
    fx.Display.Reset();
    DrawSpectrum(fx.Ctx);
    EXPECT_TRUE(fx.Display.WaterChange.Whole);
}

} // namespace
