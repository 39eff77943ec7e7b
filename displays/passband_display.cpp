#include "displays/passband_display.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/seven_segment.h"
#include "displays/display_numbers.h"

namespace {

// The grid, shared by both pictures: rows 5..19 of vertical lines, five horizontal lines.
constexpr int kGridTop = 5, kGridBottom = 20;
constexpr int kGridRows[] = {5, 8, 11, 14, 17};
constexpr int kLabelY = 22;
constexpr int kCornerFlare = 3; // the upper corners lie 3 pixels inside the lower ones

// IF picture.
constexpr int kIfGridLines = 4;
constexpr int kIfGridHalfSpan = 53; // horizontal grid lines reach c - 53 .. c + 53
constexpr int kIfBaseLeft = 56, kIfBaseRight = 57;
constexpr int kIfEdgeMargin = 6;
constexpr int kIfLabelBack = 17;
constexpr int kIfWideLabel = 100; // 10.0 kHz and wider need no leading blank

// AF picture.
constexpr int kAfAxisX = 5, kAfBaseRight = 113, kAfGridRight = 109;
constexpr int kAfLowFlare = 6, kAfHighFlare = 12; // lower corners from the edge values
constexpr int kAfLabelMin = 10, kAfLabelGap = 30, kAfLabelBack = 10;
constexpr int kAfPresetLow = 3, kAfPreset3k = 30, kAfPreset6k = 60;

bool IsSideband(int mode) {
    return mode == MODE_LSB || mode == MODE_USB;
}

bool Near(int x, int edge) {
    return std::llabs(static_cast<long long>(x) - edge) <= kEdgeGrabReach;
}

bool OnEdgeRows(int y) {
    return y >= kEdgeTopRow && y <= kEdgeBottomRow;
}

bool Outside(const Bitmap24& bmp, int x, int y) {
    return x < 0 || y < 0 || x >= bmp.Width() || y >= bmp.Height();
}

void DrawGridRows(Bitmap24& bmp, int from, int to, TColor c) {
    for (int row : kGridRows)
        bmp.Line(from, row, to, row, c);
}

// The trapezoid with its lower corners at left and right on row 20.
void DrawTrapezoid(Bitmap24& bmp, int left, int right, TColor pen, TColor brush) {
    const Bitmap24::Point pts[] = {{left + kCornerFlare, kGridTop},
                                   {left, kGridBottom},
                                   {right, kGridBottom},
                                   {right - kCornerFlare, kGridTop}};
    bmp.Polygon(pts, pen, brush);
}

int AfPresetHigh(int afFil) {
    return afFil == 1 ? kAfPreset6k : kAfPreset3k;
}

} // namespace

int IfPictureBandwidth(const MainWindowState& f) {
    switch (f.IF_BW) {
    case 1:
        return 27;
    case 2:
        return 60;
    case 3:
        return IsSideband(f.Mode) ? 100 : 120;
    case 4:
        // The user bandwidth as the filter in force has it: LSB and USB go to 10 kHz at most.
        return std::clamp(f.USerIFBW, kIfBwDesignMin,
                          IsSideband(f.Mode) ? kIfBwMaxSideband : kIfBwMaxOther);
    default:
        return 5;
    }
}

void DrawIfBwDisplay(TDisplayContext& ctx) {
    const MainWindowState& f = ctx.Form;
    TPassbandState& p = ctx.Display.Passband;
    Bitmap24& bmp = ctx.IfBwBitmap;
    const int c = bmp.Width() / 2;

    bmp.Fill(f.BackColor);
    for (int i = 1; i <= kIfGridLines; ++i) {
        const int d = 50 * i / 4 + 3;
        bmp.Line(c - d, kGridTop, c - d, kGridBottom, f.OffColor);
        bmp.Line(c + d, kGridTop, c + d, kGridBottom, f.OffColor);
    }
    DrawGridRows(bmp, c - kIfGridHalfSpan, c + kIfGridHalfSpan, f.OffColor);

    // One pixel stands for 200 Hz: half the bandwidth per side in AM, FM and CW, all of it on
    // the carrier's one side in LSB and USB.
    p.IfPixelDivisor = IsSideband(f.Mode) ? 2 : 4;
    const int b = IfPictureBandwidth(f);
    p.IfEdgeLeftX = c - b / p.IfPixelDivisor - kIfEdgeMargin;
    p.IfEdgeRightX = c + b / p.IfPixelDivisor + kIfEdgeMargin;
    if (f.Mode == MODE_LSB)
        p.IfEdgeRightX = c;
    if (f.Mode == MODE_USB)
        p.IfEdgeLeftX = c;
    DrawTrapezoid(bmp, p.IfEdgeLeftX, p.IfEdgeRightX, f.OnColor, f.FillColor);
    bmp.Line(c, kGridTop, c, kGridBottom, f.OnColor);
    bmp.Line(c - kIfBaseLeft, kGridBottom, c + kIfBaseRight, kGridBottom, f.OnColor);

    // The width in kHz under the passband's middle; a leading blank keeps short texts aligned.
    TNumberText num;
    char label[sizeof num.Chars + 1];
    const std::string_view digits = FormatFixed(num, b * 0.1, 1);
    std::size_t n = 0;
    if (b < kIfWideLabel)
        label[n++] = ' ';
    digits.copy(label + n, digits.size());
    n += digits.size();
    const int m = (p.IfEdgeRightX - p.IfEdgeLeftX) / 2 + p.IfEdgeLeftX;
    DrawSmallText(m - kIfLabelBack, kLabelY, bmp, std::string_view(label, n), f.OnColor, UNIT_KHZ);

    ctx.Host.ShowImage(IMAGE_IF_BW);
}

