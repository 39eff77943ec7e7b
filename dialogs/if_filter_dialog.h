// TForm7, "IF user filter settings": the receiver's user IF bandwidth on one slider in 100 Hz
// steps, 0.1 .. 10.0 kHz in LSB and USB, 0.1 .. 20.0 kHz in the other modes. A move redesigns
// the IF filter, redraws the IF picture and switches the IF filter choice to User. No OK or
// Cancel.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QSlider;
class TForm1;

inline constexpr int kUserIfMin = 1;       // 100 Hz units
inline constexpr int kUserIfMaxSsb = 100;  // LSB and USB
inline constexpr int kUserIfMaxWide = 200; // AM, FM, CW

// "IF BW = %0.1f kHz" of a bandwidth in 100 Hz units.
std::string IfBwText(int userIfBw);

class TForm7 : public QDialog {
public:
    explicit TForm7(TForm1& owner);

    QSlider* TrackBar1; // 1 .. maximum by mode -> USerIFBW
    QLabel* Label1;     // "IF BW = 2.7 kHz"
    QLabel* Label2;     // "0.1 kHz"
    QLabel* Label3;     // "10.0 kHz" or "20.0 kHz"
    // True while FormShow fills the controls: the slider's handler stays idle meanwhile.
    bool UserFilterFilling = false;

    void FormShow();
    void TrackBar1Change();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TForm1& form_;
};
