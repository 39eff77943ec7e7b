// A 24-bit off-screen bitmap with row access, and the pixel primitives the displays draw with.
//
// Pixels are three bytes, blue, green, red, over QImage::Format_BGR888, so a finished bitmap is
// an image Qt can show as it is. Colours are the program's colour values (red in bits 0-7, green
// 8-15, blue 16-23); they become Qt colours only at the edge (ToQColor, FromQColor).
//
// The primitives follow the drawing rules the displays were designed for: a filled rectangle
// covers left..right-1 and top..bottom-1 (its right and bottom edges are outside it), and a line
// covers its start point but not its end point. Everything is clipped to the bitmap. No
// QApplication is needed.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <span>

#include "platform/app/color.h"

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

class Bitmap24 {
public:
    static constexpr int kBytesPerPixel = 3;

    Bitmap24() = default;
    // A width x height bitmap, all black. Negative sizes count as 0.
    Bitmap24(int width, int height);

    // New size, all black.
    void SetSize(int width, int height);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // Row y (0 = top): Width() pixels of blue, green, red bytes. y must be in 0..Height()-1.
    std::uint8_t* ScanLine(int y) { return image_.scanLine(y); }
    const std::uint8_t* ScanLine(int y) const { return image_.constScanLine(y); }

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
    // The pixel's colour; 0 outside the bitmap.
    TColor Pixel(int x, int y) const;

    // The whole bitmap in one colour.
    void Fill(TColor c);
    // Columns left..right-1, rows top..bottom-1 (corners in any order).
    void FillRect(int left, int top, int right, int bottom, TColor c);
    // The outline of the rectangle FillRect would fill.
    void FrameRect(int left, int top, int right, int bottom, TColor c);
    // From (x0, y0) towards (x1, y1); the end point is not drawn. Any coordinates are safe and
    // cost only the part of the line near the bitmap.
    void Line(int x0, int y0, int x1, int y1, TColor c);
    // The same line drawn in a repeating pattern: `on` pixels drawn, then `off` skipped, starting
    // with a drawn run at (x0, y0). on 1, off 1 gives a dotted line.
    void DashedLine(int x0, int y0, int x1, int y1, TColor c, int on, int off);
    // An outlined, filled rectangle: the outline of FrameRect in pen, the inside in brush.
    void Rectangle(int left, int top, int right, int bottom, TColor pen, TColor brush);

    struct Point {
        int x, y;
    };
    // A closed, filled polygon: its edges (the closing one included) in pen, and on each row
    // the pixels between the row's leftmost and rightmost edge pixels in brush. Meant for convex
    // shapes; a concave one is filled to its row-wise hull. Vertices farther than 65536 pixels
    // beyond an edge are pulled in to that distance.
    void Polygon(std::span<const Point> points, TColor pen, TColor brush);

    // Copies the w x h block at (sx, sy) of src to (dx, dy) of this bitmap, clipped to both.
    // src may be this bitmap; overlapping blocks copy as if through a buffer.
    void CopyRect(int dx, int dy, const Bitmap24& src, int sx, int sy, int w, int h);

    // Copies the sw x sh block at (0, 0) of src into the dw x dh block at (0, 0) of this bitmap,
    // stretched or squeezed: destination pixel (x, y) takes source pixel (x * sw / dw,
    // y * sh / dh), rounded down; pixels outside src read black. Clipped to this bitmap.
    void StretchFrom(const Bitmap24& src, int sw, int sh, int dw, int dh);

    // The Qt edge: the image to show.
    const QImage& Image() const { return image_; }

private:
    void SetPixelUnchecked(int x, int y, TColor c) {
        std::uint8_t* p = ScanLine(y) + x * kBytesPerPixel;
        p[0] = static_cast<std::uint8_t>(BlueOf(c));
        p[1] = static_cast<std::uint8_t>(GreenOf(c));
        p[2] = static_cast<std::uint8_t>(RedOf(c));
    }

    QImage image_;
};
