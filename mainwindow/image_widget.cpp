#include "mainwindow/image_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// One row of blue, green, red bytes into 0xFFRRGGBB words, pixel by pixel; true when a word
// written differs from the one it replaced.
bool ConvertRowPlain(const std::uint8_t* src, std::uint32_t* dst, int w) {
    std::uint32_t changed = 0;
    for (int x = 0; x < w; ++x, src += Bitmap24::kBytesPerPixel) {
        const std::uint32_t v = kOpaque | static_cast<std::uint32_t>(src[2]) << 16 |
                                static_cast<std::uint32_t>(src[1]) << 8 | src[0];
        changed |= dst[x] ^ v;
        dst[x] = v;
    }
    return changed != 0;
}

#if defined(__x86_64__) || defined(__i386__)
// The same four pixels at a time with one byte shuffle (about four times as fast; the spectrum
// is converted whole every block). The last pixels go the plain way, as a 16-byte load there
// would reach beyond the row.
__attribute__((target("ssse3"))) bool ConvertRowShuffled(const std::uint8_t* src,
                                                         std::uint32_t* dst, int w) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
    constexpr int kLoadPixels = 6; // a 16-byte load covers 5 1/3 pixels
    __m128i changed = _mm_setzero_si128();
    int x = 0;
    for (; x + kLoadPixels <= w; x += 4, src += 4 * Bitmap24::kBytesPerPixel) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        auto* out = reinterpret_cast<__m128i*>(dst + x);
        const __m128i words = _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha);
        changed = _mm_or_si128(changed, _mm_xor_si128(_mm_loadu_si128(out), words));
        _mm_storeu_si128(out, words);
    }
    const bool tail = ConvertRowPlain(src, dst + x, w - x);
    return tail || _mm_movemask_epi8(_mm_cmpeq_epi8(changed, _mm_setzero_si128())) != 0xFFFF;
}

bool HaveShuffle() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}
#endif

// True when the row differs from what it replaced.
bool ConvertRow(const std::uint8_t* src, std::uint32_t* dst, int w) {
#if defined(__x86_64__) || defined(__i386__)
    if (HaveShuffle())
        return ConvertRowShuffled(src, dst, w);
#endif
    return ConvertRowPlain(src, dst, w);
}

// A position in logical pixels, rounded down (a pointer left of or above the control gives a
// negative pixel, not 0), and kept within a screen's reach of the control so that it always
// fits an int.
int Pixel(double v) {
    constexpr int kReach = 1 << 20;
    const double f = std::floor(v);
    if (!(f > -kReach)) // NaN too
        return -kReach;
    return f < kReach ? static_cast<int>(f) : kReach;
}

} // namespace

