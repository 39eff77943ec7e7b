#include "mainwindow/image_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// A position in logical pixels, rounded down (a pointer left of or above the control gives a
// negative pixel, not 0).
int Pixel(double v) {
    return static_cast<int>(std::floor(v));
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
    // Every block assigns a new picture: a picture of the same size is copied into the buffer
    // it already has, so the per-block path allocates nothing.
    const QImage& src = bitmap.Image();
    if (picture_.size() != src.size() || picture_.format() != src.format()) {
        picture_ = src.copy();
    } else {
        const auto row = static_cast<std::size_t>(src.width()) * Bitmap24::kBytesPerPixel;
        for (int y = 0; y < src.height(); ++y)
            std::memcpy(picture_.scanLine(y), src.constScanLine(y), row);
    }
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull())
        p.drawImage(0, 0, picture_);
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
