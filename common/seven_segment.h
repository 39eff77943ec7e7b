// Seven-segment pixel fonts: a large one (cells of 14 x 22 pixels) for the frequency readout and
// a small one (5 x 7) for labels, with the small kHz and MHz unit labels. Every pixel goes
// through PutPixel, so text running over an edge of the bitmap is clipped.
#pragma once

#include "platform/app/bitmap24.h"

#include <string_view>

// Writes colour into pixel (x, y) when it lies inside the bitmap; does nothing otherwise.
void PutPixel(int x, int y, Bitmap24& bitmap, TColor colour);

// Segments: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
enum TSegment : int { SEG_A, SEG_B, SEG_C, SEG_D, SEG_E, SEG_F, SEG_G, kSegmentCount };

// Cell sizes and how far the text operations advance per character.
inline constexpr int kLargeCellWidth = 14, kLargeCellHeight = 22;
inline constexpr int kLargeDigitAdvance = 18, kLargePointAdvance = 10;
inline constexpr int kSmallCellWidth = 5, kSmallCellHeight = 7;
inline constexpr int kSmallDigitAdvance = 6, kSmallPointAdvance = 2;

// Unit labels of DrawSmallText.
enum TUnitLabel : int { UNIT_NONE = 0, UNIT_KHZ = 1, UNIT_MHZ = 2 };

// Lit segments of each digit, bit n for segment n.
extern const unsigned char kDigitSegments[10];

// The building blocks, each at the cell's top-left corner (x, y).
void DrawLargeSegment(int x, int y, Bitmap24& bitmap, TSegment seg, TColor colour);
void DrawLargeDigit(int x, int y, Bitmap24& bitmap, int digit, TColor colour);
void DrawLargePoint(int x, int y, Bitmap24& bitmap, TColor colour);
void DrawSmallSegment(int x, int y, Bitmap24& bitmap, TSegment seg, TColor colour);
void DrawSmallDigit(int x, int y, Bitmap24& bitmap, int digit, TColor colour);
void DrawSmallPoint(int x, int y, Bitmap24& bitmap, TColor colour);
void DrawUnitLabel(int x, int y, Bitmap24& bitmap, int unit, TColor colour);

// Characters 2 to 12 of text (the first is skipped) in the large font, the first cell at (x, y):
// a digit advances 18 pixels, a point 10, anything else (a blank, a missing place) 18 undrawn.
void DrawLargeText(int x, int y, Bitmap24& bitmap, std::string_view text, TColor colour);

// Every character of text in the small font from (x, y): a digit advances 6 pixels, a point 2,
// anything else 6 undrawn; then the unit label (UNIT_KHZ, UNIT_MHZ, any other value none).
void DrawSmallText(int x, int y, Bitmap24& bitmap, std::string_view text, TColor colour, int unit);
