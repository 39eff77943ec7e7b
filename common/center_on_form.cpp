#include "common/center_on_form.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "platform/app/dialog_placement.h"

TWindowPos CenterOnForm(const TWindowRect& owner, int width, int height,
                        const TWindowRect& desktop) {
    TWindowPos p;
    p.Top = owner.Top + owner.Height / 2 - height / 2;
    p.Left = owner.Left + owner.Width / 2 - width / 2;
    if (p.Top < desktop.Top)
        p.Top = desktop.Top;
    if (p.Top + height > desktop.Top + desktop.Height)
        p.Top = desktop.Top + desktop.Height - height;
    if (p.Left < desktop.Left)
        p.Left = desktop.Left;
    if (p.Left + width > desktop.Left + desktop.Width)
        p.Left = desktop.Left + desktop.Width - width;
    return p;
}

TWindowRect FitFrameToArea(const TWindowRect& window, const TFrameMargins& frame,
                           const TWindowRect& area, int minWidth, int minHeight) {
    // Sizes and corners in 64 bits: a rectangle read from a file may hold any int. The outer
    // size (client and frame) is kept within the area's, then its corner moved inside.
    auto fit = [](std::int64_t pos, std::int64_t size, std::int64_t least, std::int64_t margins,
                  std::int64_t from, std::int64_t room, int& outPos, int& outSize) {
        const std::int64_t outer =
            std::clamp(size + margins, std::min(least + margins, room), room);
        pos = std::clamp(pos, from, from + room - outer);
        outPos = static_cast<int>(pos);
        outSize = static_cast<int>(std::max<std::int64_t>(outer - margins, 1));
    };
    TWindowRect r;
    fit(window.Left, window.Width, minWidth, std::int64_t{frame.Left} + frame.Right, area.Left,
        std::max(area.Width, 1), r.Left, r.Width);
    fit(window.Top, window.Height, minHeight, std::int64_t{frame.Top} + frame.Bottom, area.Top,
        std::max(area.Height, 1), r.Top, r.Height);
    return r;
}

TWindowRect RectToSave(const TWindowRect& fromFile, const TWindowRect& placed,
                       const TWindowRect& now) {
    TWindowRect r = now;
    if (now.Left == placed.Left && now.Top == placed.Top) {
        r.Left = fromFile.Left;
        r.Top = fromFile.Top;
    }
    if (now.Width == placed.Width && now.Height == placed.Height) {
        r.Width = fromFile.Width;
        r.Height = fromFile.Height;
    }
    return r;
}

namespace {

TWindowRect FromQRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

constexpr const char* kFrameWatchName = "FrameWatch";
constexpr int kFrameLookMs = 10; // how often the frame is looked at
constexpr int kFrameLooks = 500; // and for how long at most: five seconds, for a busy machine
constexpr int kSteadyLooks = 20; // a frame unchanged for 200 ms is the window system's last

// A window shown for the first time is placed before the window system has framed it. This
// watcher looks at the frame every 10 ms and places the window again (`place`) each time the
// frame's margins change, since the first frame Qt reports may not be the real one (a frame
// noted while the window manager still fits the window into it). It goes away once the frame
// has stayed the same for a while, once the five seconds have passed, or when the window
// hides. (The frame's arrival moves nothing of the client, so no event of the window announces
// it.)
class TFrameWatch final : public QObject {
public:
    TFrameWatch(QWidget& window, std::function<void()> place)
        : QObject(&window), window_(window), place_(std::move(place)) {
        setObjectName(kFrameWatchName);
        window.installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(kFrameLookMs);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == &window_ && e->type() == QEvent::Hide)
            End();
        return false;
    }

private:
    void Look() {
        if (++looks_ > kFrameLooks) {
            End();
            return;
        }
        if (!FrameKnown(window_))
            return;
        const QMargins margins = FrameMargins(window_);
        if (!placed_ || margins != margins_) {
            placed_ = true;
            margins_ = margins;
            steady_ = 0;
            place_();
        } else if (++steady_ >= kSteadyLooks) {
            End();
        }
    }
    void End() {
        timer_.stop();
        window_.removeEventFilter(this);
        setObjectName(QString());
        deleteLater();
    }

