// Where a dialog goes when it is shown: centred on its owner window, then moved back onto the
// desktop (the rectangle holding every screen), top and left before bottom and right, so a
// dialog larger than the desktop ends flush with its bottom or right edge.
#pragma once

class QWidget;

// A window rectangle in desktop pixels, the outer frame included.
struct TWindowRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TWindowRect&) const = default;
};

struct TWindowPos {
    int Left = 0;
    int Top = 0;
    bool operator==(const TWindowPos&) const = default;
};

// The top-left corner of a dialog of width x height centred on owner and kept on desktop.
// Halves are integer divisions that truncate.
TWindowPos CenterOnForm(const TWindowRect& owner, int width, int height,
                        const TWindowRect& desktop);

// A window of the given rectangle (position and size from a settings file) brought onto the
// available area: no larger than the area (and at least minWidth x minHeight, when the area
// allows), and moved so that it lies wholly inside it, top and left before bottom and right.
TWindowRect FitToArea(const TWindowRect& window, const TWindowRect& area, int minWidth,
                      int minHeight);

// Moves dialog to that corner, centred on owner (its outer frame) within the union of all
// screens. Without an owner the dialog is left where it is.
void CenterOnForm(QWidget& dialog, const QWidget* owner);