void DrawAfDisplay(TDisplayContext& ctx) {
    const MainWindowState& f = ctx.Form;
    TPassbandState& p = ctx.Display.Passband;
    Bitmap24& bmp = ctx.AfBitmap;

    bmp.Fill(f.BackColor);
    for (int i = 1; i <= 10; ++i)
        bmp.Line(10 * i + 9, kGridTop, 10 * i + 9, kGridBottom, f.OffColor);
    DrawGridRows(bmp, kAfAxisX, kAfGridRight, f.OffColor);

    // The edges in force; an edge value v lies at x = v + 9 on the grid.
    if (f.AF_FIL == 2) {
        p.AfShownLow = f.UserAFL;
        p.AfShownHigh = f.UserAFH;
    } else {
        p.AfShownLow = kAfPresetLow;
        p.AfShownHigh = AfPresetHigh(f.AF_FIL);
    }
    p.AfEdgeLowX = p.AfShownLow + kAfLowFlare;
    p.AfEdgeHighX = p.AfShownHigh + kAfHighFlare;
    DrawTrapezoid(bmp, p.AfEdgeLowX, p.AfEdgeHighX, f.OnColor, f.FillColor);
    bmp.Line(kAfAxisX, kGridTop, kAfAxisX, kGridBottom, f.OnColor);
    bmp.Line(kAfAxisX, kGridBottom, kAfBaseRight, kGridBottom, f.OnColor);

    // The two edge labels, kept apart and inside the picture.
    int right = std::max(std::max(p.AfEdgeLowX, kAfLabelMin) + kAfLabelGap, p.AfEdgeHighX);
    right = std::min(right, bmp.Width() - (p.AfShownHigh < 100 ? 18 : 24));
    TNumberText num;
    DrawSmallText(right - kAfLabelBack, kLabelY, bmp, FormatFixed(num, p.AfShownHigh * 0.1, 1),
                  f.OnColor, UNIT_KHZ);
    const int left = std::max(std::min(right - kAfLabelGap, p.AfEdgeLowX), kAfLabelMin);
    DrawSmallText(left - kAfLabelBack, kLabelY, bmp, FormatFixed(num, p.AfShownLow * 0.1, 1),
                  f.OnColor, UNIT_KHZ);

    ctx.Host.ShowImage(IMAGE_AF);
}

void IfPassbandMouseMove(TDisplayContext& ctx, int x, int y) {
    MainWindowState& f = ctx.Form;
    TPassbandState& p = ctx.Display.Passband;
    if (p.IfDragging && Outside(ctx.IfBwBitmap, x, y)) {
        // The grab hides the leave event: leaving the image ends the drag here.
        IfPassbandMouseEnterLeave(ctx);
        return;
    }
    if (p.IfDragging) {
        const int c = ctx.IfBwBitmap.Width() / 2;
        int b = p.IfDragRight ? p.IfPixelDivisor * (x - p.IfGrabOffset - c - kIfEdgeMargin)
                              : p.IfPixelDivisor * (c + p.IfGrabOffset - x - kIfEdgeMargin);
        b = std::clamp(b, kIfBwMin, IsSideband(f.Mode) ? kIfBwMaxSideband : kIfBwMaxOther);
        if (b == f.USerIFBW)
            return;
        f.USerIFBW = b;
        f.IfBwHz = b * 100;
        ctx.Host.RedesignIfFilter();
        if (f.IF_BW != 4) {
            f.IF_BW = 4;
            ctx.Host.UpdateIfBwControls();
        }
        DrawIfBwDisplay(ctx);
        return;
    }
    bool draggable = false;
    if (OnEdgeRows(y)) {
        if (Near(x, p.IfEdgeLeftX))
            draggable = f.Mode != MODE_USB;
        else if (Near(x, p.IfEdgeRightX))
            draggable = f.Mode != MODE_LSB;
    }
    p.IfEdgeHover = draggable;
    ctx.Host.SetSizeCursor(IMAGE_IF_BW, draggable);
}

