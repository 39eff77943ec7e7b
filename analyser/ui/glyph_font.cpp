/*
 * Draws text into a Bitmap24 in two styles: plain dot-matrix characters and inverted boxed labels.
 * Plain text goes character by character through GlyphIndexOf into GlyphFont, and each set bit
 * becomes a scaled square. Labels are arrays of TLabelGlyph indices closed by LG_END. The label
 * functions hand them out as spans, LabelLength counts them, and DrawLabelText paints them as a
 * solid box with the letter pixels left unpainted. The label letters are built from text pictures
 * by LabelLetter, not written as bytes.
 */
#include "analyser/ui/glyph_font.h"

#include "common/seven_segment.h" // PutPixel

namespace lumet {

namespace {

constexpr int kMaxChars = 1001; // longest text or label drawn
constexpr int kFirstChar = 32;  // space
constexpr int kLastLowChar = 96;
constexpr int kFirstHighChar = 123; // '{'
constexpr int kLastChar = 127;

// A label letter from its picture: five rows of six columns, 'X' for a letter pixel; row r of
// the picture is row r + 2 of the cell.
constexpr TGlyph LabelLetter(const std::array<std::string_view, 5>& rows) {
    TGlyph g{};
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 6; ++c) {
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == 'X') {
                // Column c becomes byte c, and picture row r becomes bit r + 2. For example, an
                // 'X' at row 0, column 3 sets bit 2 of byte 3, so every letter sits in rows 2 .. 6
                // and leaves rows 1 and 7 as box.
                g[static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << (r + 2));
            }
        }
    }
    return g;
}

// Each word ends with LG_END, which stays inside the span that the label functions return;
// LabelLength stops at it rather than at the span's size.
constexpr std::uint8_t kPlaceholder[] = {LG_I, LG_D, LG_L, LG_E, LG_END};
constexpr std::uint8_t kCtcssWord[] = {LG_C, LG_T, LG_C, LG_S, LG_S, LG_END};
constexpr std::uint8_t kDcsWord[] = {LG_D, LG_C, LG_S, LG_END};
constexpr std::uint8_t kToneWord[] = {LG_T, LG_O, LG_N, LG_E, LG_END};
constexpr std::uint8_t kMskWord[] = {LG_M, LG_S, LG_K, LG_END};
constexpr std::uint8_t kDtmfWord[] = {LG_D, LG_T, LG_M, LG_F, LG_END};
constexpr std::uint8_t kOpenWord[] = {LG_O, LG_P, LG_E, LG_N, LG_END};
constexpr std::uint8_t kHitWord[] = {LG_H, LG_I, LG_T, LG_END};
constexpr std::uint8_t kOverWord[] = {LG_O, LG_V, LG_R, LG_END};

} // namespace

