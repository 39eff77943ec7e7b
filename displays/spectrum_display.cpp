#include "displays/spectrum_display.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "common/freq_text.h"
#include "common/seven_segment.h"
#include "displays/display_numbers.h"
#include "displays/pixel_rows.h"

namespace {

constexpr int kHalfBins = 1024;     // bins per half of the band
constexpr int kFarPixels = 1 << 20; // coordinates are limited to this before conversion
constexpr int kGridKHzBelow = 23;   // grid lines from dial kHz - 23
constexpr int kLabelEvery = 5;      // kHz between labels
constexpr int kGridRowUnits = 50;   // spectrum units between horizontal grid lines
constexpr int kGridRowCount = 5;
constexpr int kMarkerFoot = 8;     // the arrowhead's rows above the bottom
constexpr int kLabelCharWidth = 8; // width estimate per character of the frequency label
constexpr int kHoverCharWidth = 6;
constexpr int kHoverPadding = 15;
constexpr int kHoverNearTop = 14; // a pointer this near the top puts the label below it
constexpr int kHoverBelow = 35;
constexpr int kCrossArm = 5;
constexpr int kUnitLabelReach = 16;   // columns the small unit label may take after the text
constexpr double kWaterGain = 8.0;    // palette steps per unit of level (20 ln of the magnitude)
constexpr double kWaterFloor = 500.0; // palette value taken off, so the noise floor stays dark
constexpr double kFilledBase = 700.0; // palette value of the oldest filled trace
constexpr double kFilledStep = 350.0;

// The row at which a spectrum value is drawn.
int ValueRow(const TDisplayContext& ctx, double value) {
    return ctx.Form.SpecHeight -
           TruncToInt(value / ctx.Display.SpecYScale, -kFarPixels, kFarPixels);
}

// Bin index of column k of a half: limited to the half even when the two images differ in width
// for a moment during a resize.
int ColumnBin(int k, double binsPerPixel, int span) {
    return TruncToInt(k * binsPerPixel * span, 0, kHalfBins - 1);
}

TColor MarkerColour(const MainWindowState& f) {
    if (f.Transmitting)
        return kRed;
    return f.DragTune ? kAqua : kLime;
}

// The part of r inside a width x height image.
TPixelRect ClipRect(TPixelRect r, int width, int height) {
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, width);
    r.Bottom = std::min(r.Bottom, height);
    return r.Empty() ? TPixelRect{} : r;
}

// The hover label over an image: a cross at the pointer and the frequency under it beside it.
// Returns the area it covers (within the image; empty when nothing was drawn).
TPixelRect DrawHoverLabel(Bitmap24& bmp, THoverState& h, int freqVesk) {
    if (!h.HoverLabel || h.HoverPosY <= 0 || h.HoverAge >= kHoverAgeLimit)
        return {};
    // Far-off positions are pulled in, so the label's arithmetic cannot overflow.
    const int x = std::clamp(h.HoverPosX, -kFarPixels, kFarPixels);
    const int y = std::min(h.HoverPosY, kFarPixels);
    const int v = y > kHoverNearTop ? 0 : kHoverBelow;
    TNumberText num;
    const std::string_view text =
        FormatFixed(num, (static_cast<double>(freqVesk) + h.HoverFreq) * 0.000001, 6);
    const int len = BoundedStrLen(num.Chars) * kHoverCharWidth + kHoverPadding;
    const int shift = bmp.Width() < x + len + 3 ? len + 3 : -3;
    for (int d = -1; d <= 1; ++d)
        for (int i = -kCrossArm; i <= kCrossArm; ++i) {
            PutPixel(x + i, y + d, bmp, kBlack);
            PutPixel(x + d, y + i, bmp, kBlack);
        }
    for (int i = -(kCrossArm - 1); i <= kCrossArm - 1; ++i) {
        PutPixel(x + i, y, bmp, kWhite);
        PutPixel(x, y + i, bmp, kWhite);
    }
    bmp.Rectangle(x - shift, y + v - 14, x + len - shift, y + v - 3, kBlack, kBlack);
    DrawSmallText(x + 2 - shift, y + v - 12, bmp, text, kWhite, UNIT_MHZ);
    ++h.HoverAge;
    // The cross, the box and the text with its unit label, whichever reaches farthest.
    const int textRight =
        x + 2 - shift + BoundedStrLen(num.Chars) * kSmallDigitAdvance + kUnitLabelReach;
    const TPixelRect area{std::min(x - kCrossArm, x - shift), std::min(y - kCrossArm, y + v - 14),
                          std::max({x + kCrossArm + 1, x + len - shift, textRight}),
                          std::max({y + kCrossArm + 1, y + v - 3, y + v - 12 + kSmallCellHeight})};
    return ClipRect(area, bmp.Width(), bmp.Height());
}

