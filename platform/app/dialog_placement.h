// The window-system edge of placing dialogs: the desktop rectangle and a window's outer frame.
#pragma once

#include <QRect>

class QWidget;

// The rectangle that holds every screen (the union of their geometries); empty without screens.
QRect DesktopRect();

// The window's rectangle with its frame, in desktop pixels. Before the window system has given
// it a frame, the client rectangle of its current size.
QRect OuterGeometry(const QWidget& window);

// Moves a top-level window so that its outer frame's top-left corner is at (left, top).
void MoveOuterTo(QWidget& window, int left, int top);

// The window system has put a frame round the window (its outer rectangle is larger than the
// client's). A frameless window never has one.
bool FrameKnown(const QWidget& window);
