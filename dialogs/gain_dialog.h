// TForm3, "Gain settings": the four gains (input and waterfall on the receive side, microphone
// and output on the transmit side) on sliders of -40 .. 40, applied at once, and the transmit
// source (microphone or internal test tone) with the tone's frequency. No OK or Cancel.
#pragma once

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;
class TForm1;

// The decimal text of n, with "+" before it when n is 0 or more ("+0", "+40", "-12").
std::string SignedText(int n);

inline constexpr int kGainMin = -40; // dB, each gain slider's range
inline constexpr int kGainMax = 40;
inline constexpr int kOscFreqMin = 1; // test tone, 100 Hz units
inline constexpr int kOscFreqMax = 60;

class TForm3 : public QDialog {
public:
    explicit TForm3(TForm1& owner);

    QGroupBox* GroupBox1; // "RX"
    QGroupBox* GroupBox2; // "TX"
    QGroupBox* GroupBox4; // "TX SOUCE", right of the client area
    QSlider* TrackBar1;   // input gain -> InGain
    QSlider* TrackBar2;   // waterfall gain -> WaterGainPos
    QSlider* TrackBar3;   // mic gain -> ModGainPos
    QSlider* TrackBar4;   // output gain -> OutGainPos
    QSlider* TrackBar5;   // test tone 1 .. 60 (100 Hz) -> OscFreq
    QLabel* Label13;      // value labels "+0dB"
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label18;            // "1000 Hz"
    QRadioButton* RadioButton1; // "Ext"
    QRadioButton* RadioButton2; // "Int OSC"

    // Handlers.
    void FormShow(); // the gains and the source from the members; TrackBar5 keeps its place
    void TrackBar1Change();
    void TrackBar2Change();
    void TrackBar3Change();
    void TrackBar4Change();
    void TrackBar5Change();
    void RadioButton1Click();
    void RadioButton2Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Sets a gain slider from its member; when the slider cannot hold the member's value (a
    // settings file may hold any number) the clamped position is stored and applied.
    void ShowGain(QSlider* bar, int member, void (TForm3::*change)());

    TForm1& form_;
};
