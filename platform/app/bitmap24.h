// A 24-bit off-screen bitmap with row access, and the pixel primitives the displays draw with.
//
// Pixels are three bytes, blue, green, red, over QImage::Format_BGR888, so a finished bitmap is
// shown without conversion. Colours are the program's colour values (red in bits 0-7, green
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

// A colour value: red in bits 0-7, green 8-15, blue 16-23.
using TColor = std::uint32_t;

inline constexpr TColor RgbColor(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int RedOf(TColor c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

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
    // From (x0, y0) towards (x1, y1); the end point is not drawn.
    void Line(int x0, int y0, int x1, int y1, TColor c);

    // Copies the w x h block at (sx, sy) of src to (dx, dy) of this bitmap, clipped to both.
    // src may be this bitmap; overlapping blocks copy as if through a buffer.
    void CopyRect(int dx, int dy, const Bitmap24& src, int sx, int sy, int w, int h);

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