// clang-format off
const std::array<TGlyph, kGlyphCount> GlyphFont = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // space
    {0x00, 0x00, 0x5F, 0x00, 0x00, 0x00}, // !
    {0x00, 0x07, 0x00, 0x07, 0x00, 0x00}, // "
    {0x14, 0x7F, 0x14, 0x7F, 0x14, 0x00}, // #
    {0x24, 0x2A, 0x7F, 0x2A, 0x12, 0x00}, // $
    {0x23, 0x13, 0x08, 0x64, 0x62, 0x00}, // %
    {0x36, 0x49, 0x55, 0x22, 0x50, 0x00}, // &
    {0x00, 0x05, 0x03, 0x00, 0x00, 0x00}, // '
    {0x00, 0x1C, 0x22, 0x41, 0x00, 0x00}, // (
    {0x00, 0x41, 0x22, 0x1C, 0x00, 0x00}, // )
    {0x14, 0x08, 0x3E, 0x08, 0x14, 0x00}, // *
    {0x08, 0x08, 0x3E, 0x08, 0x08, 0x00}, // +
    {0x00, 0x50, 0x30, 0x00, 0x00, 0x00}, // ,
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x00}, // -
    {0x00, 0x60, 0x60, 0x00, 0x00, 0x00}, // .
    {0x20, 0x10, 0x08, 0x04, 0x02, 0x00}, // /
    {0x3E, 0x41, 0x41, 0x41, 0x3E, 0x00}, // 0
    {0x00, 0x42, 0x7F, 0x40, 0x00, 0x00}, // 1
    {0x42, 0x61, 0x51, 0x49, 0x46, 0x00}, // 2
    {0x21, 0x41, 0x45, 0x4B, 0x31, 0x00}, // 3
    {0x18, 0x14, 0x12, 0x7F, 0x10, 0x00}, // 4
    {0x27, 0x45, 0x45, 0x45, 0x39, 0x00}, // 5
    {0x3C, 0x4A, 0x49, 0x49, 0x30, 0x00}, // 6
    {0x01, 0x71, 0x09, 0x05, 0x03, 0x00}, // 7
    {0x36, 0x49, 0x49, 0x49, 0x36, 0x00}, // 8
    {0x06, 0x49, 0x49, 0x29, 0x1E, 0x00}, // 9
    {0x00, 0x36, 0x36, 0x00, 0x00, 0x00}, // :
    {0x00, 0x56, 0x36, 0x00, 0x00, 0x00}, // ;
    {0x08, 0x14, 0x22, 0x41, 0x00, 0x00}, // <
    {0x14, 0x14, 0x14, 0x14, 0x14, 0x00}, // =
    {0x00, 0x41, 0x22, 0x14, 0x08, 0x00}, // >
    {0x02, 0x01, 0x51, 0x09, 0x06, 0x00}, // ?
    {0x32, 0x49, 0x79, 0x41, 0x3E, 0x00}, // @
    {0x7E, 0x11, 0x11, 0x11, 0x7E, 0x00}, // A
    {0x7F, 0x49, 0x49, 0x49, 0x36, 0x00}, // B
    {0x3E, 0x41, 0x41, 0x41, 0x22, 0x00}, // C
    {0x7F, 0x41, 0x41, 0x22, 0x1C, 0x00}, // D
    {0x7F, 0x49, 0x49, 0x49, 0x41, 0x00}, // E
    {0x7F, 0x09, 0x09, 0x09, 0x01, 0x00}, // F
    {0x3E, 0x41, 0x49, 0x49, 0x7A, 0x00}, // G
    {0x7F, 0x08, 0x08, 0x08, 0x7F, 0x00}, // H
    {0x00, 0x41, 0x7F, 0x41, 0x00, 0x00}, // I
    {0x20, 0x40, 0x41, 0x3F, 0x01, 0x00}, // J
    {0x7F, 0x08, 0x14, 0x22, 0x41, 0x00}, // K
    {0x7F, 0x40, 0x40, 0x40, 0x40, 0x00}, // L
    {0x7F, 0x02, 0x0C, 0x02, 0x7F, 0x00}, // M
    {0x7F, 0x04, 0x08, 0x10, 0x7F, 0x00}, // N
    {0x3E, 0x41, 0x41, 0x41, 0x3E, 0x00}, // O
    {0x7F, 0x09, 0x09, 0x09, 0x06, 0x00}, // P
    {0x3E, 0x41, 0x51, 0x21, 0x5E, 0x00}, // Q
    {0x7F, 0x09, 0x19, 0x29, 0x46, 0x00}, // R
    {0x46, 0x49, 0x49, 0x49, 0x31, 0x00}, // S
    {0x01, 0x01, 0x7F, 0x01, 0x01, 0x00}, // T
    {0x3F, 0x40, 0x40, 0x40, 0x3F, 0x00}, // U
    {0x1F, 0x20, 0x40, 0x20, 0x1F, 0x00}, // V
    {0x3F, 0x40, 0x38, 0x40, 0x3F, 0x00}, // W
    {0x63, 0x14, 0x08, 0x14, 0x63, 0x00}, // X
    {0x07, 0x08, 0x70, 0x08, 0x07, 0x00}, // Y
    {0x61, 0x51, 0x49, 0x45, 0x43, 0x00}, // Z
    {0x00, 0x7F, 0x41, 0x41, 0x00, 0x00}, // [
    {0x02, 0x04, 0x08, 0x10, 0x20, 0x00}, // backslash
    {0x00, 0x41, 0x41, 0x7F, 0x00, 0x00}, // ]
    {0x04, 0x02, 0x01, 0x02, 0x04, 0x00}, // ^
    {0x40, 0x40, 0x40, 0x40, 0x40, 0x00}, // _
    {0x00, 0x01, 0x02, 0x04, 0x00, 0x00}, // `
    {0x00, 0x08, 0x36, 0x41, 0x00, 0x00}, // {
    {0x00, 0x00, 0x7F, 0x00, 0x00, 0x00}, // |
    {0x00, 0x41, 0x36, 0x08, 0x00, 0x00}, // }
    {0x08, 0x04, 0x08, 0x10, 0x08, 0x00}, // ~
    {0x7F, 0x41, 0x41, 0x41, 0x7F, 0x00}, // DEL: an empty box
}};

