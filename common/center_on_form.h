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

// Moves dialog to that corner, centred on owner (its outer frame) within the union of all
// screens. Without an owner the dialog is left where it is.
void CenterOnForm(QWidget& dialog, const QWidget* owner);
