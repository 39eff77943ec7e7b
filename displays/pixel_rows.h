// Direct access to a bitmap's rows for the pixel loops the displays run every block. Each
// Bitmap24::ScanLine call checks whether the picture is shared, which costs more than writing
// the pixel; these helpers take the rows once per drawing and draw the same pixels as the
// Bitmap24 primitive of the same kind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/app/bitmap24.h"

// The rows of one bitmap, valid while the bitmap keeps its size and is not copied.
struct TPixelRows {
    Bitmap24* Bitmap = nullptr;
    std::uint8_t* Base = nullptr;
    std::ptrdiff_t Stride = 0; // bytes from one row to the next
    int Width = 0;
    int Height = 0;

    explicit TPixelRows(Bitmap24& bmp) : Bitmap(&bmp), Width(bmp.Width()), Height(bmp.Height()) {
        if (Width > 0 && Height > 0) {
            Base = bmp.ScanLine(0);
            Stride = static_cast<std::ptrdiff_t>(bmp.Image().bytesPerLine());
        }
    }

    // Pixel (x, y), which must lie inside the bitmap.
    void Set(int x, int y, TColor c) const {
        std::uint8_t* p = Base + y * Stride + x * Bitmap24::kBytesPerPixel;
        p[0] = static_cast<std::uint8_t>(BlueOf(c));
        p[1] = static_cast<std::uint8_t>(GreenOf(c));
        p[2] = static_cast<std::uint8_t>(RedOf(c));
    }

    // As PutPixel: nothing outside the bitmap.
    void Put(int x, int y, TColor c) const {
        if (x >= 0 && y >= 0 && x < Width && y < Height)
            Set(x, y, c);
    }

    // As Bitmap24::Line for a vertical line at column x from row y0 towards y1 (y1 left out).
    void Column(int x, int y0, int y1, TColor c) const {
        if (x < 0 || x >= Width || y0 == y1)
            return;
        const int top = std::max(y0 < y1 ? y0 : y1 + 1, 0);
        const int bottom = std::min(y0 < y1 ? y1 - 1 : y0, Height - 1);
        for (int y = top; y <= bottom; ++y)
            Set(x, y, c);
    }

    // As Bitmap24::Line: from (x0, y0) towards (x1, y1), the end point left out. Lines with an
    // end far outside the bitmap go to Bitmap24::Line, which cuts them first.
    void Line(int x0, int y0, int x1, int y1, TColor c) const {
        auto near = [&](int x, int y) {
            return x >= -2 && y >= -2 && x <= Width + 1 && y <= Height + 1;
        };
        if (!near(x0, y0) || !near(x1, y1)) {
            Bitmap->Line(x0, y0, x1, y1, c);
            return;
        }
        // Bresenham's walk, the same steps as the bitmap's own.
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        int x = x0;
        int y = y0;
        while (x != x1 || y != y1) {
            Put(x, y, c);
            const int e2 = 2 * err;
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

    // As Bitmap24::FillRect: columns left..right-1, rows top..bottom-1, corners in any order.
    void FillRect(int left, int top, int right, int bottom, TColor c) const {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, Width);
        bottom = std::min(bottom, Height);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Set(x, y, c);
    }

    // Every row black.
    void FillBlack() const {
        const auto bytes = static_cast<std::size_t>(Width) * Bitmap24::kBytesPerPixel;
        for (int y = 0; y < Height; ++y)
            std::fill_n(Base + y * Stride, bytes, std::uint8_t{0});
    }
};
