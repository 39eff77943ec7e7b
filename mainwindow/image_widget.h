// An image control of the main window: shows the picture last assigned to it (a copy of an
// off-screen bitmap) at its top left, and black where the picture does not reach.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/app/bitmap24.h"

class TImage : public QWidget {
public:
    // A control of the given design size (pixels); it keeps that size until a layout sets
    // another, and is never smaller than 1 x 1, so nothing drawn for it divides by zero.
    TImage(QWidget* parent, int width, int height);

    // The bitmap becomes the control's picture and is shown at the next paint.
    void Assign(const Bitmap24& bitmap);
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage picture_;
};
