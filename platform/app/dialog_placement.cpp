#include "platform/app/dialog_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The window's own window-system window, while the window shows (a hidden window's frame is
// the one its widget noted).
const QWindow* Handle(const QWidget& window) {
    return window.testAttribute(Qt::WA_WState_Created) && window.isVisible() ? window.windowHandle()
                                                                             : nullptr;
}

QRect ClientGeometry(const QWidget& window) {
    const QWindow* handle = Handle(window);
    return handle != nullptr ? handle->geometry() : window.geometry();
}

} // namespace

QRect DesktopRect() {
    QRect all;
    for (const QScreen* s : QGuiApplication::screens())
        all = all.united(s->geometry());
    return all;
}

QRect AvailableDesktopRect() {
    QRect all;
    for (const QScreen* s : QGuiApplication::screens())
        all = all.united(s->availableGeometry());
    return all;
}

QRect OuterGeometry(const QWidget& window) {
    // Asked of the window each time: a widget keeps the frame it noted at its last move or
    // resize, which may be one the window system reported before the real one (a 1x1 frame
    // while the window manager is still building it). Before the window system has put a
    // frame round the window, this is the client rectangle.
    if (const QWindow* handle = Handle(window))
        return handle->frameGeometry();
    return window.frameGeometry();
}

void MoveOuterTo(QWidget& window, int left, int top) {
    // With a frame known, the client goes that frame's margins inside the corner (a widget's
    // own move() goes by the frame it noted last). Without one, move() of a top-level window
    // places the frame's corner once the window system frames it.
    if (FrameKnown(window)) {
        const QMargins m = FrameMargins(window);
        window.setGeometry(left + m.left(), top + m.top(), window.width(), window.height());
    } else {
        window.move(left, top);
    }
}

bool FrameKnown(const QWidget& window) {
    return FrameRoundClient(OuterGeometry(window), ClientGeometry(window));
}

bool FrameRoundClient(const QRect& outer, const QRect& client) {
    return outer != client && outer.contains(client);
}

QMargins FrameMargins(const QWidget& window) {
    if (!FrameKnown(window))
        return {};
    const QRect outer = OuterGeometry(window);
    const QRect client = ClientGeometry(window);
    return {client.left() - outer.left(), client.top() - outer.top(),
            outer.right() - client.right(), outer.bottom() - client.bottom()};
}
