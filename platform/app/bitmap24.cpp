#include "platform/app/bitmap24.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

QColor ToQColor(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

TColor FromQColor(const QColor& c) {
    return RgbColor(c.red(), c.green(), c.blue());
}

Bitmap24::Bitmap24(int width, int height) {
    SetSize(width, height);
}

void Bitmap24::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, QImage::Format_BGR888);
    image_.fill(0);
}

TColor Bitmap24::Pixel(int x, int y) const {
    if (!Contains(x, y))
        return 0;
    const std::uint8_t* p = ScanLine(y) + x * kBytesPerPixel;
    return RgbColor(p[2], p[1], p[0]);
}

void Bitmap24::Fill(TColor c) {
    FillRect(0, 0, Width(), Height(), c);
}

void Bitmap24::FillRect(int left, int top, int right, int bottom, TColor c) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width());
    bottom = std::min(bottom, Height());
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            SetPixelUnchecked(x, y, c);
}

void Bitmap24::FrameRect(int left, int top, int right, int bottom, TColor c) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (left == right || top == bottom)
        return;
    FillRect(left, top, right, top + 1, c);
    FillRect(left, bottom - 1, right, bottom, c);
    FillRect(left, top, left + 1, bottom, c);
    FillRect(right - 1, top, right, bottom, c);
}

void Bitmap24::Line(int x0, int y0, int x1, int y1, TColor c) {
    // Bresenham's walk from the start point; it stops before the end point. 64-bit error terms
    // keep far-off coordinates from overflowing.
    const long long dx = std::llabs(static_cast<long long>(x1) - x0);
    const long long dy = -std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    long long err = dx + dy;
    long long x = x0;
    long long y = y0;
    while (x != x1 || y != y1) {
        if (x >= 0 && y >= 0 && x < Width() && y < Height())
            SetPixelUnchecked(static_cast<int>(x), static_cast<int>(y), c);
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Bitmap24::CopyRect(int dx, int dy, const Bitmap24& src, int sx, int sy, int w, int h) {
    // Clip against the source, then against this bitmap.
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    w = std::min({w, src.Width() - sx, Width() - dx});
    h = std::min({h, src.Height() - sy, Height() - dy});
    if (w <= 0 || h <= 0)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * kBytesPerPixel;
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r)
        std::memcpy(rows.data() + rowBytes * r, src.ScanLine(sy + r) + sx * kBytesPerPixel,
                    rowBytes);
    for (int r = 0; r < h; ++r)
        std::memcpy(ScanLine(dy + r) + dx * kBytesPerPixel, rows.data() + rowBytes * r, rowBytes);
}
