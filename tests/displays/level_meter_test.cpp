#include "displays/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display_fixture.h"

namespace {

constexpr int kBarRow = 20;   // a row of the bar below the carved outline
constexpr int kAudioRow = 24; // the audio line
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The last lit column of a row between `from` and `to` (inclusive), or 0 when none is lit.
int LastLit(const TDisplayFixture& fx, int row, int from, int to) {
    int last = 0;
    for (int x = from; x <= to; ++x)
        if (fx.MeterBitmap.Pixel(x, row) == fx.Form.OnColor)
            last = x;
    return last;
}

struct TBarCase {
    const char* Name;
    double Level;
    int Bar; // lit pixels of the bar
};

TEST(LevelMeter, BarLengthFromTheLevel) {
    const TBarCase cases[] = {
        {"below one segment", 2.24, 0}, {"one segment", 2.25, 4},     {"ten", 10.0, 32},
        {"full", 30.25, 116},           {"beyond full", 80.0, 116},   {"not a number", kNaN, 0},
        {"infinite", kInf, 116},        {"minus infinite", -kInf, 0},
    };
    for (const TBarCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDisplayFixture fx;
        fx.Shared.SMeterDb = c.Level;
        // A peak held at the full bar keeps its marker (columns 121..123) out of the way.
        fx.Shared.MeterPeak = 116;
        DrawMeter(fx.Ctx);
        // The bar covers columns 5 .. bar + 4 in 3-pixel segments; the rest of 5..123 is unlit.
        for (int x = 5; x <= 120; ++x) {
            const bool gap = x % 4 == 0;
            const TColor expect =
                gap ? fx.Form.BackColor : (x < c.Bar + 5 ? fx.Form.OnColor : fx.Form.OffColor);
            ASSERT_EQ(fx.MeterBitmap.Pixel(x, kBarRow), expect) << "column " << x;
        }
        EXPECT_EQ(fx.Host.Shown[IMAGE_METER], 1);
    }
}

TEST(LevelMeter, EmptyBarWithoutUnlitSegmentsIsBackground) {
    TDisplayFixture fx;
    fx.Form.Seg7Back = false;
    fx.Form.BackColor = RgbColor(0, 0, 80);
    fx.Shared.SMeterDb = 0.0;
    fx.Shared.AfPeak = 0.0;
    DrawMeter(fx.Ctx);
    EXPECT_EQ(PixelsOf(fx.MeterBitmap, fx.Form.BackColor, 0, 0, 130, 30).size(),
              130u * 30u - PixelsOf(fx.MeterBitmap, fx.Form.OnColor, 0, 0, 130, 30).size());
    EXPECT_EQ(LastLit(fx, kBarRow, 0, 129), 0);
    EXPECT_EQ(fx.Shared.MeterPeak, 0); // a peak at 0 is not drawn
}

TEST(LevelMeter, PeakStandsTenBlocksThenJumpsToTheBar) {
    TDisplayFixture fx;
    fx.Shared.SMeterDb = 11.25; // bar 40, peak marker at columns 45..47
    DrawMeter(fx.Ctx);
    EXPECT_EQ(fx.Shared.MeterPeak, 40);
    fx.Shared.SMeterDb = 3.25; // bar 8
    for (int block = 1; block <= 11; ++block) {
        SCOPED_TRACE(block);
        DrawMeter(fx.Ctx);
        const bool held = block <= 10;
        EXPECT_EQ(fx.Shared.MeterPeak, held ? 40 : 8);
        EXPECT_EQ(fx.Shared.MeterPeakAge, held ? block : 0);
        EXPECT_EQ(fx.MeterBitmap.Pixel(45, kBarRow) == fx.Form.OnColor, held);
    }
    // A rising level moves the peak at once.
    fx.Shared.SMeterDb = 20.0;
    DrawMeter(fx.Ctx);
    EXPECT_EQ(fx.Shared.MeterPeak, 72);
    EXPECT_EQ(fx.Shared.MeterPeakAge, 0);
}

TEST(LevelMeter, AudioLineFallsFourPixelsPerBlockAfterFullScale) {
    TDisplayFixture fx;
    fx.Shared.AfPeak = 32767.0;
    DrawMeter(fx.Ctx);
    // A line of length n covers columns 5 .. n + 4; the segment gap at n + 4 leaves n + 3.
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 120 + 3);
    fx.Shared.AfPeak = 0.0;
    // The remembered level (121.7) falls by 4 per block: 117.7, 113.7, ...
    for (int length : {116, 112, 108, 104}) {
        DrawMeter(fx.Ctx);
        EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), length + 3);
    }
    for (int block = 0; block < 30; ++block)
        DrawMeter(fx.Ctx);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 0);
    EXPECT_EQ(fx.Display.AudioBarLevel, 0.0);
    // A quiet block below about 3700 lights nothing; a louder one rises at once.
    fx.Shared.AfPeak = 3600.0;
    DrawMeter(fx.Ctx);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 0);
    fx.Shared.AfPeak = 10000.0; // (20 ln 35.4 - 50) x 2.7 = 57.6: 56 pixels
    DrawMeter(fx.Ctx);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 56 + 3);
    // Within 2 pixels below the remembered level the line follows at once (56.5, not 53.6).
    fx.Shared.AfPeak = 9800.0;
    DrawMeter(fx.Ctx);
    EXPECT_NEAR(fx.Display.AudioBarLevel, 56.5, 0.1);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 56 + 3);
}