TImage::TImage(QWidget* parent, int width, int height) : QWidget(parent) {
    setMinimumSize(1, 1);
    resize(width, height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button held: the hover labels and the passband cursors follow them.
    setMouseTracking(true);
}

void TImage::Assign(const Bitmap24& bitmap) {
    // The picture is kept in the window system's own pixel format, so a paint is a plain copy:
    // painting the three-byte bitmap itself would convert it at every paint, on Qt's worker
    // threads. Every block assigns a new picture: one of the same size is converted into the
    // buffer the control already has, so the per-block path allocates nothing.
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (ring_ || buffer_.width() != w || buffer_.height() != h || pictureWidth_ != w ||
        pictureHeight_ != h) {
        if (ring_ || buffer_.width() != w || buffer_.height() != h) {
            // Filled, as the conversion compares each word with the one it replaces.
            buffer_ = QImage(w, h, QImage::Format_RGB32);
            buffer_.fill(0u);
        }
        pictureWidth_ = w;
        pictureHeight_ = h;
        ring_ = false;
        ringTop_ = 0;
        ConvertArea(bitmap, QRect(0, 0, w, h));
        update();
        return;
    }
    // A picture of the same size replaces the one shown row by row, and only the rows that
    // differ are painted again: the meter is assigned every block and mostly changes in a few
    // rows or not at all, and each paint costs a round trip to the display server.
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        if (ConvertRow(bitmap.ScanLine(y), reinterpret_cast<std::uint32_t*>(buffer_.scanLine(y)),
                       w)) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (bottom >= top)
        update(QRect(0, top, w, bottom - top + 1));
}

void TImage::AssignMovedDown(const Bitmap24& bitmap, std::span<const QRect> changed) {
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (w < 1 || h < 1 || w != pictureWidth_ || h != pictureHeight_ || buffer_.isNull()) {
        Assign(bitmap);
        return;
    }
    if (!ring_) {
        // The picture becomes a ring: both copies of every row from the picture as it is.
        QImage ring(w, 2 * h, QImage::Format_RGB32);
        const auto rowBytes = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
        for (int y = 0; y < h; ++y) {
            std::memcpy(ring.scanLine(y), buffer_.constScanLine(y), rowBytes);
            std::memcpy(ring.scanLine(y + h), buffer_.constScanLine(y), rowBytes);
        }
        buffer_ = std::move(ring);
        ring_ = true;
        ringTop_ = 0;
    }
    // Moving down a row: the top starts one buffer row earlier, on the row that held the bottom
    // row, which the new top row replaces.
    ringTop_ = ringTop_ == 0 ? h - 1 : ringTop_ - 1;
    ConvertArea(bitmap, QRect(0, 0, w, 1));
    const QRect all(0, 0, w, h);
    for (const QRect& r : changed)
        ConvertArea(bitmap, r & all);
    update();
}
QImage TImage::Picture() const {
    if (!ring_)
        return buffer_;
    return buffer_.copy(0, ringTop_, pictureWidth_, pictureHeight_);
}

int TImage::BufferRow(int y) const {
    if (!ring_)
        return y;
    const int r = ringTop_ + y;
    return r < pictureHeight_ ? r : r - pictureHeight_;
}

void TImage::ConvertArea(const Bitmap24& bitmap, const QRect& area) {
    if (area.isEmpty())
        return;
    const int left = area.left();
    const int width = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint8_t* src = bitmap.ScanLine(y) + left * Bitmap24::kBytesPerPixel;
        const int row = BufferRow(y);
        ConvertRow(src, reinterpret_cast<std::uint32_t*>(buffer_.scanLine(row)) + left, width);
        if (ring_)
            std::memcpy(reinterpret_cast<std::uint32_t*>(buffer_.scanLine(row + pictureHeight_)) +
                            left,
                        reinterpret_cast<const std::uint32_t*>(buffer_.constScanLine(row)) + left,
                        static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black only where the picture does not reach (a paint of the whole control would fill
    // every pixel twice).
    const int pw = pictureWidth_;
    const int ph = pictureHeight_;
    if (pw < width())
        p.fillRect(pw, 0, width() - pw, height(), Qt::black);
    if (ph < height())
        p.fillRect(0, ph, std::min(pw, width()), height() - ph, Qt::black);
    if (pw > 0 && ph > 0)
        p.drawImage(QPoint(0, 0), buffer_, QRect(0, ringTop_, pw, ph));
}

void TImage::mousePressEvent(QMouseEvent* e) {
    emit MouseDown(e->button(), Pixel(e->position().x()), Pixel(e->position().y()));
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
    emit MouseMove(Pixel(e->position().x()), Pixel(e->position().y()));
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
    emit MouseUp(e->button(), Pixel(e->position().x()), Pixel(e->position().y()));
}

void TImage::mouseDoubleClickEvent(QMouseEvent* e) {
    // Only a double click of the left button is one; any second press is a press as well.
    if (e->button() == Qt::LeftButton)
        emit DoubleClick();
    emit MouseDown(e->button(), Pixel(e->position().x()), Pixel(e->position().y()));
}

void TImage::enterEvent(QEnterEvent*) {
    emit MouseEnter();
}

void TImage::leaveEvent(QEvent*) {
    emit MouseLeave();
}

void TImage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit Resized();
}
