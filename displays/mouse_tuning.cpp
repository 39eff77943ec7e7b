/*
 * Maps mouse columns on the spectrum and waterfall to I/Q offsets and applies mouse events to
 * them. A left press, or a move while DragTune is set, writes FreqIQ and redraws the readout;
 * otherwise moves only update the hover state. Each image keeps its own THoverState, picked by
 * HoverOf.
 */
#include "displays/mouse_tuning.h"

#include <algorithm>
#include <climits>

#include "common/freq_text.h"
#include "displays/display_numbers.h"
#include "displays/freq_readout.h"

namespace {

THoverState& HoverOf(TDisplayContext& ctx, TTuneImage image) {
    return image == TUNE_SPECTRUM ? ctx.Display.SpecHover : ctx.Display.WaterHover;
}

int WidthOf(const TDisplayContext& ctx, TTuneImage image) {
    return image == TUNE_SPECTRUM ? ctx.SpecBitmap.Width() : ctx.WaterBitmap.Width();
}

int OffsetAt(TDisplayContext& ctx, TTuneImage image, int x) {
    return XToFreqIQ(ctx.Form, ctx.Shared, WidthOf(ctx, image), x);
}

void ShowOperatingFreq(TDisplayContext& ctx) {
    DrawFreqText(ctx, FreqToText(ctx.Form.OperatingFreq()));
}

} // namespace

int XToFreqIQ(const MainWindowState& f, const TSharedState& sh, int width, int x) {
    const int halves = f.TuneArea ? 2 : 1;
    // With TuneArea set, two columns share one k, so the image spans half the offsets.
    const int k = std::clamp(x, 0, std::max(width - 1, 0)) / halves;
    // Example: SampleRate 48000, BinsPerPixel 1, k 0 gives 24000 × (−512) = −12288000, and times
    // 1/512 gives −24000 Hz; both steps truncate and saturate at the int range.
    const double v = static_cast<double>(
        TruncToInt(f.SampleRate * 0.5 * (k * sh.BinsPerPixel - 512), INT_MIN, INT_MAX));
    return TruncToInt(v * 0.001953125, INT_MIN, INT_MAX);
}

void TuneMouseDown(TDisplayContext& ctx, TTuneImage image, TMouseButton button, int x) {
    MainWindowState& f = ctx.Form;
    // Presses of other buttons change nothing either.
    if (ctx.Shared.TuneLock)
        return;
    if (button == BUTTON_LEFT) {
        f.DragTune = false;
        f.FreqIQ = OffsetAt(ctx, image, x);
        ShowOperatingFreq(ctx);
    } else if (button == BUTTON_RIGHT) {
        f.DragTune = !f.DragTune;
        // The new frequency shows with the next move.
        if (f.DragTune)
            f.FreqIQ = OffsetAt(ctx, image, x);
        // The hover label is hidden while follow-the-mouse tuning is on.
        HoverOf(ctx, image).HoverLabel = !f.DragTune;
    }
}

void TuneMouseMove(TDisplayContext& ctx, TTuneImage image, int x, int y) {
    MainWindowState& f = ctx.Form;
    THoverState& h = HoverOf(ctx, image);
    if (f.DragTune) {
        f.FreqIQ = OffsetAt(ctx, image, x);
        ShowOperatingFreq(ctx);
        // KeyEntry is cleared before EndKeyEntry, as the host expects.
        ctx.Shared.KeyEntry.clear();
        ctx.Host.EndKeyEntry();
    } else {
        h.HoverFreq = OffsetAt(ctx, image, x);
        // The platform repeats moves without a change of position: those keep the age.
        if (x != h.HoverPosX || y != h.HoverPosY)
            h.HoverAge = 0;
    }
    // Stored in both branches, so the next move compares against this position.
    h.HoverPosX = x;
    h.HoverPosY = y;
}

void TuneMouseEnter(TDisplayContext& ctx, TTuneImage image) {
    if (!ctx.Form.DragTune)
        HoverOf(ctx, image).HoverLabel = true;
}

void TuneMouseLeave(TDisplayContext& ctx, TTuneImage image) {
    HoverOf(ctx, image).HoverLabel = false;
}
