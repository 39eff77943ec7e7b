// An image control of the main window: shows the picture last assigned to it (a copy of an
// off-screen bitmap, in the window system's pixel format) at its top left, and black where the
// picture does not reach; and turns the mouse over it and its own resizes into signals the window
// connects to its handlers. A picture that moves down a row at a time (the waterfall) is kept
// as a ring of rows, so that each move converts only the new row and the areas that changed.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <span>

#include "platform/app/bitmap24.h"

class TImage : public QWidget {
    Q_OBJECT
public:
    // A control of the given design size (pixels); it keeps that size until a layout sets
    // another, and is never smaller than 1 x 1, so nothing drawn for it divides by zero.
    TImage(QWidget* parent, int width, int height);

    // The bitmap becomes the control's picture and is shown at the next paint. Replacing a
    // picture of the same size repaints only the rows that changed, none when nothing did.
    void Assign(const Bitmap24& bitmap);
    // The same for a bitmap that is the picture last assigned moved down by one row (its bottom
    // row dropped) under a new top row, and that differs from it otherwise only inside
    // `changed`: only the new row and those rectangles are converted. Without a picture of the
    // same size to move, the whole bitmap is converted.
    void AssignMovedDown(const Bitmap24& bitmap, std::span<const QRect> changed);
    // The picture shown, as an image of its own.
    QImage Picture() const;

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
    // Converts the pixels of `area` (inside the bitmap) into the picture.
    void ConvertArea(const Bitmap24& bitmap, const QRect& area);
    // The buffer row holding row y of the picture (of the first copy in a ring).
    int BufferRow(int y) const;

    // The picture's pixels. A ring (after AssignMovedDown) holds twice the picture's rows, each
    // row at r and again at r + height, so that the picture is always the `height` rows from
    // ringTop_ on, in one piece; otherwise it holds the picture as it is.
    QImage buffer_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    bool ring_ = false;
    int ringTop_ = 0; // buffer row of the picture's top row
};
