/*
 * Builds the modal "Misc settings" dialog and ties its controls to the main window's members. Each
 * handler writes its control's value into the owner at once. FormShow runs from showEvent on every
 * show: it centres the dialog on the main window and loads the owner's current values back into
 * the controls. TUpDown keeps a clamped position that only its arrows change, through the lambdas
 * connected here; the matching handler then copies that position out. The filter shape and the
 * narrow I/Q tuning area also take effect at once, through ApplyIfBandwidth and ClampToTuneArea.
 */
#include "dialogs/misc_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <string>

#include "common/center_on_form.h"
#include "engine/dsp/dsp_setup.h"
#include "mainwindow/main_window.h"
#include "radio/tuning_model.h"

namespace {

// Fixed client size in pixels; every child is placed by absolute geometry inside it.
constexpr int kClientWidth = 391;
constexpr int kClientHeight = 229;
// A tone position is in 100 Hz units: position 8 is shown as "800 Hz".
constexpr int kHzPerStep = 100;
// Start values shown only until the first FormShow replaces them with the owner's values.
constexpr int kPitchStart = 8;
constexpr int kBeepStart = 5;
constexpr int kShapeStart = 1; // "Normal"

// Turns a tone position into its label text, e.g. 8 becomes 8 × 100 = "800 Hz".
QString ToneText(int pitch) {
    return QString::fromStdString(std::to_string(pitch * kHzPerStep) + " Hz");
}

// Value readout inside a group box: underlined, 1.4 times the default point size, centred in an 80
// × 26 box at x, y. Placed at x 30, it ends left of the arrows at x 114.
QLabel* MakeValueLabel(QWidget* parent, int x, int y) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setUnderline(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(x, y, 80, 26);
    return label;
}

QRadioButton* MakeRadio(const char* text, QWidget* parent, int y) {
    auto* radio = new QRadioButton(text, parent);
    radio->setGeometry(10, y, 160, 20);
    return radio;
}

} // namespace

TUpDown::TUpDown(QWidget* parent, int min, int max, int position)
    : QWidget(parent), min_(min), max_(max), position_(position) {
    // Two 17 × 13 arrow buttons stacked in a 17 × 26 widget; they do nothing until TForm6 connects
    // them.
    Up = new QToolButton(this);
    Up->setArrowType(Qt::UpArrow);
    Up->setGeometry(0, 0, 17, 13);
    Down = new QToolButton(this);
    Down->setArrowType(Qt::DownArrow);
    Down->setGeometry(0, 13, 17, 13);
    resize(17, 26);
}

void TUpDown::SetPosition(int position) {
    // The clamp keeps the position within min .. max: with 1 .. 20, 25 gives 20 and 0 gives 1.
    position_ = std::clamp(position, min_, max_);
}

void TUpDown::Step(int delta) {
    // An arrow at the end of the range leaves the position unchanged, yet the handler connected
    // after it still runs and writes the same value.
    SetPosition(position_ + delta);
}

TForm6::TForm6(TForm1& owner) : QDialog(&owner), form_(owner) {
    setWindowTitle("Misc settings");
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    GroupBox1 = new QGroupBox("Mouse wheel", this);
    GroupBox1->setGeometry(8, 4, 180, 70);
    CheckBox1 = new QCheckBox("Wheel acceleration", GroupBox1);
    CheckBox1->setGeometry(10, 22, 165, 20);
    CheckBox2 = new QCheckBox("Wheel invert", GroupBox1);
    CheckBox2->setGeometry(10, 44, 165, 20);

    GroupBox2 = new QGroupBox("CW", this);
    GroupBox2->setGeometry(8, 78, 180, 70);
    (new QLabel("CW tone", GroupBox2))->setGeometry(10, 20, 100, 18);
    Label2 = MakeValueLabel(GroupBox2, 30, 38);
    Label2->setText(ToneText(kPitchStart));
    UpDown1 = new TUpDown(GroupBox2, kPitchMin, kPitchMax, kPitchStart);
    UpDown1->move(114, 38);

    GroupBox3 = new QGroupBox("Beep", this);
    GroupBox3->setGeometry(8, 152, 180, 70);
    (new QLabel("Beep volume", GroupBox3))->setGeometry(10, 20, 100, 18);
    Label4 = MakeValueLabel(GroupBox3, 30, 38);
    Label4->setText(QString::number(kBeepStart));
    UpDown2 = new TUpDown(GroupBox3, kBeepMin, kBeepMax, kBeepStart);
    UpDown2->move(114, 38);

    GroupBox4 = new QGroupBox("IF filter", this);
    GroupBox4->setGeometry(196, 4, 187, 70);
    (new QLabel("Filter shape", GroupBox4))->setGeometry(10, 20, 100, 18);
    ComboBox1 = new QComboBox(GroupBox4);
    ComboBox1->addItems({"Soft", "Normal", "Sharp"});
    ComboBox1->setCurrentIndex(kShapeStart);
    ComboBox1->setGeometry(10, 40, 120, 22);

    GroupBox5 = new QGroupBox("I/Q tuning area", this);
    GroupBox5->setGeometry(196, 78, 187, 70);
    RadioButton1 = MakeRadio("-24 kHz ~ +24 kHz", GroupBox5, 22);
    RadioButton1->setChecked(true);
    RadioButton2 = MakeRadio("-24 kHz ~ 0 Hz", GroupBox5, 44);

    GroupBox6 = new QGroupBox("Raw play", this);
    GroupBox6->setGeometry(196, 152, 187, 70);
    RadioButton3 = MakeRadio("Once", GroupBox6, 22);
    RadioButton3->setChecked(true);
    RadioButton4 = MakeRadio("Loop", GroupBox6, 44);

    // Boxes and radio buttons run their handlers on every change of state, from code too; the
    // arrows and the chooser on a user's action only.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    // Connects Up for a positive delta and Down otherwise. The inner lambda captures the widget,
    // step and handler by value, so one helper serves both controls and both directions.
    const auto arrow = [this](TUpDown* updown, int delta, void (TForm6::*click)()) {
        connect(delta > 0 ? updown->Up : updown->Down, &QToolButton::clicked, this,
                [this, updown, delta, click] {
                    updown->Step(delta);
                    (this->*click)();
                });
    };
    arrow(UpDown1, 1, &TForm6::UpDown1Click);
    arrow(UpDown1, -1, &TForm6::UpDown1Click);
    arrow(UpDown2, 1, &TForm6::UpDown2Click);
    arrow(UpDown2, -1, &TForm6::UpDown2Click);
    // activated fires on a user's choice only, so FormShow's setCurrentIndex does not apply the
    // filter again.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    const auto radio = [this](QRadioButton* button, void (TForm6::*click)()) {
        // toggled fires for the button being cleared as well as the one being set; only the set
        // one runs its handler, so a switch runs one handler.
        connect(button, &QRadioButton::toggled, this, [this, click](bool on) {
            if (on)
                (this->*click)();
        });
    };
    radio(RadioButton1, &TForm6::RadioButton1Click);
    radio(RadioButton2, &TForm6::RadioButton2Click);
    radio(RadioButton3, &TForm6::RadioButton3Click);
    radio(RadioButton4, &TForm6::RadioButton4Click);
}

