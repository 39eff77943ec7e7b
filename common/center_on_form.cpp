#include "common/center_on_form.h"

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
