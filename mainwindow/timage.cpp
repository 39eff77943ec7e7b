/*
 * A widget that paints a private copy of a Bitmap24, taken at Assign, over a black background.
 */
#include "mainwindow/timage.h"

#include <QPainter>

TImage::TImage(QWidget* parent, int width, int height) : QWidget(parent) {
    setMinimumSize(1, 1);
    resize(width, height);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::Assign(const Bitmap24& bitmap) {
    // A deep copy, so later drawing into the bitmap shows only after the next Assign.
    picture_ = bitmap.Image().copy();
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull())
        p.drawImage(0, 0, picture_);
}
