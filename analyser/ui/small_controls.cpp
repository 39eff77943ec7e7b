/*
 * TImage keeps its own copy of a bitmap's image and paints it at the top left over a black fill,
 * while TUpDown holds a position kept within min and max that two arrow buttons move by one,
 * signalling Clicked only when a step actually moves it.
 */
#include "analyser/ui/small_controls.h"

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumet {

TImage::TImage(QWidget* parent, int width, int height) : QWidget(parent) {
    // A zero or negative size still gives a widget of one pixel.
    setFixedSize(std::max(width, 1), std::max(height, 1));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TImage::Assign(const Bitmap24& bitmap) {
    // The rows are copied in place only when size and format match; otherwise a fresh copy is
    // taken.
    if (picture_.size() == bitmap.Image().size() && picture_.format() == bitmap.Image().format()) {
        // Same size: copy into the picture it has, no allocation per buffer.
        const int bytes = static_cast<int>(bitmap.Image().bytesPerLine());
        for (int y = 0; y < picture_.height(); ++y) {
            std::copy_n(bitmap.Image().constScanLine(y), bytes, picture_.scanLine(y));
        }
    } else {
        picture_ = bitmap.Image().copy();
    }
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The black fill covers whatever the picture leaves, including everything before the first
    // Assign.
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull())
        p.drawImage(0, 0, picture_);
}

TUpDown::TUpDown(QWidget* parent, int min, int max, int position)
    : QWidget(parent), min_(min), max_(max), position_(std::clamp(position, min, max)),
      up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QToolButton* b : {up_, down_}) {
        // Holding an arrow repeats clicked, so the position keeps stepping.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(b);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, &TUpDown::StepUp);
    connect(down_, &QToolButton::clicked, this, &TUpDown::StepDown);
}

void TUpDown::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
}

void TUpDown::StepUp() {
    // At the top nothing changes and nothing is emitted: with min 0, max 5 and position 5, StepUp
    // does nothing.
    if (position_ < max_) {
        ++position_;
        emit Clicked();
    }
}

void TUpDown::StepDown() {
    if (position_ > min_) {
        --position_;
        emit Clicked();
    }
}

} // namespace lumet
