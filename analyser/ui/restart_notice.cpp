/*
 * Shows kRestartNoticeText in a small frameless notice centred over the settings dialog, and can
 * wait until the notice is on screen. The constructor fills the notice with one raised label and
 * watches that label's paint events. ShowAndDraw shows the notice and pumps events until such a
 * paint is seen or kDrawWaitMs passes. Hiding clears the flag, so the next show waits again.
 */
#include "analyser/ui/restart_notice.h"

#include <QLabel>

#include <chrono>

#include "platform/app/application.h"

#include "analyser/ui/settings_dialog.h"
#include "platform/app/dialog_placement.h"

namespace lumet {

namespace {

constexpr int kNoticeWidth = 236; // client area, pixels
constexpr int kNoticeHeight = 44;

} // namespace

TForm9::TForm9(TForm8& dialog)
    : QWidget(&dialog, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      dialog_(dialog) {
    setFixedSize(kNoticeWidth, kNoticeHeight);
    setFont(dialog.font());
    Panel1 = new QLabel(kRestartNoticeText, this);
    Panel1->setGeometry(0, 0, kNoticeWidth, kNoticeHeight);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);
    Panel1->installEventFilter(this);
}

void TForm9::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormShow();
}

void TForm9::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    drawn_ = false;
}

bool TForm9::eventFilter(QObject* watched, QEvent* e) {
    // The panel covers the whole notice: its drawing is the notice's.
    if (watched == Panel1 && e->type() == QEvent::Paint)
        drawn_ = true;
    return QWidget::eventFilter(watched, e);
}

void TForm9::ShowAndDraw() {
    show();
    raise();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrawWaitMs);
    // The loop always runs at least once, so events are pumped even when the panel has already
    // been painted.
    do {
        TApplication::ProcessMessages();
    } while (!drawn_ && std::chrono::steady_clock::now() < end);
}

void TForm9::FormShow() {
    const QRect d = OuterGeometry(dialog_);
    // With the dialog's outer rectangle at (100, 100) and 400 x 300, the notice goes to left 100 +
    // 200 - 118 = 182 and top 100 + 150 - 22 = 228.
    const int top = d.top() + d.height() / 2 - height() / 2;
    const int left = d.left() + d.width() / 2 - width() / 2;
    MoveOuterTo(*this, left, top);
}

} // namespace lumet