// The history one row down, and in the same pass the history into the image bitmap (the rows
// and columns both have): every row is read once for both writes. Row 0 is left for the new row.
void MoveHistoryDown(const TPixelRows& history, const TPixelRows& shown) {
    const auto rowBytes = static_cast<std::size_t>(history.Width) * Bitmap24::kBytesPerPixel;
    const auto shownBytes =
        static_cast<std::size_t>(std::min(history.Width, shown.Width)) * Bitmap24::kBytesPerPixel;
    for (int y = history.Height - 1; y >= 1; --y) {
        std::uint8_t* row = history.Base + y * history.Stride;
        std::memcpy(row, row - history.Stride, rowBytes);
        if (y < shown.Height)
            std::memcpy(shown.Base + y * shown.Stride, row, shownBytes);
    }
}

// One trace filled down to the bottom: one column line per pixel.
void DrawFilledTrace(TDisplayContext& ctx, const std::array<double, kSpecBins>& trace, int span,
                     bool positive, TColor c) {
    const TPixelRows rows(ctx.SpecBitmap);
    const int w = rows.Width;
    const int bottom = ctx.Form.SpecHeight;
    const int shift = ctx.Display.TxSpecShift;
    const double bpp = ctx.Shared.BinsPerPixel;
    for (int k = 0; k < w / span; ++k) {
        const int b = ColumnBin(k, bpp, span);
        if (positive)
            rows.Column(w / span + k + shift - 1, bottom, ValueRow(ctx, trace[b]), c);
        rows.Column(k + shift - 1, bottom, ValueRow(ctx, trace[kHalfBins + b]), c);
    }
}

// One trace as a line from bin to bin; bins 1023 and 1024 and bins 2047 and 0 are not joined.
void DrawLineTrace(TDisplayContext& ctx, const std::array<double, kSpecBins>& trace, int span,
                   bool positive, TColor c) {
    const TPixelRows rows(ctx.SpecBitmap);
    const int shift = ctx.Display.TxSpecShift;
    const double per = span * ctx.Shared.BinsPerPixel * 0.5;
    auto column = [&](int k, int centre) {
        return TruncToInt((k / 2 + centre) / per, -kFarPixels, kFarPixels) + shift;
    };
    if (positive)
        for (int k = 1; k < kHalfBins; ++k)
            rows.Line(column(k - 1, 512), ValueRow(ctx, trace[k - 1]), column(k, 512),
                      ValueRow(ctx, trace[k]), c);
    for (int k = kHalfBins + 1; k < kSpecBins; ++k)
        rows.Line(column(k - 1, -512), ValueRow(ctx, trace[k - 1]), column(k, -512),
                  ValueRow(ctx, trace[k]), c);
}

} // namespace

