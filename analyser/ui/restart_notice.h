// TForm9: the small borderless notice "Restart input device..." that the settings dialog shows,
// centred on itself, while capture is closed and opened again.
#pragma once

#include <QWidget>

class QLabel;

namespace lumet {

class TForm8;

inline constexpr const char* kRestartNoticeText = "Restart input device...";

class TForm9 : public QWidget {
public:
    explicit TForm9(TForm8& dialog);

    // Places the notice on the centre of the settings dialog (no desktop clamp).
    void FormShow();

    QLabel* Panel1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    TForm8& dialog_;
};

} // namespace lumet