void IfPassbandMouseDown(TDisplayContext& ctx, int x) {
    TPassbandState& p = ctx.Display.Passband;
    if (!p.IfEdgeHover)
        return;
    p.IfDragging = true;
    if (Near(x, p.IfEdgeLeftX)) {
        p.IfGrabOffset = x - p.IfEdgeLeftX;
        p.IfDragRight = false;
    }
    if (Near(x, p.IfEdgeRightX)) {
        p.IfGrabOffset = x - p.IfEdgeRightX;
        p.IfDragRight = true;
    }
}

void IfPassbandMouseUp(TDisplayContext& ctx) {
    ctx.Display.Passband.IfDragging = false;
}

void IfPassbandMouseEnterLeave(TDisplayContext& ctx) {
    TPassbandState& p = ctx.Display.Passband;
    p.IfEdgeHover = false;
    p.IfDragging = false;
    p.IfDragRight = false;
}

void AfPassbandMouseMove(TDisplayContext& ctx, int x, int y) {
    MainWindowState& f = ctx.Form;
    TPassbandState& p = ctx.Display.Passband;
    if (p.AfDragging && Outside(ctx.AfBitmap, x, y)) {
        AfPassbandMouseEnterLeave(ctx);
        return;
    }
    if (p.AfDragging) {
        // The grabbed corner follows the mouse.
        int v = x - p.AfGrabOffset - (p.AfDragHigh ? kAfHighFlare : kAfLowFlare);
        v = std::clamp(v, kAfEdgeMin, kAfEdgeMax);
        // The other edge in force: the user value, or the preset's.
        int other;
        if (f.AF_FIL == 2)
            other = p.AfDragHigh ? f.UserAFL : f.UserAFH;
        else
            other = p.AfDragHigh ? kAfPresetLow : AfPresetHigh(f.AF_FIL);
        // The low edge stays at least 100 Hz below the high one; against an edge at the end of
        // the range the drag has nowhere to go and changes nothing.
        if (p.AfDragHigh && other >= v)
            v = other + 1;
        if (!p.AfDragHigh && v >= other)
            v = other - 1;
        if (v < kAfEdgeMin || v > kAfEdgeMax)
            return;
        int& edge = p.AfDragHigh ? f.UserAFH : f.UserAFL;
        if (v == edge)
            return;
        if (f.AF_FIL != 2) {
            f.AF_FIL = 2;
            (p.AfDragHigh ? f.UserAFL : f.UserAFH) = other;
            ctx.Host.UpdateAfFilControls();
        }
        edge = v;
        ctx.Host.RedesignAfFilter();
        DrawAfDisplay(ctx);
        return;
    }
    const bool draggable = OnEdgeRows(y) && (Near(x, p.AfEdgeLowX) || Near(x, p.AfEdgeHighX));
    p.AfEdgeHover = draggable;
    ctx.Host.SetSizeCursor(IMAGE_AF, draggable);
}

void AfPassbandMouseDown(TDisplayContext& ctx, int x) {
    TPassbandState& p = ctx.Display.Passband;
    if (!p.AfEdgeHover)
        return;
    p.AfDragging = true;
    if (Near(x, p.AfEdgeLowX)) {
        p.AfGrabOffset = x - p.AfEdgeLowX;
        p.AfDragHigh = false;
    }
    if (Near(x, p.AfEdgeHighX)) {
        p.AfGrabOffset = x - p.AfEdgeHighX;
        p.AfDragHigh = true;
    }
}

void AfPassbandMouseUp(TDisplayContext& ctx) {
    ctx.Display.Passband.AfDragging = false;
}

void AfPassbandMouseEnterLeave(TDisplayContext& ctx) {
    TPassbandState& p = ctx.Display.Passband;
    p.AfEdgeHover = false;
    p.AfDragging = false;
    p.AfDragHigh = false;
}
