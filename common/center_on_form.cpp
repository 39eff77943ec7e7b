#include "common/center_on_form.h"

#include <algorithm>
#include <cstdint>

#include <QRect>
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

} // namespace

void CenterOnForm(QWidget& dialog, const QWidget* owner) {
    if (owner == nullptr)
        return;
    const QRect frame = OuterGeometry(dialog);
    const TWindowPos p = CenterOnForm(FromQRect(OuterGeometry(*owner)), frame.width(),
                                      frame.height(), FromQRect(DesktopRect()));
    MoveOuterTo(dialog, p.Left, p.Top);
}