TEST(LevelMeter, AudioLineOfOddPeaks) {
    TDisplayFixture fx;
    fx.Shared.AfPeak = kNaN;
    DrawMeter(fx.Ctx);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 0);
    fx.Shared.AfPeak = kInf;
    DrawMeter(fx.Ctx);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 123);
    // The remembered level stays finite, so the line falls again afterwards.
    EXPECT_TRUE(std::isfinite(fx.Display.AudioBarLevel));
    fx.Shared.AfPeak = 0.0;
    DrawMeter(fx.Ctx);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 116 + 3);
}

TEST(LevelMeter, AudioMeterOffDrawsTheFullLine) {
    TDisplayFixture fx;
    fx.Form.AudioMeter = false;
    fx.Shared.AfPeak = 0.0;
    DrawMeter(fx.Ctx);
    EXPECT_EQ(LastLit(fx, kAudioRow, 0, 129), 123);
}

TEST(LevelMeter, ScaleOnlyWhileReceiving) {
    // Probe pixels of the scale glyphs: lit, and their unlit neighbours.
    struct TProbe {
        int X, Y;
        bool Lit;
    };
    const TProbe probes[] = {
        {10, 9, true},   {10, 11, true},  {11, 9, false},  // 1
        {25, 10, false}, {27, 10, true},  {26, 11, true},  // 3
        {84, 7, true},   {83, 7, false},  {83, 8, true},   // + of +20
        {103, 6, true},  {104, 6, false}, {105, 10, true}, // 4 of +40
        {120, 9, false}, {119, 9, true},  {121, 9, true},  // 6 of +60
    };
    for (bool tx : {false, true}) {
        SCOPED_TRACE(tx ? "transmitting" : "receiving");
        TDisplayFixture fx;
        fx.Form.Transmitting = tx;
        fx.Shared.SMeterDb = 0.0;
        DrawMeter(fx.Ctx);
        for (const TProbe& p : probes)
            EXPECT_EQ(fx.MeterBitmap.Pixel(p.X, p.Y) == fx.Form.OnColor, p.Lit && !tx)
                << p.X << "," << p.Y;
    }
}

TEST(LevelMeter, OutlineCarvedOutOfTheFullBar) {
    TDisplayFixture fx;
    fx.Form.Transmitting = true; // no scale over the outline
    fx.Shared.SMeterDb = 30.25;
    DrawMeter(fx.Ctx);
    const Bitmap24& b = fx.MeterBitmap;
    const TColor on = fx.Form.OnColor;
    EXPECT_NE(b.Pixel(87, 12), on); // carved
    EXPECT_EQ(b.Pixel(89, 12), on); // the taller segments above S9
    EXPECT_NE(b.Pixel(105, 13), on);
    EXPECT_NE(b.Pixel(83, 14), on);
    EXPECT_EQ(b.Pixel(85, 14), on);
    EXPECT_NE(b.Pixel(79, 15), on);
    EXPECT_EQ(b.Pixel(81, 15), on);
    EXPECT_EQ(b.Pixel(10, 15), on); // a mark of the scale positions
    EXPECT_NE(b.Pixel(75, 16), on);
    EXPECT_EQ(b.Pixel(77, 16), on);
}

} // namespace