    QWidget& window_;
    std::function<void()> place_;
    QTimer timer_;
    int looks_ = 0;
    int steady_ = 0;
    bool placed_ = false;
    QMargins margins_;
};

// Places `window` again once its frame is known, unless a watch is already waiting for it.
void WatchForTheFrame(QWidget& window, std::function<void()> place) {
    if (!PlacementPending(window))
        new TFrameWatch(window, std::move(place));
}

} // namespace

bool PlacementPending(const QWidget& window) {
    return window.findChild<QObject*>(kFrameWatchName, Qt::FindDirectChildrenOnly) != nullptr;
}

void CenterOnForm(QWidget& dialog, const QWidget* owner) {
    if (owner == nullptr)
        return;
    const QRect frame = OuterGeometry(dialog);
    const TWindowPos p = CenterOnForm(FromQRect(OuterGeometry(*owner)), frame.width(),
                                      frame.height(), FromQRect(DesktopRect()));
    MoveOuterTo(dialog, p.Left, p.Top);
    if (dialog.isVisible() && !FrameKnown(dialog))
        WatchForTheFrame(dialog, [&dialog, o = QPointer<const QWidget>(owner)] {
            if (o != nullptr)
                CenterOnForm(dialog, o);
        });
}

TScreenPlace::TScreenPlace(QWidget& window, int minWidth, int minHeight)
    : QObject(&window), window_(window), minWidth_(minWidth), minHeight_(minHeight) {}

void TScreenPlace::Place(const TWindowRect& fromFile) {
    fromFile_ = fromFile;
    placed_ = FitFrameToArea(fromFile, kFrameReserve, FromQRect(AvailableDesktopRect()), minWidth_,
                             minHeight_);
    firstShow_ = true;
    // Placed before the window exists, the window system puts the frame's corner at this
    // corner: the same corner x() and y() of the shown window give back.
    window_.move(placed_.Left, placed_.Top);
    window_.resize(placed_.Width, placed_.Height);
}

void TScreenPlace::KeepOnScreen() {
    if (PlacementPending(window_))
        return;
    // The file's rectangle is fitted again only while the window is still where it was put.
    fitFromFile_ = firstShow_ && window_.pos() == QPoint(placed_.Left, placed_.Top);
    firstShow_ = false;
    if (FrameKnown(window_)) {
        FitFrame();
        return;
    }
    WatchForTheFrame(window_, [self = QPointer<TScreenPlace>(this)] {
        if (self != nullptr)
            self->FitFrame();
    });
}

void TScreenPlace::FitFrame() {
    if ((window_.windowState() &
         (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) != 0)
        return;
    const QRect outer = OuterGeometry(window_);
    const QMargins m = FrameMargins(window_);
    const TWindowRect now{outer.x(), outer.y(), window_.width(), window_.height()};
    const TWindowRect fitted = FitFrameToArea(
        fitFromFile_ ? fromFile_ : now, {m.left(), m.top(), m.right(), m.bottom()},
        FromQRect(AvailableDesktopRect()), std::max(minWidth_, window_.minimumWidth()),
        std::max(minHeight_, window_.minimumHeight()));
    if (fitFromFile_)
        placed_ = fitted;
    if (fitted == now)
        return;
    if (fitted.Width != now.Width || fitted.Height != now.Height)
        window_.resize(fitted.Width, fitted.Height);
    MoveOuterTo(window_, fitted.Left, fitted.Top);
}

TWindowRect TScreenPlace::ToSave() const {
    const QRect outer = OuterGeometry(window_);
    return RectToSave(fromFile_, placed_,
                      {outer.x(), outer.y(), window_.width(), window_.height()});
}
