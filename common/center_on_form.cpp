#include "common/center_on_form.h"

#include <algorithm>
#include <cstdint>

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

TWindowRect FitToArea(const TWindowRect& window, const TWindowRect& area, int minWidth,
                      int minHeight) {
    // Sizes and corners in 64 bits: a rectangle read from a file may hold any int.
    auto fit = [](std::int64_t pos, std::int64_t size, std::int64_t least, std::int64_t from,
                  std::int64_t room, int& outPos, int& outSize) {
        size = std::clamp(size, std::min(least, room), room);
        pos = std::clamp(pos, from, from + room - size);
        outPos = static_cast<int>(pos);
        outSize = static_cast<int>(size);
    };
    TWindowRect r;
    fit(window.Left, window.Width, minWidth, area.Left, std::max(area.Width, 1), r.Left, r.Width);
    fit(window.Top, window.Height, minHeight, area.Top, std::max(area.Height, 1), r.Top, r.Height);
    return r;
}

namespace {

TWindowRect FromQRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

constexpr const char* kPlaceOnceFramedName = "PlaceOnceFramed";
constexpr int kFrameLookMs = 10; // how often the frame is looked for
constexpr int kFrameLooks = 100; // and how many times: one second at most

// A dialog shown for the first time is placed before the window system has framed it, by its
// client size and at its client corner. This watcher looks for the frame for a second at most
// and, once the frame is known, centres the dialog again; it goes away then, when the second
// has passed or when the dialog hides. (The frame's arrival moves nothing of the client, so no
// event of the dialog announces it.)
class TPlaceOnceFramed final : public QObject {
public:
    TPlaceOnceFramed(QWidget& dialog, const QWidget* owner)
        : QObject(&dialog), dialog_(dialog), owner_(owner) {
        setObjectName(kPlaceOnceFramedName);
        dialog.installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(kFrameLookMs);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == &dialog_ && e->type() == QEvent::Hide)
            End();
        return false;
    }

private:
    void Look() {
        if (FrameKnown(dialog_)) {
            End();
            if (owner_ != nullptr)
                CenterOnForm(dialog_, owner_);
        } else if (++looks_ >= kFrameLooks) {
            End();
        }
    }
    void End() {
        timer_.stop();
        dialog_.removeEventFilter(this);
        setObjectName(QString());
        deleteLater();
    }

    QWidget& dialog_;
    QPointer<const QWidget> owner_;
    QTimer timer_;
    int looks_ = 0;
};

} // namespace

void CenterOnForm(QWidget& dialog, const QWidget* owner) {
    if (owner == nullptr)
        return;
    const QRect frame = OuterGeometry(dialog);
    const TWindowPos p = CenterOnForm(FromQRect(OuterGeometry(*owner)), frame.width(),
                                      frame.height(), FromQRect(DesktopRect()));
    MoveOuterTo(dialog, p.Left, p.Top);
    if (dialog.isVisible() && !FrameKnown(dialog) &&
        dialog.findChild<QObject*>(kPlaceOnceFramedName, Qt::FindDirectChildrenOnly) == nullptr)
        new TPlaceOnceFramed(dialog, owner);
}
