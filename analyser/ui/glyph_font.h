// The analyser window's pixel glyphs: GlyphFont, a 5 x 7 dot-matrix font for the result display,
// the analysis view and the scan list, and LabelGlyphs, the small letters cut out of the boxed
// labels under the result display (the result kind and the status strip). Plain C++ over
// Bitmap24; every pixel goes through PutPixel, so drawing past an edge is clipped.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/app/bitmap24.h"

namespace lumet {

// A glyph: one byte per column from left to right, bit 0 the top row, bit 7 the bottom row.
using TGlyph = std::array<std::uint8_t, 6>;

// 70 glyphs: g = 0 .. 64 stand for the characters 32 + g (space .. grave accent), g = 65 .. 69
// for the characters 123 .. 127. Each glyph is drawn in columns 0 .. 4 and rows 0 .. 6, so a
// blank column and row separate neighbouring characters.
inline constexpr int kGlyphCount = 70;
extern const std::array<TGlyph, kGlyphCount> GlyphFont;

// The glyph of a character: lower-case letters use the upper-case glyphs; a character outside
// the font (a control character, a byte above 127) gives -1 and is drawn blank.
int GlyphIndexOf(char c);

// Text in GlyphFont with its top-left corner at (x, y): each glyph pixel becomes a square of
// (scale - gap) pixels on a pitch of scale pixels (gap is kept below scale); the character pitch
// is 6 x scale. The text ends at its end or at a NUL, and at most 1001 characters are drawn.
void DrawFontText(std::string_view text, int x, int y, Bitmap24& bitmap, TColor colour, int scale,
                  int gap);

// Letters of the boxed labels. Each uses rows 2 .. 6 and columns 1 .. 4 (M columns 0 .. 4) of
// its cell; rows 1 and 7 and the other columns stay box. Index 0 ends a label.
enum TLabelGlyph : std::uint8_t {
    LG_END = 0,
    LG_C,
    LG_D,
    LG_E,
    LG_F,
    LG_H,
    LG_I,
    LG_K,
    LG_L,
    LG_M,
    LG_N,
    LG_O,
    LG_P,
    LG_R,
    LG_S,
    LG_T,
    LG_V,
    kLabelGlyphCount
};
extern const std::array<TGlyph, kLabelGlyphCount> LabelGlyphs;

// A label: glyph indices ending with LG_END.
using TLabel = std::span<const std::uint8_t>;

// The labels of the result display, by result kind (0 the placeholder, 1 CTCSS tone, 2 DCS
// code, 3 TRAIN tone, 4 MSK, 5 DTMF key), and of the status strip.
TLabel ResultKindLabel(int kind); // empty for any other kind
TLabel SquelchOpenLabel();        // "OPEN"
TLabel ToneMatchLabel();          // "HIT"
TLabel InputOverLabel();          // "OVR"

// Glyphs of a label before its end mark (at most 1001).
int LabelLength(TLabel label);

// A boxed label with its top-left corner at (x, y): 7 pixels high and 6 n + 5 wide for n glyphs,
// drawn in colour with the letters left in the background.
void DrawLabelText(TLabel label, int x, int y, Bitmap24& bitmap, TColor colour);

} // namespace lumet
