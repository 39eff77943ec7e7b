// Small controls of the analyser's windows: an image that shows a copy of an off-screen bitmap,
// and an up-down control (two arrow buttons over a bounded position).
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/app/bitmap24.h"

class QToolButton;

namespace lumet {

// Shows the picture last assigned to it at its top left. Mouse events reach whoever filters
// the widget's events (the window does, for the scan list).
class TImage : public QWidget {
public:
    TImage(QWidget* parent, int width, int height);
    // The bitmap becomes the picture, shown at the next paint.
    void Assign(const Bitmap24& bitmap);
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage picture_;
};

// Position between Min and Max, moved by one with the up and down arrows; Clicked follows every
// move made with the arrows (not those made with SetPosition).
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QWidget* parent, int min, int max, int position);
    int Position() const { return position_; }
    void SetPosition(int position); // kept within Min .. Max
    int Min() const { return min_; }
    int Max() const { return max_; }
    // The arrows, as a click would press them.
    void StepUp();
    void StepDown();

signals:
    void Clicked();

private:
    int min_, max_, position_;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace lumet
