#include "mainwindow/image_widget.h"

#include <QPainter>

#include <cstddef>
#include <cstring>

TImage::TImage(QWidget* parent, int width, int height) : QWidget(parent) {
    setMinimumSize(1, 1);
    resize(width, height);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
