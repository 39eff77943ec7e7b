// Where a window goes. A dialog, when it is shown: centred on its owner window, then moved back
// onto the desktop (the rectangle holding every screen), top and left before bottom and right,
// so a dialog larger than the desktop ends flush with its bottom or right edge. A window whose
// rectangle comes from a settings file: wholly on the screens' available area, its frame
// included, and saved again as the file had it while the user has not moved it.
#pragma once

#include <QObject>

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

// A window frame's width on each side of its client area, pixels.
struct TFrameMargins {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TFrameMargins&) const = default;
};

// The frame kept free for a window that has none yet: a title bar and borders at least as wide
// as common window managers draw them.
inline constexpr TFrameMargins kFrameReserve{8, 40, 8, 8};

// The top-left corner of a dialog of width x height centred on owner and kept on desktop.
// Halves are integer divisions that truncate.
TWindowPos CenterOnForm(const TWindowRect& owner, int width, int height,
                        const TWindowRect& desktop);

// A window of the given rectangle (position and size from a settings file) brought onto the
// available area: no larger than the area (and at least minWidth x minHeight, when the area
// allows), and moved so that it lies wholly inside it, top and left before bottom and right.
// The window is given by its frame's corner and its client size, with a frame of the given
// margins round it (none while no frame is known): the whole frame is brought inside the area,
// and the result is again
// the frame's corner and the client size (at least minWidth x minHeight, at least 1 x 1). A
// window whose frame lies inside the area already comes back unchanged.
TWindowRect FitFrameToArea(const TWindowRect& window, const TFrameMargins& frame,
                           const TWindowRect& area, int minWidth, int minHeight);

// The rectangle a settings file keeps for a window now at `now` that was placed at `placed`
// from the file's `fromFile`: the file's corner while the window's corner is still the one it
// was placed at, the file's size while its size is; otherwise the window's own. So a run on a
// smaller screen, or at a larger scale, rewrites nothing the user left alone.
TWindowRect RectToSave(const TWindowRect& fromFile, const TWindowRect& placed,
                       const TWindowRect& now);

// Moves dialog to that corner, centred on owner (its outer frame) within the union of all
// screens. Without an owner the dialog is left where it is. A dialog shown for the first time
// has no frame yet: it is centred again once the window system has framed it.
void CenterOnForm(QWidget& dialog, const QWidget* owner);

// The window still waits for its frame, to be placed once more when the frame comes (a few
// seconds at most after it was shown).
bool PlacementPending(const QWidget& window);

// The placement of a top-level window whose rectangle comes from a settings file; a child of
// that window. Rectangles are the frame's corner and the client size, as the file keeps them.
class TScreenPlace final : public QObject {
public:
    // minWidth x minHeight: the least client size a rectangle from the file is given.
    TScreenPlace(QWidget& window, int minWidth, int minHeight);

    // Before the window exists: moves and sizes it to the file's rectangle, brought onto the
    // available area with kFrameReserve kept free for the frame it does not have yet.
    void Place(const TWindowRect& fromFile);
    // When the window is shown: once the window system has framed it (waited for a few
    // seconds at most), the whole frame is brought inside the available area. At the first
    // show of a window not moved since Place, the file's rectangle is fitted with the real
    // frame, so a window that fits ends exactly at the file's corner; otherwise the window's
    // own rectangle is, so it moves only when it is off the area. A maximised window is left
    // to the window system.
    void KeepOnScreen();
    // Where the window was placed from the file (the last fit of the first show).
    const TWindowRect& Placed() const { return placed_; }
    // The rectangle the settings file keeps for the window as it is now (RectToSave of its
    // frame's corner and its client size).
    TWindowRect ToSave() const;

private:
    void FitFrame();

    QWidget& window_;
    int minWidth_;
    int minHeight_;
    TWindowRect fromFile_;
    TWindowRect placed_;
    bool firstShow_ = false;   // placed from the file and not shown since
    bool fitFromFile_ = false; // the frame now awaited is the first show's
};
