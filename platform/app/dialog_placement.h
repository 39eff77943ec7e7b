// The window-system edge of placing windows: the desktop rectangle, the screens' available
// area and a window's outer frame.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// The rectangle that holds every screen (the union of their geometries); empty without screens.
QRect DesktopRect();

// The rectangle that holds every screen's available area (without panels and docks); empty
// without screens.
QRect AvailableDesktopRect();

// The window's rectangle with its frame, in desktop pixels. Before the window system has given
// it a frame, the client rectangle of its current size.
QRect OuterGeometry(const QWidget& window);

// Moves a top-level window so that its outer frame's top-left corner is at (left, top).
void MoveOuterTo(QWidget& window, int left, int top);

// The window system has put a frame round the window: its outer rectangle holds the client's
// and is larger. A frameless window never has one; neither has a window not yet created, whose
// outer rectangle is smaller than its client's.
bool FrameKnown(const QWidget& window);
// The same for the rectangles themselves: outer is a frame round client when it holds client
// and is larger. A 1 x 1 frame, as a window system reports one while it still builds the real
// frame, is none.
bool FrameRoundClient(const QRect& outer, const QRect& client);

// The frame's width on each side of the client area, pixels (zero while no frame is known).
QMargins FrameMargins(const QWidget& window);
