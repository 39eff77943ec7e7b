// TForm4, "Display settings": the waterfall palette, the spectrum's fill and old traces, the
// level meter's audio bar, the four colours of the readout, meter and passband pictures (each
// from the colour dialog, or all four from one of nine presets), the unlit segments, the colour
// set of the tool buttons, the tool bars and their place, and whether the main window stays on
// top. Each choice goes into the main window's members at once; stay-on-top is handed to the
// main window when the dialog closes. No OK or Cancel.
#pragma once

#include <QDialog>

#include <array>
#include <optional>
#include <string_view>

#include "platform/app/bitmap24.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TForm1;

// Picks a colour for a swatch: the colour to start from in, the chosen one out; nothing when
// the user cancels.
class IColorChooser {
public:
    virtual ~IColorChooser() = default;
    virtual std::optional<TColor> ChooseColor(TColor start, QWidget* parent) = 0;
};

// The system's colour dialog, modal.
class TQtColorChooser : public IColorChooser {
public:
    std::optional<TColor> ChooseColor(TColor start, QWidget* parent) override;
};

// One colour preset: the stored colour texts of OnColor, OffColor, FillColor and BackColor.
struct TColorPreset {
    std::string_view OnText, OffText, FillText, BackText;
};
inline constexpr int kColorPresets = 9; // "Default", "Color 1" .. "Color 8"
extern const std::array<TColorPreset, kColorPresets> kColorPresetTable;
// The preset of a chooser index; any index outside 1 .. 8 gives "Default".
const TColorPreset& ColorPresetOf(int index);

class TForm4 : public QDialog {
public:
    // chooser picks the swatch colours (the system's colour dialog when null).
    explicit TForm4(TForm1& owner, IColorChooser* chooser = nullptr);

    QGroupBox* GroupBox1;       // "Spectrum display"
    QGroupBox* GroupBox2;       // "Waterfall display"
    QGroupBox* GroupBox3;       // "Frequency and filter display"
    QGroupBox* GroupBox4;       // "Tool button"
    QGroupBox* GroupBox5;       // "Tool bar"
    QGroupBox* GroupBox6;       // "Window"
    QGroupBox* GroupBox7;       // "Tool bar position"
    QComboBox* ComboBox1;       // waterfall palette -> WFColor
    QComboBox* ComboBox2;       // tool-button colours -> ButtonColor
    QComboBox* ComboBox3;       // old spectrum traces -> SpecOldNum
    QComboBox* ComboBox4;       // colour preset
    QCheckBox* CheckBox1;       // "Fill spectrum"
    QCheckBox* CheckBox2;       // "Draw off segments"
    QCheckBox* CheckBox3;       // "Operate bar"
    QCheckBox* CheckBox4;       // "Settings bar"
    QCheckBox* CheckBox5;       // "Show always on top" (handed over at close)
    QCheckBox* CheckBox6;       // "Enable audio meter"
    QPushButton* Panel1;        // OnColor swatch
    QPushButton* Panel2;        // OffColor
    QPushButton* Panel3;        // FillColor
    QPushButton* Panel4;        // BackColor
    QRadioButton* RadioButton1; // "Top"
    QRadioButton* RadioButton2; // "Bottom"

    // The colour a swatch shows now.
    static TColor SwatchColor(const QPushButton* panel);

    // Handlers.
    void FormShow();
    void FormClose(); // the stay-on-top step, at every close (Esc included)
    void PickColor(QPushButton* panel, TColor& member);
    void ApplyColorPreset(int index);
    void ComboBox1Change();
    void CheckBox1Click();
    void ComboBox3Change();
    void CheckBox6Click();
    void Panel1Click();
    void Panel2Click();
    void Panel3Click();
    void Panel4Click();
    void CheckBox2Click();
    void ComboBox4Change();
    void ComboBox2Change();
    void CheckBox3Click();
    void CheckBox4Click();
    void RadioButton1Click();
    void RadioButton2Click();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    void Redraw(); // RedrawFreqDisplays on the main window

    TForm1& form_;
    TQtColorChooser systemChooser_;
    IColorChooser& chooser_;
};
