// The spectrum (Image2) and the waterfall (Image1) of the 48 kHz I/Q band around the dial: the
// palettes, the offset-to-column mapping, the per-block drawing of both and the resize of their
// panes. While transmitting the same drawing shows the transmit spectrum, moved so that its
// 12 kHz carrier lies at the receiver marker.
#pragma once

#include "displays/display_state.h"

// Waterfall and spectrum palettes (WFColor).
enum TPalette : int {
    PALETTE_MONO = 0,
    PALETTE_BLUE = 1,
    PALETTE_YELLOW = 2,
    PALETTE_RED = 3,
    PALETTE_GREEN = 4,
    PALETTE_COLOR = 5,
};

// Colours the displays use (colour values: red in bits 0-7).
inline constexpr TColor kBlack = RgbColor(0, 0, 0);
inline constexpr TColor kWhite = RgbColor(255, 255, 255);
inline constexpr TColor kGray = RgbColor(128, 128, 128);
inline constexpr TColor kSilver = RgbColor(192, 192, 192);
inline constexpr TColor kMaroon = RgbColor(128, 0, 0);
inline constexpr TColor kGreen = RgbColor(0, 128, 0);
inline constexpr TColor kTeal = RgbColor(0, 128, 128);
inline constexpr TColor kLime = RgbColor(0, 255, 0);
inline constexpr TColor kAqua = RgbColor(0, 255, 255);
inline constexpr TColor kRed = RgbColor(255, 0, 0);

inline constexpr double kSpecUnits = 300.0;        // spectrum units the pane height spans
inline constexpr int kHoverAgeLimit = 100;         // blocks a resting hover label stays
inline constexpr int kTxSpectrumCarrierHz = 12000; // transmit carrier in the transmit spectrum

// The colour of a level in a palette. Values below the scale give black, values at or above its
// top white; NaN counts as 0. invert turns the scale upside down (the displays never set it).
// A palette number outside 0..5 gives a grey of the low eight bits of the value.
TColor PaletteColor(double value, int palette, bool invert);

// The pixel column of an I/Q offset in Hz; span 2 shows the whole band across the width, 1 the
// lower half. Not limited to the image.
int FreqToX(const MainWindowState& f, const TSharedState& sh, int offset, int span);

// The span divisor in force: 1 while the narrow tuning area is chosen, else 2.
int SpanDivisor(const MainWindowState& f);

// Draws both displays for the current SpectrumDb (spectrum from scratch, the waterfall one row
// further down) and shows them; ages the old traces and the hover labels. Nothing is drawn
// while a pane is collapsed (SpecHeight or a width below 1).
void DrawSpectrum(TDisplayContext& ctx);

// The waterfall pane got the size width x height: the history is kept, stretched to the new
// width, and BinsPerPixel follows the width.
void ResizeWaterfall(TDisplayContext& ctx, int width, int height);

// The spectrum pane got the size width x height: the spectrum bitmap and SpecHeight follow.
void ResizeSpectrum(TDisplayContext& ctx, int width, int height);
