#include "displays/level_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/seven_segment.h"
#include "displays/display_numbers.h"
#include "displays/pixel_rows.h"

namespace {

// The bar and its unlit background: columns 5..123 of rows 12..22.
constexpr int kBarLeft = 5, kBarTop = 12, kBarRight = 124, kBarBottom = 23;
constexpr int kAudioRow = 24;
constexpr int kSegmentPitch = 4; // a 3-pixel segment and a 1-pixel gap
constexpr int kGapRows = 30;     // the gaps run over rows 0..29
constexpr int kPeakWidth = 3;
constexpr double kAudioScale = 0.00354003906275928; // AfPeak to the line's amplitude
constexpr double kAudioDbOffset = 50.0;
constexpr double kAudioPixelsPerDb = 2.7;

// The carve of the bar's outline: row, then inclusive column runs.
struct TCarveRun {
    int Row, From, To;
};
constexpr TCarveRun kCarve[] = {
    {12, 5, 87},  {12, 92, 104}, {12, 108, 120}, {13, 5, 123}, {14, 5, 83},  {15, 5, 8},
    {15, 12, 24}, {15, 28, 40},  {15, 44, 56},   {15, 60, 72}, {15, 76, 79}, {16, 5, 75},
};

// The receive scale: each glyph's top-left pixel and its rows, '#' lit.
struct TScaleGlyph {
    int X, Y;
    const char* Rows[5];
};
constexpr TScaleGlyph kScale[] = {
    {10, 9, {"#", "#", "#", "#", "#"}},                // 1
    {25, 9, {"###", "..#", "###", "..#", "###"}},      // 3
    {41, 9, {"###", "#..", "###", "..#", "###"}},      // 5
    {57, 9, {"###", "..#", "..#", "..#", "..#"}},      // 7
    {73, 9, {"###", "#.#", "###", "..#", "###"}},      // 9
    {83, 7, {".#.", "###", ".#.", nullptr, nullptr}},  // + of +20
    {87, 6, {"###", "..#", "###", "#..", "###"}},      // 2
    {91, 6, {"###", "#.#", "#.#", "#.#", "###"}},      // 0
    {99, 7, {".#.", "###", ".#.", nullptr, nullptr}},  // + of +40
    {103, 6, {"#.#", "#.#", "###", "..#", "..#"}},     // 4
    {107, 6, {"###", "#.#", "#.#", "#.#", "###"}},     // 0
    {115, 7, {".#.", "###", ".#.", nullptr, nullptr}}, // + of +60
    {119, 6, {"###", "#..", "###", "#.#", "###"}},     // 6
    {123, 6, {"###", "#.#", "#.#", "#.#", "###"}},     // 0
};

int RoundDownToSegment(int pixels) {
    return pixels / kSegmentPitch * kSegmentPitch;
}

// Bar length in pixels from the level: 4 pixels per unit above 1.25, whole segments.
int BarLength(double level) {
    if (std::isnan(level))
        level = 0.0;
    const double len = std::clamp(level * 4.0 - 5.0, 0.0, static_cast<double>(kMeterBarMax));
    return RoundDownToSegment(static_cast<int>(len));
}

// The audio line's length from the block's audio peak; AudioBarLevel keeps the falling level.
int AudioLength(double afPeak, double& audioBarLevel) {
    if (std::isnan(afPeak))
        afPeak = 0.0;
    else if (afPeak == std::numeric_limits<double>::infinity())
        afPeak = kAudioFullScale;
    double a = std::max(afPeak * kAudioScale, 1.0);
    a = (20.0 * std::log(a) - kAudioDbOffset) * kAudioPixelsPerDb;
    if (a + 2.0 >= audioBarLevel) {
        audioBarLevel = a;
    } else {
        audioBarLevel = std::max(audioBarLevel - kAudioLineFall, 0.0);
        a = audioBarLevel;
    }
    return RoundDownToSegment(TruncToInt(a, 0, kAudioLineMax));
}

} // namespace

void DrawMeter(TDisplayContext& ctx) {
    const MainWindowState& f = ctx.Form;
    TSharedState& sh = ctx.Shared;
    Bitmap24& bmp = ctx.MeterBitmap;
    const TPixelRows rows(bmp);

    // Background and the unlit bar.
    rows.FillRect(0, 0, kMeterWidth, rows.Height, f.BackColor);
    if (f.Seg7Back)
        rows.FillRect(kBarLeft, kBarTop, kBarRight, kBarBottom, f.OffColor);

    // The lit bar, with its peak held for kMeterPeakHold blocks, then dropped to the bar.
    const int bar = BarLength(sh.SMeterDb);
    if (bar > sh.MeterPeak) {
        sh.MeterPeak = bar;
        sh.MeterPeakAge = 0;
    } else if (++sh.MeterPeakAge > kMeterPeakHold) {
        sh.MeterPeak = bar;
        sh.MeterPeakAge = 0;
    }
    rows.FillRect(kBarLeft, kBarTop, bar + kBarLeft, kBarBottom, f.OnColor);

    // The audio line below the bar.
    if (f.Seg7Back)
        bmp.Line(kBarLeft, kAudioRow, kBarRight, kAudioRow, f.OffColor);
    int audio = AudioLength(sh.AfPeak, ctx.Display.AudioBarLevel);
    if (!f.AudioMeter)
        audio = kAudioLineMax;
    bmp.Line(kBarLeft, kAudioRow, audio + kBarLeft, kAudioRow, f.OnColor);

    if (sh.MeterPeak != 0)
        bmp.FillRect(sh.MeterPeak + kBarLeft, kBarTop, sh.MeterPeak + kBarLeft + kPeakWidth,
                     kBarBottom, f.OnColor);

    // The outline carved out of the bar, then the gaps between the segments.
    for (const TCarveRun& run : kCarve)
        rows.FillRect(run.From, run.Row, run.To + 1, run.Row + 1, f.BackColor);
    for (int x = kSegmentPitch; x < kMeterWidth; x += kSegmentPitch)
        rows.Column(x, 0, kGapRows, f.BackColor);

    // The receive scale; none while transmitting.
    if (!f.Transmitting)
        for (const TScaleGlyph& g : kScale)
            for (int r = 0; r < 5 && g.Rows[r] != nullptr; ++r)
                for (int c = 0; g.Rows[r][c] != '\0'; ++c)
                    if (g.Rows[r][c] == '#')
                        rows.Put(g.X + c, g.Y + r, f.OnColor);

    ctx.Host.ShowImage(IMAGE_METER);
}
