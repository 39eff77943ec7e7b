#include "common/seven_segment.h"

#include <cstdint>

namespace {

// A straight run of pixels inside a cell: from (dx, dy), len pixels to the right or downwards.
struct TRun {
    std::int8_t dx, dy, len;
    bool down;
};

// Each large segment is a longer and a shorter run.
constexpr TRun kLargeRuns[kSegmentCount][2] = {
    /* a */ {{1, 0, 12, false}, {2, 1, 10, false}},
    /* b */ {{13, 2, 9, true}, {12, 3, 7, true}},
    /* c */ {{13, 12, 8, true}, {12, 13, 6, true}},
    /* d */ {{1, 21, 12, false}, {2, 20, 10, false}},
    /* e */ {{0, 12, 8, true}, {1, 13, 6, true}},
    /* f */ {{0, 2, 9, true}, {1, 3, 7, true}},
    /* g */ {{2, 11, 10, false}, {3, 10, 8, false}},
};

constexpr TRun kSmallRuns[kSegmentCount] = {
    /* a */ {1, 0, 3, false},
    /* b */ {4, 1, 2, true},
    /* c */ {4, 4, 2, true},
    /* d */ {1, 6, 3, false},
    /* e */ {0, 4, 2, true},
    /* f */ {0, 1, 2, true},
    /* g */ {1, 3, 3, false},
};

// The small "1" is the centre column without its middle pixel.
constexpr int kSmallOneColumn = 2;
constexpr int kSmallOneRows[] = {1, 2, 4, 5};

// Unit labels: lit columns of rows y+2 .. y+6 (rows y and y+1 stay empty), one bit per column.
constexpr int kUnitFirstRow = 2;
constexpr std::uint16_t kKhzRows[5] = {
    (1 << 1) | (1 << 5) | (1 << 8),
    (1 << 1) | (1 << 5) | (1 << 8) | (1 << 10) | (1 << 11) | (1 << 12) | (1 << 13),
    (1 << 1) | (1 << 3) | (1 << 5) | (1 << 6) | (1 << 7) | (1 << 8) | (1 << 12),
    (1 << 1) | (1 << 2) | (1 << 5) | (1 << 8) | (1 << 11),
    (1 << 1) | (1 << 3) | (1 << 5) | (1 << 8) | (1 << 10) | (1 << 11) | (1 << 12) | (1 << 13),
};
constexpr std::uint16_t kMhzRows[5] = {
    (1 << 0) | (1 << 4) | (1 << 6) | (1 << 9),
    (1 << 0) | (1 << 1) | (1 << 3) | (1 << 4) | (1 << 6) | (1 << 9) | (1 << 11) | (1 << 12) |
        (1 << 13) | (1 << 14),
    (1 << 0) | (1 << 2) | (1 << 4) | (1 << 6) | (1 << 7) | (1 << 8) | (1 << 9) | (1 << 13),
    (1 << 0) | (1 << 4) | (1 << 6) | (1 << 9) | (1 << 12),
    (1 << 0) | (1 << 4) | (1 << 6) | (1 << 9) | (1 << 11) | (1 << 12) | (1 << 13) | (1 << 14),
};
constexpr int kUnitColumns = 15;

void DrawRun(int x, int y, Bitmap24& bitmap, const TRun& run, TColor colour) {
    for (int i = 0; i < run.len; ++i) {
        if (run.down)
            PutPixel(x + run.dx, y + run.dy + i, bitmap, colour);
        else
            PutPixel(x + run.dx + i, y + run.dy, bitmap, colour);
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

const unsigned char kDigitSegments[10] = {
    /* 0 */ 0b0111111, // a b c d e f
    /* 1 */ 0b0000110, // b c
    /* 2 */ 0b1011011, // a b d e g
    /* 3 */ 0b1001111, // a b c d g
    /* 4 */ 0b1100110, // b c f g
    /* 5 */ 0b1101101, // a c d f g
    /* 6 */ 0b1111101, // a c d e f g
    /* 7 */ 0b0000111, // a b c
    /* 8 */ 0b1111111, // a b c d e f g
    /* 9 */ 0b1101111, // a b c d f g
};

void PutPixel(int x, int y, Bitmap24& bitmap, TColor colour) {
    if (!bitmap.Contains(x, y))
        return;
    std::uint8_t* p = bitmap.ScanLine(y) + x * Bitmap24::kBytesPerPixel;
    p[0] = static_cast<std::uint8_t>(BlueOf(colour));
    p[1] = static_cast<std::uint8_t>(GreenOf(colour));
    p[2] = static_cast<std::uint8_t>(RedOf(colour));
}

void DrawLargeSegment(int x, int y, Bitmap24& bitmap, TSegment seg, TColor colour) {
    if (seg < 0 || seg >= kSegmentCount)
        return;
    for (const TRun& run : kLargeRuns[seg])
        DrawRun(x, y, bitmap, run, colour);
}

void DrawLargeDigit(int x, int y, Bitmap24& bitmap, int digit, TColor colour) {
    if (digit < 0 || digit > 9)
        return;
    for (int s = 0; s < kSegmentCount; ++s)
        if (kDigitSegments[digit] & (1 << s))
            DrawLargeSegment(x, y, bitmap, static_cast<TSegment>(s), colour);
}

void DrawLargePoint(int x, int y, Bitmap24& bitmap, TColor colour) {
    for (int dy = 20; dy <= 21; ++dy)
        for (int dx = 2; dx <= 3; ++dx)
            PutPixel(x + dx, y + dy, bitmap, colour);
}

void DrawSmallSegment(int x, int y, Bitmap24& bitmap, TSegment seg, TColor colour) {
    if (seg < 0 || seg >= kSegmentCount)
        return;
    DrawRun(x, y, bitmap, kSmallRuns[seg], colour);
}

void DrawSmallDigit(int x, int y, Bitmap24& bitmap, int digit, TColor colour) {
    if (digit < 0 || digit > 9)
        return;
    if (digit == 1) {
        for (int row : kSmallOneRows)
            PutPixel(x + kSmallOneColumn, y + row, bitmap, colour);
        return;
    }
    for (int s = 0; s < kSegmentCount; ++s)
        if (kDigitSegments[digit] & (1 << s))
            DrawSmallSegment(x, y, bitmap, static_cast<TSegment>(s), colour);
}

void DrawSmallPoint(int x, int y, Bitmap24& bitmap, TColor colour) {
    PutPixel(x, y + kSmallCellHeight - 1, bitmap, colour);
}

void DrawUnitLabel(int x, int y, Bitmap24& bitmap, int unit, TColor colour) {
    const std::uint16_t* rows = unit == UNIT_KHZ ? kKhzRows : unit == UNIT_MHZ ? kMhzRows : nullptr;
    if (rows == nullptr)
        return;
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < kUnitColumns; ++col)
            if (rows[r] & (1u << col))
                PutPixel(x + col, y + kUnitFirstRow + r, bitmap, colour);
}

void DrawLargeText(int x, int y, Bitmap24& bitmap, std::string_view text, TColor colour) {
    constexpr std::size_t kFirstDrawn = 1; // the first character is never shown
    constexpr std::size_t kLastDrawn = 11;
    int offset = 0;
    for (std::size_t i = kFirstDrawn; i <= kLastDrawn; ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        if (IsDigit(c)) {
            DrawLargeDigit(x + offset, y, bitmap, c - '0', colour);
            offset += kLargeDigitAdvance;
        } else if (c == '.') {
            DrawLargePoint(x + offset, y, bitmap, colour);
            offset += kLargePointAdvance;
        } else {
            offset += kLargeDigitAdvance;
        }
    }
}

void DrawSmallText(int x, int y, Bitmap24& bitmap, std::string_view text, TColor colour, int unit) {
    int offset = 0;
    for (char c : text) {
        if (IsDigit(c)) {
            DrawSmallDigit(x + offset, y, bitmap, c - '0', colour);
            offset += kSmallDigitAdvance;
        } else if (c == '.') {
            DrawSmallPoint(x + offset, y, bitmap, colour);
            offset += kSmallPointAdvance;
        } else {
            offset += kSmallDigitAdvance;
        }
    }
    DrawUnitLabel(x + offset, y, bitmap, unit, colour);
}
