// TForm9: the small borderless notice "Restart input device..." that the settings dialog shows,
// centred on itself, while capture is closed and opened again.
#pragma once

#include <QWidget>

class QLabel;

namespace lumet {

class TForm8;

inline constexpr const char* kRestartNoticeText = "Restart input device...";
inline constexpr int kDrawWaitMs = 300;

class TForm9 : public QWidget {
public:
    explicit TForm9(TForm8& dialog);

    // Places the notice on the centre of the settings dialog (no desktop clamp).
    void FormShow();
    // Shows the notice and lets events run until it has been drawn (at most kDrawWaitMs), so
    // it is on the screen before the main thread pauses.
    void ShowAndDraw();
    bool Drawn() const { return drawn_; }

    QLabel* Panel1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TForm8& dialog_;
    bool drawn_ = false;
};

} // namespace lumet