void TForm6::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Loading after the base show means each opening reloads the owner's values into the controls.
    FormShow();
}

void TForm6::FormShow() {
    CenterOnForm(*this, &form_);
    CheckBox1->setChecked(form_.WheelAccs);
    CheckBox2->setChecked(form_.WheelInv);
    // A stored tone above the arrows' range shows as it is; the arrows start from their end and
    // the member changes only when one is clicked.
    UpDown1->SetPosition(form_.PitchCW);
    // Example: PitchCW 25 sets the arrows to 20 and the label to max(25, 20) × 100 = "2500 Hz".
    // PitchCW 0 sets them to 1 and shows "100 Hz".
    Label2->setText(ToneText(std::max(form_.PitchCW, UpDown1->Position())));
    UpDown2->SetPosition(form_.BeepVol);
    Label4->setText(QString::number(UpDown2->Position()));
    ComboBox1->setCurrentIndex(form_.ShapeIF);
    // A change of checked button here runs that button's handler. Showing with TuneArea set while
    // RadioButton1 was checked therefore runs RadioButton2Click and its clamp.
    if (form_.TuneArea)
        RadioButton2->setChecked(true);
    else
        RadioButton1->setChecked(true);
    if (form_.RawLoop)
        RadioButton4->setChecked(true);
    else
        RadioButton3->setChecked(true);
}

void TForm6::CheckBox1Click() {
    form_.WheelAccs = CheckBox1->isChecked();
}
void TForm6::CheckBox2Click() {
    form_.WheelInv = CheckBox2->isChecked();
}

void TForm6::UpDown1Click() {
    // The arrows' position replaces the member. A stored tone of 25 becomes 20 (2000 Hz) on a
    // click of Up, or 19 on Down.
    form_.PitchCW = UpDown1->Position();
    Label2->setText(ToneText(UpDown1->Position()));
}

void TForm6::UpDown2Click() {
    form_.BeepVol = UpDown2->Position();
    Label4->setText(QString::number(UpDown2->Position()));
}

void TForm6::ComboBox1Change() {
    // The index 0 .. 2 (Soft, Normal, Sharp) is stored first; then ApplyIfBandwidth is given the
    // owner's DSP, so the choice applies at once.
    form_.ShapeIF = ComboBox1->currentIndex();
    ApplyIfBandwidth(form_.Dsp);
}

void TForm6::RadioButton1Click() {
    // RadioButton2 is already cleared when this runs, so TuneArea becomes false; no clamp or
    // readout update follows.
    form_.TuneArea = RadioButton2->isChecked();
}

void TForm6::RadioButton2Click() {
    form_.TuneArea = RadioButton2->isChecked();
    // FreqIQ is compared before and after the clamp, so the readout is redrawn only when the -24
    // kHz .. 0 Hz area moved it.
    const int before = form_.FreqIQ;
    ClampToTuneArea(form_);
    // The readout follows when the operating frequency moved.
    if (form_.FreqIQ != before)
        ShowOperatingFreq(form_.Tuning);
}

void TForm6::RadioButton3Click() {
    // Both raw-play handlers read RadioButton4, so RawLoop is true only when Loop is the selected
    // button.
    form_.RawLoop = RadioButton4->isChecked();
}
void TForm6::RadioButton4Click() {
    form_.RawLoop = RadioButton4->isChecked();
}