// The entries must keep the order of TLabelGlyph, because DrawLabelText indexes this table with
// the enum values. Entry 0 is blank and is never drawn as a letter, since LabelLength stops there.
const std::array<TGlyph, kLabelGlyphCount> LabelGlyphs = {{
    TGlyph{}, // end mark
    LabelLetter({{".XXX..", "X.....", "X.....", "X.....", ".XXX.."}}), // C
    LabelLetter({{"XXX...", "X..X..", "X..X..", "X..X..", "XXX..."}}), // D
    LabelLetter({{"XXXX..", "X.....", "XXX...", "X.....", "XXXX.."}}), // E
    LabelLetter({{"XXXX..", "X.....", "XXX...", "X.....", "X....."}}), // F
    LabelLetter({{"X..X..", "X..X..", "XXXX..", "X..X..", "X..X.."}}), // H
    LabelLetter({{"XXX...", ".X....", ".X....", ".X....", "XXX..."}}), // I
    LabelLetter({{"X..X..", "X.X...", "XX....", "X.X...", "X..X.."}}), // K
    LabelLetter({{"X.....", "X.....", "X.....", "X.....", "XXXX.."}}), // L
    LabelLetter({{"X...X.", "XX.XX.", "X.X.X.", "X...X.", "X...X."}}), // M
    LabelLetter({{"X..X..", "XX.X..", "X.XX..", "X..X..", "X..X.."}}), // N
    LabelLetter({{".XX...", "X..X..", "X..X..", "X..X..", ".XX..."}}), // O
    LabelLetter({{"XXX...", "X..X..", "XXX...", "X.....", "X....."}}), // P
    LabelLetter({{"XXX...", "X..X..", "XXX...", "X.X...", "X..X.."}}), // R
    LabelLetter({{".XXX..", "X.....", ".XX...", "...X..", "XXX..."}}), // S
    LabelLetter({{"XXX...", ".X....", ".X....", ".X....", ".X...."}}), // T
    LabelLetter({{"X..X..", "X..X..", "X..X..", ".XX...", ".XX..."}}), // V
}};
// clang-format on

int GlyphIndexOf(char c) {
    const int code = static_cast<unsigned char>(c);
    // The three ranges do not overlap. Lower-case 'a' (97) gives 97 - 64 = 33, which is the index
    // of 'A' (65 - 32).
    if (code >= 'a' && code <= 'z') {
        return code - 64;
    }
    // '{' (123) gives 65, right after the grave accent's 64, so the table has no hole where the
    // lower-case letters would be.
    if (code >= kFirstHighChar && code <= kLastChar) {
        return code - 58;
    }
    if (code >= kFirstChar && code <= kLastLowChar) {
        return code - kFirstChar;
    }
    // Control characters below 32, and bytes above 127 (read unsigned above), fall through to -1.
    return -1;
}

