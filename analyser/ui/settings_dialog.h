// TForm8: the analyser's settings dialog ("Settings"): the capture device, the kind of input
// signal, the FM input channel and gain, the I/Q bandwidth and channel order. Every control but
// the device choice edits the analyser window's settings at once; the device choice waits for
// "OK", which restarts capture behind the notice TForm9. Its constructor lists the capture
// devices and opens the saved one.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

#include "platform/app/sound_mixer.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class TLinkLabel;

namespace lumet {

class TForm1;
class TForm9;

inline constexpr const char* kMissingDeviceText = "Open default input device.";
inline constexpr int kRestartPauseMs = 1000; // capture closed, before it opens again

class TForm8 : public QDialog {
public:
    // Lists the capture devices, probes for a sound mixer and opens the saved device.
    explicit TForm8(TForm1& owner, std::vector<TMixerProgram> mixers = MixerPrograms());

    // The restart notice (non-owning), set where the forms are created.
    void SetNotice(TForm9* notice);
    TForm9* Notice() const;

    void FillDeviceList();
    // 0 for an empty name or the default entry's text; the first entry equal to name (exact
    // bytes); -1 when none is.
    int FindDeviceByName(const std::string& name) const;
    // Selects the saved device (the default one, after an information box, when it is no
    // longer listed) and opens capture; the result is the open's.
    bool OpenSavedDevice();

    void FormShow();
    void RadioButton7Click(); // "FM voice"
    void RadioButton1Click(); // "FM detect"
    void RadioButton2Click(); // "12kHz I/Q"
    void RadioButton3Click(); // "L ch"
    void RadioButton4Click(); // "R ch"
    void RadioButton5Click(); // "16kHz"
    void RadioButton6Click(); // "8.5kHz"
    void CheckBox1Click();    // "Swap I/Q channel"
    void TrackBar1Change();   // input gain
    void Label5Click();       // "Sound settings"
    void Button1Click();      // "OK"

    bool SndVolFound = false; // a sound mixer program was found
    int RestartPauseMs = kRestartPauseMs;

    QGroupBox* GroupBox1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    TLinkLabel* Label5 = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* RadioButton7 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QLabel* Label3 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QCheckBox* CheckBox1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();

    TForm1& form_;
    std::vector<TMixerProgram> mixers_;
    QPointer<TForm9> form9_;
};

} // namespace lumet
