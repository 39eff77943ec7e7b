// An image control of the main window: shows the picture last assigned to it (a copy of an
// off-screen bitmap, in the window system's pixel format) at its top left, and black where the
// picture does not reach; and turns the mouse over it and its own resizes into signals the window
// connects to its handlers.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/app/bitmap24.h"

class TImage : public QWidget {
    Q_OBJECT
public:
    // A control of the given design size (pixels); it keeps that size until a layout sets
    // another, and is never smaller than 1 x 1, so nothing drawn for it divides by zero.
    TImage(QWidget* parent, int width, int height);

    // The bitmap becomes the control's picture and is shown at the next paint.
    void Assign(const Bitmap24& bitmap);
    const QImage& Picture() const { return picture_; }

signals:
    // Mouse positions are the control's logical pixels, rounded down. Moves arrive with and
    // without a button held; while a button is held the control keeps the mouse, so moves go on
    // arriving from outside it and the leave comes only after the release.
    void MouseDown(Qt::MouseButton button, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);
    void MouseEnter();
    void MouseLeave();
    // The second press of a left double click: DoubleClick first, then MouseDown as for any
    // press (a second press of another button is only a MouseDown).
    void DoubleClick();
    // The control got a new size (its pane was resized).
    void Resized();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QImage picture_;
};
