/*
 * Draws the seven-segment readout into the meter bitmap and keeps its text in ReadoutText, so that
 * RedrawFreqDisplays can repaint it later without recomputing the frequency. That redraw repaints
 * the meter, the readout and both passband pictures in turn.
 */
#include "displays/freq_readout.h"

#include <string>

#include "common/freq_text.h"
#include "common/seven_segment.h"
#include "displays/level_meter.h"
#include "displays/passband_display.h"
#include "displays/pixel_rows.h"

void DrawFreqText(TDisplayContext& ctx, std::string_view text) {
    const MainWindowState& f = ctx.Form;
    Bitmap24& bmp = ctx.MeterBitmap;
    ctx.Display.ReadoutText.assign(text);
    const TPixelRows rows(bmp);
    // The fill starts at kReadoutLeft, so the meter's columns 0..129 keep what DrawMeter drew.
    rows.FillRect(kReadoutLeft, 0, rows.Width, rows.Height, f.BackColor);
    if (f.Seg7Back)
        DrawLargeText(kReadoutTextX, kReadoutTextY, bmp, kReadoutUnlit, f.OffColor);
    // Drawn after the unlit pattern, so lit segments cover it.
    DrawLargeText(kReadoutTextX, kReadoutTextY, bmp, ctx.Display.ReadoutText, f.OnColor);
    ctx.Host.ShowImage(IMAGE_METER);
}

void MakeFreqText(TDisplayContext& ctx) {
    ctx.Display.ReadoutText = FreqToText(ctx.Form.OperatingFreq());
}

void RedrawFreqDisplays(TDisplayContext& ctx) {
    DrawMeter(ctx);
    // A copy: ShowFreq stores its argument into ReadoutText.
    const std::string text = ctx.Display.ReadoutText;
    DrawFreqText(ctx, text);
    DrawIfBwDisplay(ctx);
    DrawAfDisplay(ctx);
}
