#include "platform/app/bitmap24.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

QColor ToQColor(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

TColor FromQColor(const QColor& c) {
    return RgbColor(c.red(), c.green(), c.blue());
}

namespace {

// Calls visit(x, y) for every pixel of the line from (x0, y0) towards (x1, y1), the end point
// left out (Bresenham's walk). 64-bit error terms keep far-off coordinates from overflowing.
template <class Visit> void WalkLine(int x0, int y0, int x1, int y1, Visit visit) {
    const long long dx = std::llabs(static_cast<long long>(x1) - x0);
    const long long dy = -std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    long long err = dx + dy;
    long long x = x0;
    long long y = y0;
    while (x != x1 || y != y1) {
        visit(x, y);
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

// Cuts the line (x0, y0)-(x1, y1) to the rectangle -2..w+1 x -2..h+1, one pixel wider than the
// bitmap all round, so a far-off end costs no time. Ends inside the rectangle stay exact; a cut
// end lies on the rectangle's border, outside the bitmap. False when nothing of the line is near
// the bitmap.
bool ClipNearBitmap(int& x0, int& y0, int& x1, int& y1, int w, int h) {
    const double lo[2] = {-2.0, -2.0};
    const double hi[2] = {w + 1.0, h + 1.0};
    auto inside = [&](int x, int y) {
        return x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1];
    };
    if (inside(x0, y0) && inside(x1, y1))
        return true;
    // Liang-Barsky.
    const double p0[2] = {static_cast<double>(x0), static_cast<double>(y0)};
    const double d[2] = {static_cast<double>(x1) - x0, static_cast<double>(y1) - y0};
    double t0 = 0.0;
    double t1 = 1.0;
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0.0) {
            if (p0[axis] < lo[axis] || p0[axis] > hi[axis])
                return false;
            continue;
        }
        double ta = (lo[axis] - p0[axis]) / d[axis];
        double tb = (hi[axis] - p0[axis]) / d[axis];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    const int nx0 = static_cast<int>(std::lround(p0[0] + t0 * d[0]));
    const int ny0 = static_cast<int>(std::lround(p0[1] + t0 * d[1]));
    if (t1 < 1.0) {
        x1 = static_cast<int>(std::lround(p0[0] + t1 * d[0]));
        y1 = static_cast<int>(std::lround(p0[1] + t1 * d[1]));
    }
    x0 = nx0;
    y0 = ny0;
    return true;
}

} // namespace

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
    DashedLine(x0, y0, x1, y1, c, 1, 0);
}

void Bitmap24::DashedLine(int x0, int y0, int x1, int y1, TColor c, int on, int off) {
    if (on <= 0)
        return;
    off = std::max(off, 0);
    const int period = on + off;
    const int startX = x0;
    const int startY = y0;
    if (!ClipNearBitmap(x0, y0, x1, y1, Width(), Height()))
        return;
    // Keep the pattern's phase where the start was cut off: one step per pixel walked.
    const long long skipped = std::max(std::llabs(static_cast<long long>(x0) - startX),
                                       std::llabs(static_cast<long long>(y0) - startY));
    int step = static_cast<int>(skipped % period);
    WalkLine(x0, y0, x1, y1, [&](long long x, long long y) {
        if (step < on && x >= 0 && y >= 0 && x < Width() && y < Height())
            SetPixelUnchecked(static_cast<int>(x), static_cast<int>(y), c);
        if (++step == period)
            step = 0;
    });
}

void Bitmap24::Rectangle(int left, int top, int right, int bottom, TColor pen, TColor brush) {
    FillRect(left, top, right, bottom, brush);
    FrameRect(left, top, right, bottom, pen);
}

void Bitmap24::Polygon(std::span<const Point> points, TColor pen, TColor brush) {
    const std::size_t n = points.size();
    if (n == 0 || Width() == 0 || Height() == 0)
        return;
    // Each row is filled from its leftmost to its rightmost outline pixel, so the fill never
    // shows outside the outline; exact for the convex shapes the displays draw.
    constexpr long long kNone = std::numeric_limits<long long>::max();
    std::vector<std::pair<long long, long long>> span(static_cast<std::size_t>(Height()),
                                                      {kNone, -kNone});
    auto note = [&](long long x, long long y) {
        if (y < 0 || y >= Height())
            return;
        auto& [lo, hi] = span[static_cast<std::size_t>(y)];
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    // Far-off vertices are pulled in to a bounded distance, so no edge walks for long.
    constexpr int kReach = 1 << 16;
    std::vector<Point> pts(points.begin(), points.end());
    for (Point& p : pts) {
        p.x = std::clamp(p.x, -kReach, Width() + kReach);
        p.y = std::clamp(p.y, -kReach, Height() + kReach);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % n];
        note(a.x, a.y);
        WalkLine(a.x, a.y, b.x, b.y, note);
    }
    for (int y = 0; y < Height(); ++y) {
        const auto [lo, hi] = span[static_cast<std::size_t>(y)];
        if (lo <= hi)
            FillRect(static_cast<int>(std::clamp(lo + 1, 0LL, static_cast<long long>(Width()))), y,
                     static_cast<int>(std::clamp(hi, 0LL, static_cast<long long>(Width()))), y + 1,
                     brush);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % n];
        if (Contains(a.x, a.y))
            SetPixelUnchecked(a.x, a.y, pen);
        Line(a.x, a.y, b.x, b.y, pen);
    }
}

void Bitmap24::StretchFrom(const Bitmap24& src, int sw, int sh, int dw, int dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    // Destination pixel x takes source pixel x * sw / dw (rounded down), likewise for rows.
    // Built apart first, so src may be this bitmap.
    Bitmap24 out(std::min(dw, Width()), std::min(dh, Height()));
    for (int y = 0; y < out.Height(); ++y) {
        const long long sy = static_cast<long long>(y) * sh / dh;
        for (int x = 0; x < out.Width(); ++x) {
            const long long sx = static_cast<long long>(x) * sw / dw;
            out.SetPixelUnchecked(x, y, src.Pixel(static_cast<int>(sx), static_cast<int>(sy)));
        }
    }
    CopyRect(0, 0, out, 0, 0, out.Width(), out.Height());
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
    // Within one bitmap the rows go in the order that never overwrites a source row still to be
    // read, and memmove takes care of a row onto itself: no buffer, so the waterfall's scroll
    // every block allocates nothing.
    const bool topDown = &src != this || dy <= sy;
    for (int i = 0; i < h; ++i) {
        const int r = topDown ? i : h - 1 - i;
        std::memmove(ScanLine(dy + r) + dx * kBytesPerPixel,
                     src.ScanLine(sy + r) + sx * kBytesPerPixel, rowBytes);
    }
}
