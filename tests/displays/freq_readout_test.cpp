#include "displays/freq_readout.h"

#include <gtest/gtest.h>

#include "common/freq_text.h"
#include "common/seven_segment.h"
#include "display_fixture.h"

namespace {

constexpr TColor kMark = 0x123456; // paint that only the test puts down

// The large digit 8 at (x, 4) of the readout, as a set of pixels, for comparing places.
std::vector<std::pair<int, int>> EightAt(int x) {
    Bitmap24 ref(346, 30);
    DrawLargeDigit(x, 4, ref, 8, kWhite);
    return PixelsOf(ref, kWhite, x, 4, x + 14, 26);
}

TEST(FreqReadout, ShowsFourteenMegahertzWithAndWithoutUnlitSegments) {
    for (bool seg7Back : {true, false}) {
        SCOPED_TRACE(seg7Back ? "Seg7Back on" : "Seg7Back off");
        TDisplayFixture fx;
        fx.Form.Seg7Back = seg7Back;
        fx.Form.FreqVesk = 14212000;
        fx.Form.FreqIQ = 0;
        fx.MeterBitmap.Fill(kMark);
        DrawFreqText(fx.Ctx, FreqToText(fx.Form.OperatingFreq()));
        const Bitmap24& b = fx.MeterBitmap;
        EXPECT_EQ(fx.Display.ReadoutText, "  14.212.000");
        EXPECT_EQ(fx.Host.Shown[IMAGE_METER], 1);
        // The meter's columns stay as they were; the readout starts at column 130.
        EXPECT_EQ(b.Pixel(129, 0), kMark);
        EXPECT_EQ(b.Pixel(130, 0), fx.Form.BackColor);
        EXPECT_EQ(b.Pixel(345, 29), fx.Form.BackColor);
        // The blank hundreds place: an unlit 8, or nothing at all.
        const auto blank = PixelsOf(b, fx.Form.OffColor, 145, 4, 159, 26);
        if (seg7Back)
            EXPECT_EQ(blank, EightAt(145));
        else
            EXPECT_TRUE(blank.empty());
        EXPECT_TRUE(PixelsOf(b, fx.Form.OnColor, 145, 0, 163, 30).empty());
        // "1" at 163 lights only segments b and c; its top segment is unlit or absent.
        EXPECT_EQ(b.Pixel(163 + 13, 4 + 2), fx.Form.OnColor);
        EXPECT_EQ(b.Pixel(163 + 1, 4), seg7Back ? fx.Form.OffColor : fx.Form.BackColor);
        // "4" at 181, the point at 199 (columns 201..202 of rows 24..25), "0" at 273..309.
        EXPECT_EQ(b.Pixel(181, 4 + 2), fx.Form.OnColor);
        EXPECT_EQ(b.Pixel(201, 24), fx.Form.OnColor);
        EXPECT_EQ(b.Pixel(202, 25), fx.Form.OnColor);
        EXPECT_EQ(PixelsOf(b, fx.Form.OnColor, 309, 4, 323, 26).size(),
                  EightAt(309).size() - 10 - 8); // an 8 without segment g's two runs
    }
}

TEST(FreqReadout, ColourChangeRedrawsAPartialKeyboardEntry) {
    TDisplayFixture fx;
    const std::string entry = FormatFreqText("14.2");
    DrawFreqText(fx.Ctx, entry);
    fx.Shared.MeterPeak = 40;
    fx.Form.OnColor = RgbColor(255, 200, 0);
    fx.Form.BackColor = RgbColor(0, 0, 64);
    RedrawFreqDisplays(fx.Ctx);
    EXPECT_EQ(fx.Display.ReadoutText, entry);

    // The same text drawn afresh in the new colours gives the same readout.
    TDisplayFixture fresh;
    fresh.Form.OnColor = fx.Form.OnColor;
    fresh.Form.BackColor = fx.Form.BackColor;
    DrawFreqText(fresh.Ctx, entry);
    EXPECT_EQ(fx.MeterBitmap.Image().copy(130, 0, 216, 30),
              fresh.MeterBitmap.Image().copy(130, 0, 216, 30));
    // Everything that follows the colours was redrawn and shown.
    EXPECT_EQ(fx.MeterBitmap.Pixel(0, 0), fx.Form.BackColor);
    EXPECT_EQ(fx.IfBwBitmap.Pixel(0, 0), fx.Form.BackColor);
    EXPECT_EQ(fx.AfBitmap.Pixel(0, 0), fx.Form.BackColor);
    EXPECT_EQ(fx.Host.Shown[IMAGE_METER], 3); // ShowFreq, the meter, ShowFreq again
    EXPECT_EQ(fx.Host.Shown[IMAGE_IF_BW], 1);
    EXPECT_EQ(fx.Host.Shown[IMAGE_AF], 1);
    // The redraw counts as one meter block: the held peak ages.
    EXPECT_EQ(fx.Shared.MeterPeak, 40);
    EXPECT_EQ(fx.Shared.MeterPeakAge, 1);
}

TEST(FreqReadout, MakeFreqTextChangesNoPixel) {
    TDisplayFixture fx;
    DrawFreqText(fx.Ctx, "  12.345.678");
    const QImage before = fx.MeterBitmap.Image().copy();
    fx.Host.Shown.clear();
    fx.Form.FreqVesk = 7012000;
    fx.Form.FreqIQ = -12000;
    MakeFreqText(fx.Ctx);
    EXPECT_EQ(fx.Display.ReadoutText, "   7.000.000");
    EXPECT_EQ(fx.MeterBitmap.Image(), before);
    EXPECT_TRUE(fx.Host.Shown.empty());
}

} // namespace