TColor PaletteColor(double value, int palette, bool invert) {
    double scale, top;
    switch (palette) {
    case PALETTE_MONO:
        scale = 1.0 / 6.0;
        top = 255.0;
        break;
    case PALETTE_BLUE:
    case PALETTE_YELLOW:
    case PALETTE_RED:
    case PALETTE_GREEN:
        scale = 0.5;
        top = 765.0;
        break;
    case PALETTE_COLOR:
        scale = 1.0;
        top = 1530.0;
        break;
    default: {
        const int level = TruncToInt(value, INT_MIN, INT_MAX) & 0xFF;
        return RgbColor(level, level, level);
    }
    }
    double v = palette == PALETTE_MONO ? value / 6.0 : value * scale;
    if (invert)
        v = top - v;
    const int iv = TruncToInt(v, 0, static_cast<int>(top));
    if (iv >= static_cast<int>(top))
        return kWhite;
    const int d = iv / 255;
    const int r = iv - 255 * d;
    const int h = r / 2;
    switch (palette) {
    case PALETTE_MONO:
        return RgbColor(iv, iv, iv);
    case PALETTE_BLUE:
        return d == 0 ? RgbColor(0, 0, r) : d == 1 ? RgbColor(0, r, 255) : RgbColor(r, 255, 255);
    case PALETTE_YELLOW:
        return d == 0   ? RgbColor(r, h, 0)
               : d == 1 ? RgbColor(255, 127 + h, 0)
                        : RgbColor(255, 255, r);
    case PALETTE_RED:
        return d == 0   ? RgbColor(r, 0, 0)
               : d == 1 ? RgbColor(255, 0, h)
                        : RgbColor(255, r, 127 + h);
    case PALETTE_GREEN:
        return d == 0   ? RgbColor(0, r, 0)
               : d == 1 ? RgbColor(h, 255, r)
                        : RgbColor(127 + h, 255, 255);
    default: // PALETTE_COLOR
        switch (d) {
        case 0:
            return RgbColor(0, 0, r);
        case 1:
            return RgbColor(0, r, 255);
        case 2:
            return RgbColor(0, 255, 255 - r);
        case 3:
            return RgbColor(r, 255, 0);
        case 4:
            return RgbColor(255, 255 - r, 0);
        default:
            return RgbColor(255, r, r);
        }
    }
}

int SpanDivisor(const MainWindowState& f) {
    return f.TuneArea ? 1 : 2;
}

int FreqToX(const MainWindowState& f, const TSharedState& sh, int offset, int span) {
    const double x = (offset * 512.0 / (f.SampleRate / 2) + 512.0) / (span * sh.BinsPerPixel / 2);
    return TruncToInt(x, -kFarPixels, kFarPixels);
}