void DrawFontText(std::string_view text, int x, int y, Bitmap24& bitmap, TColor colour, int scale,
                  int gap) {
    // The clamp keeps dot at least 1 whenever scale is positive, so a large gap never makes a
    // character vanish.
    if (gap >= scale) {
        gap = scale - 1;
    }
    const int dot = scale - gap;
    int count = 0;
    for (char c : text) {
        if (c == '\0' || count >= kMaxChars) {
            break;
        }
        // The position advances before the glyph lookup. A character outside the font therefore
        // still takes a blank cell, and the characters after it keep their places.
        const int i = count++;
        const int g = GlyphIndexOf(c);
        if (g < 0) {
            continue;
        }
        const TGlyph& glyph = GlyphFont[static_cast<std::size_t>(g)];
        for (int j = 0; j < 6; ++j) {
            // No font byte sets bit 7, so row 7 stays empty and forms the blank row between lines.
            for (int k = 0; k < 8; ++k) {
                if ((glyph[static_cast<std::size_t>(j)] >> k & 1) == 0) {
                    continue;
                }
                // With scale 2 and gap 1 the dot is one pixel: column j of character i lands at x
                // + 12 i + 2 j and row k at y + 2 k, leaving a one-pixel gap between dots.
                const int px = x + scale * 6 * i + scale * j;
                const int py = y + scale * k;
                for (int l = 0; l < dot; ++l) {
                    for (int m = 0; m < dot; ++m) {
                        PutPixel(px + l, py + m, bitmap, colour);
                    }
                }
            }
        }
    }
}

TLabel ResultKindLabel(int kind) {
    switch (kind) {
    case 0:
        return kPlaceholder;
    case 1:
        return kCtcssWord;
    case 2:
        return kDcsWord;
    case 3:
        return kToneWord;
    case 4:
        return kMskWord;
    case 5:
        return kDtmfWord;
    // Any kind outside 0 .. 5 gets an empty span, which DrawLabelText draws as nothing at all.
    default:
        return {};
    }
}

TLabel SquelchOpenLabel() {
    return kOpenWord;
}

TLabel ToneMatchLabel() {
    return kHitWord;
}

TLabel InputOverLabel() {
    return kOverWord;
}

int LabelLength(TLabel label) {
    int n = 0;
    // The count also stops at the span's end, so a label without LG_END is not read past its last
    // element.
    while (n < static_cast<int>(label.size()) && n < kMaxChars &&
           label[static_cast<std::size_t>(n)] != LG_END) {
        ++n;
    }
    return n;
}

void DrawLabelText(TLabel label, int x, int y, Bitmap24& bitmap, TColor colour) {
    const int n = LabelLength(label);
    // Only an empty span is skipped. A label holding just LG_END has n = 0, yet it is drawn as the
    // two caps alone, 5 pixels wide.
    if (n == 0 && label.empty()) {
        return;
    }
    // Left cap, rounded.
    for (int k = 2; k <= 6; ++k) {
        PutPixel(x, y + k, bitmap, colour);
    }
    for (int k = 1; k <= 7; ++k) {
        PutPixel(x + 1, y + k, bitmap, colour);
    }
    // The box behind the letters; a letter pixel stays background.
    for (int i = 0; i < n; ++i) {
        const std::uint8_t e = label[static_cast<std::size_t>(i)];
        const TGlyph blank{};
        // An index past the table uses a blank glyph, so that cell is filled solid instead of
        // reading outside LabelGlyphs.
        const TGlyph& glyph = e < kLabelGlyphCount ? LabelGlyphs[e] : blank;
        for (int j = 0; j < 6; ++j) {
            for (int k = 1; k <= 7; ++k) {
                if ((glyph[static_cast<std::size_t>(j)] >> k & 1) == 0) {
                    // Painting only where the glyph bit is clear inverts the letter: it shows
                    // through the box in whatever colour the bitmap already had.
                    PutPixel(x + 2 + 6 * i + j, y + k, bitmap, colour);
                }
            }
        }
    }
    // Right cap, rounded.
    const int r = x + 6 * n;
    // For "HIT" (n = 3) the letters fill columns x + 2 .. x + 19 and the right cap x + 20 .. x +
    // 22, which is 23 = 6 n + 5 columns in all. The outer cap columns skip rows 1 and 7, rounding
    // the corners.
    for (int k = 1; k <= 7; ++k) {
        PutPixel(r + 2, y + k, bitmap, colour);
        PutPixel(r + 3, y + k, bitmap, colour);
    }
    for (int k = 2; k <= 6; ++k) {
        PutPixel(r + 4, y + k, bitmap, colour);
    }
}

} // namespace lumet
