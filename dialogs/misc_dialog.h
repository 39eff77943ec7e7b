// TForm6, "Misc settings": wheel acceleration and direction, the CW tone, the entry beep's
// volume, the IF filter's shape, the tuning area of the I/Q offset and raw playback once or in
// a loop. Each choice goes into the main window's members at once; the filter shape and the
// narrow tuning area are applied at once. No OK or Cancel.
#pragma once

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;
class TForm1;

inline constexpr int kPitchMin = 1; // CW tone, 100 Hz units, as the arrows move it
inline constexpr int kPitchMax = 20;
inline constexpr int kBeepMin = 0;
inline constexpr int kBeepMax = 20;

// A pair of arrows holding a position within min .. max; an arrow moves it by one (it stays at
// the end of the range) and then its owner's handler runs. Setting it from code runs nothing.
class TUpDown : public QWidget {
public:
    TUpDown(QWidget* parent, int min, int max, int position);
    int Position() const { return position_; }
    void SetPosition(int position); // clamped to the range
    void Step(int delta);
    QToolButton* Up;
    QToolButton* Down;

private:
    int min_, max_, position_;
};

class TForm6 : public QDialog {
public:
    explicit TForm6(TForm1& owner);

    QGroupBox* GroupBox1;       // "Mouse wheel"
    QGroupBox* GroupBox2;       // "CW"
    QGroupBox* GroupBox3;       // "Beep"
    QGroupBox* GroupBox4;       // "IF filter"
    QGroupBox* GroupBox5;       // "I/Q tuning area"
    QGroupBox* GroupBox6;       // "Raw play"
    QCheckBox* CheckBox1;       // "Wheel acceleration" -> WheelAccs
    QCheckBox* CheckBox2;       // "Wheel invert" -> WheelInv
    TUpDown* UpDown1;           // CW tone 1 .. 20 -> PitchCW
    TUpDown* UpDown2;           // beep volume 0 .. 20 -> BeepVol
    QLabel* Label2;             // "800 Hz"
    QLabel* Label4;             // "5"
    QComboBox* ComboBox1;       // "Soft", "Normal", "Sharp" -> ShapeIF
    QRadioButton* RadioButton1; // "-24 kHz ~ +24 kHz"
    QRadioButton* RadioButton2; // "-24 kHz ~ 0 Hz"
    QRadioButton* RadioButton3; // "Once"
    QRadioButton* RadioButton4; // "Loop"

    // Handlers.
    void FormShow();
    void CheckBox1Click();
    void CheckBox2Click();
    void UpDown1Click();
    void UpDown2Click();
    void ComboBox1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TForm1& form_;
};