void DrawSpectrum(TDisplayContext& ctx) {
    MainWindowState& f = ctx.Form;
    TSharedState& sh = ctx.Shared;
    TDisplayState& ds = ctx.Display;
    Bitmap24& spec = ctx.SpecBitmap;
    const int w = spec.Width();
    const int height = f.SpecHeight;
    // A collapsed pane has nothing to show and would divide by zero.
    if (height < 1 || w < 1 || ctx.WaterBitmap.Width() < 1)
        return;
    sh.SpectrumPainting = true;
    const int span = SpanDivisor(f);

    // Background; the pane height spans kSpecUnits.
    const TPixelRows specRows(spec);
    specRows.FillBlack();
    ds.SpecYScale = kSpecUnits / height;

    // The receive passband, shaded (teal while the receiver follows the mouse).
    if (!f.Transmitting) {
        int from, to;
        if (f.Mode == MODE_LSB) {
            from = f.FreqIQ - f.IfBwHz;
            to = f.FreqIQ;
        } else if (f.Mode == MODE_USB) {
            from = f.FreqIQ;
            to = f.FreqIQ + f.IfBwHz;
        } else {
            from = f.FreqIQ - f.IfBwHz / 2;
            to = f.FreqIQ + f.IfBwHz / 2;
        }
        specRows.FillRect(FreqToX(f, sh, from, span), 0, FreqToX(f, sh, to, span), height,
                          f.DragTune ? kTeal : kGreen);
    }

    // While transmitting the 12 kHz carrier is moved to the receiver marker.
    ds.TxSpecShift =
        f.Transmitting ? FreqToX(f, sh, f.FreqIQ, span) - FreqToX(f, sh, kTxSpectrumCarrierHz, span)
                       : 0;

    // Age the old traces; the newest is the current spectrum.
    sh.SpecHistory[0] = sh.SpecHistory[1];
    sh.SpecHistory[1] = sh.SpecHistory[2];
    sh.SpecHistory[2] = sh.SpectrumDb;

    // The traces, oldest first. The positive half only with the full area, or while
    // transmitting.
    const bool positive = !f.TuneArea || f.Transmitting;
    const int oldTraces = std::clamp(f.SpecOldNum, 0, 2);
    for (int j = 2 - oldTraces; j <= 2; ++j) {
        const int grey = 127 / (3 - j) + 127;
        const TColor pen = RgbColor(grey, grey, grey);
        if (f.FillSpec)
            DrawFilledTrace(ctx, sh.SpecHistory[j], span, positive,
                            f.WFColor == PALETTE_COLOR
                                ? pen
                                : PaletteColor(kFilledBase + kFilledStep * j, f.WFColor, false));
        else
            DrawLineTrace(ctx, sh.SpecHistory[j], span, positive, pen);
    }

    // Dotted vertical grid at every whole kHz of the dial. A line's offset from the dial,
    // (dialKHz + j) * 1000 - FreqVesk, is taken as j * 1000 - kHzRest, which no dial overflows.
    const int dialKHz = f.FreqVesk / 1000;
    const int kHzRest = f.FreqVesk % 1000;
    const int gridEnd = 24 * span - kGridKHzBelow;
    for (int j = -kGridKHzBelow; j < gridEnd; ++j) {
        const int x = FreqToX(f, sh, j * 1000 - kHzRest, span);
        for (int i = 0; i < height / 2; ++i)
            specRows.Put(x, 2 * i, kGray);
    }

    // Dotted horizontal grid every 50 units.
    const int halfWidth = TruncToInt(1024 / (sh.BinsPerPixel * 2), 0, kFarPixels);
    const int gridStep = TruncToInt(kGridRowUnits / ds.SpecYScale, 0, kFarPixels);
    for (int n = 1; n <= kGridRowCount; ++n)
        for (int i = 0; i < halfWidth; ++i)
            specRows.Put(2 * i, n * gridStep - 1, kGray);

    // The dial frequency, in the middle of the full area.
    if (!f.TuneArea)
        spec.Line(w / 2, 0, w / 2, height, kMaroon);

    // kHz labels every 5 kHz: the kHz part of the frequency, ".190" at 14 190 kHz.
    for (int j = -kGridKHzBelow; j < gridEnd; ++j) {
        if ((dialKHz + j) % kLabelEvery != 0)
            continue;
        int n = dialKHz + j - (f.FreqVesk / 1000000) * 1000;
        if (n < 0)
            n += 1000;
        if (n >= 1000)
            n -= 1000;
        n = ((n % 1000) + 1000) % 1000;
        const char label[4] = {'.', static_cast<char>('0' + n / 100),
                               static_cast<char>('0' + n / 10 % 10),
                               static_cast<char>('0' + n % 10)};
        const int x = FreqToX(f, sh, j * 1000 - kHzRest, span);
        DrawSmallText(x + 2, height - 8, spec, std::string_view(label, 4), kSilver, UNIT_NONE);
    }

    // The receiver marker with its arrowhead at the foot.
    const TColor marker = MarkerColour(f);
    const int mx = FreqToX(f, sh, f.FreqIQ, span);
    spec.Line(mx, 0, mx, height, marker);
    for (int side = -1; side <= 1; side += 2)
        for (int i = 1; i <= 3; ++i)
            spec.Line(mx + side * i, height - kMarkerFoot, mx + side * i, height - 2 * i, marker);

    // The frequency label beside the marker: the keyboard entry while one is typed, else the
    // operating frequency in MHz; outlined in black.
    {
        TNumberText num;
        std::string_view text;
        int unit;
        int chars;
        if (!sh.KeyEntry.empty()) {
            text = sh.KeyEntry;
            unit = UNIT_NONE;
            chars = BoundedStrLen(sh.KeyEntry.c_str());
        } else {
            text = FormatFixed(num, f.OperatingFreq() * 0.000001, 6);
            unit = UNIT_MHZ;
            chars = BoundedStrLen(num.Chars);
        }
        const int width = chars * kLabelCharWidth;
        const int shift = w < mx + width ? width : 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                DrawSmallText(mx + 3 - shift + dx, 2 + dy, spec, text, kBlack, unit);
        DrawSmallText(mx + 3 - shift, 2, spec, text, marker, unit);
    }

    DrawHoverLabel(spec, ds.SpecHover, f.FreqVesk);

    // Waterfall: the history one row down (and into the image bitmap), and a new top row from
    // the current spectrum.
    Bitmap24& water = ctx.WaterBitmap;
    Bitmap24& work = ctx.WaterWorkBitmap;
    {
        const TPixelRows rows(water);
        const TPixelRows shown(work);
        MoveHistoryDown(rows, shown);
        const int ww = rows.Width;
        // The new row starts black (as wide as the image), then gets the spectrum's colours.
        for (int x = 0; x < std::min(work.Width(), ww); ++x)
            rows.Set(x, 0, kBlack);
        const double gain = kWaterGain * sh.WaterGainFactor;
        auto colour = [&](int bin) {
            return PaletteColor(sh.SpectrumDb[bin] * gain - kWaterFloor, f.WFColor, false);
        };
        for (int k = 0; k < ww / span; ++k) {
            const int b = ColumnBin(k, sh.BinsPerPixel, span);
            if (positive)
                rows.Put(ww / span + k + ds.TxSpecShift - 1, 0, colour(b));
            rows.Put(k + ds.TxSpecShift - 1, 0, colour(kHalfBins + b));
        }
        if (shown.Height > 0)
            std::memcpy(shown.Base, rows.Base,
                        static_cast<std::size_t>(std::min(ww, shown.Width)) *
                            Bitmap24::kBytesPerPixel);
    }

    // What the waterfall image shows: the history with the marker and the hover label drawn
    // over it, so neither enters the history. Against the previous image only the new row and
    // the areas of the old (moved down a row) and the new marker and label differ.
    TWaterfallChange& change = ds.WaterChange;
    change.Whole = !ds.WaterKept;
    auto movedDown = [&](TPixelRect r) {
        ++r.Top;
        ++r.Bottom;
        return ClipRect(r, work.Width(), work.Height());
    };
    TPixelRect& markerNow = change.Changed[TWaterfallChange::kMarkerNow];
    TPixelRect& hoverNow = change.Changed[TWaterfallChange::kHoverNow];
    change.Changed[0] = movedDown(markerNow);
    change.Changed[1] = movedDown(hoverNow);
    work.DashedLine(mx, 0, mx, work.Height(), marker, 1, 1);
    markerNow = ClipRect({mx, 0, mx + 1, work.Height()}, work.Width(), work.Height());
    hoverNow = DrawHoverLabel(work, ds.WaterHover, f.FreqVesk);
    ds.WaterKept = true;

    ctx.Host.ShowImage(IMAGE_WATERFALL);
    ctx.Host.ShowImage(IMAGE_SPECTRUM);
    sh.SpectrumPainting = false;
}

void ResizeWaterfall(TDisplayContext& ctx, int width, int height) {
    Bitmap24& water = ctx.WaterBitmap;
    Bitmap24& work = ctx.WaterWorkBitmap;
    ctx.Display.WaterKept = false; // the next image is drawn whole
    const int w0 = water.Width();
    const int h0 = water.Height();
    // The old history, held by the work bitmap while the history bitmap takes the new size.
    work = water;
    water.SetSize(width, height);
    if (width >= 1)
        ctx.Shared.BinsPerPixel = 1024.0 / width;
    water.StretchFrom(work, w0, h0, water.Width(), h0);
    work.SetSize(width, height);
}

void ResizeSpectrum(TDisplayContext& ctx, int width, int height) {
    ctx.SpecBitmap.SetSize(width, height);
    ctx.Form.SpecHeight = height;
}
