#include "platform/app/dialog_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect DesktopRect() {
    QRect all;
    for (const QScreen* s : QGuiApplication::screens())
        all = all.united(s->geometry());
    return all;
}

QRect OuterGeometry(const QWidget& window) {
    // Qt gives the client rectangle until the window system has put a frame round it.
    return window.frameGeometry();
}

void MoveOuterTo(QWidget& window, int left, int top) {
    // For a top-level window move() places the frame, not the client area.
    window.move(left, top);
}

bool FrameKnown(const QWidget& window) {
    return window.frameGeometry() != window.geometry();
}
