/*
 * Builds the gain dialog in code with fixed geometry. It has four gain rows in the RX and TX group
 * boxes, each a slider over kGainMin .. kGainMax with a signed dB label, plus a box for the
 * transmit source and the test-tone slider. Each slider's handler writes its TForm1 member at
 * once, and the four gains also call their Apply function on form_.Dsp. On every show, FormShow
 * reloads the gains and the source from the members, with ShowGain handling stored values the
 * sliders cannot hold.
 */
#include "dialogs/gain_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "common/center_on_form.h"
#include "engine/dsp/dsp_setup.h"
#include "mainwindow/main_window.h"

namespace {

constexpr int kClientWidth = 314;
constexpr int kClientHeight = 246;
// Ticks and page steps every 10 units, so a gain slider shows 9 ticks from -40 to +40.
constexpr int kTickStep = 10;
// Must agree with Label18's starting text: 10 steps times kHzPerStep is 1000.
constexpr int kOscFreqStart = 10; // 1000 Hz
constexpr int kHzPerStep = 100;

// One gain slider with its caption, value label and end labels, in a group box.
struct TGainRow {
    const char* caption;
    // The caption and value label sit at top, the slider 15 pixels below and the end labels 36
    // below. Rows at 18 and 68 fit two to a 120-pixel group.
    int top; // within the group
};

QSlider* MakeSlider(QWidget* parent, int x, int y, int width, int min, int max) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(min, max);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(kTickStep);
    bar->setPageStep(kTickStep);
    bar->setGeometry(x, y, width, 26);
    return bar;
}

QLabel* MakeValueLabel(QWidget* parent, int x, int y) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(x, y, 40, 16);
    return label;
}

// Caption, value label, slider and end labels of one gain; returns the slider.
QSlider* MakeGain(QGroupBox* box, const TGainRow& row, QLabel*& value) {
    auto* caption = new QLabel(row.caption, box);
    caption->setGeometry(12, row.top, 110, 16);
    value = MakeValueLabel(box, 130, row.top);
    QSlider* bar = MakeSlider(box, 8, row.top + 15, 280, kGainMin, kGainMax);
    bar->setFixedHeight(22);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    auto* low = new QLabel("-40dB", box);
    low->setFont(small);
    low->setGeometry(8, row.top + 36, 50, 13);
    auto* high = new QLabel("+40dB", box);
    high->setFont(small);
    high->setAlignment(Qt::AlignRight);
    high->setGeometry(238, row.top + 36, 50, 13);
    return bar;
}

// For example, 0 gives "+0dB" and -12 gives "-12dB".
QString GainText(int position) {
    return QString::fromStdString(SignedText(position) + "dB");
}

} // namespace

std::string SignedText(int n) {
    // Negative numbers need no prefix, since to_string already writes their minus sign.
    return (n >= 0 ? "+" : "") + std::to_string(n);
}

TForm3::TForm3(TForm1& owner) : QDialog(&owner), form_(owner) {
    setWindowTitle("Gain settings");
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    GroupBox1 = new QGroupBox("RX", this);
    GroupBox1->setGeometry(8, 2, 298, 120);
    TrackBar1 = MakeGain(GroupBox1, {"Input gain", 18}, Label13);
    TrackBar2 = MakeGain(GroupBox1, {"Waterfall gain", 68}, Label14);
    GroupBox2 = new QGroupBox("TX", this);
    GroupBox2->setGeometry(8, 124, 298, 120);
    TrackBar3 = MakeGain(GroupBox2, {"Mic gain", 18}, Label15);
    TrackBar4 = MakeGain(GroupBox2, {"Output gain", 68}, Label16);

    // The transmit source lies right of the client area.
    GroupBox4 = new QGroupBox("TX SOUCE", this);
    GroupBox4->setGeometry(319, 4, 150, 130);
    RadioButton1 = new QRadioButton("Ext", GroupBox4);
    RadioButton1->setGeometry(10, 20, 100, 18);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton("Int OSC", GroupBox4);
    RadioButton2->setGeometry(10, 40, 100, 18);
    auto* freq = new QLabel("Freq", GroupBox4);
    freq->setGeometry(10, 62, 40, 16);
    Label18 = MakeValueLabel(GroupBox4, 60, 62);
    Label18->setGeometry(60, 62, 70, 16);
    Label18->setText("1000 Hz");
    TrackBar5 = MakeSlider(GroupBox4, 6, 80, 138, kOscFreqMin, kOscFreqMax);
    // Set before the connections below, so TrackBar5Change does not run here and Label18's text is
    // set by hand instead.
    TrackBar5->setValue(kOscFreqStart);

    // Every gain slider starts at 0, which is inside its range, so the labels start as "+0dB".
    for (QLabel* l : {Label13, Label14, Label15, Label16})
        l->setText(GainText(0));
    // Connected only after the starting values are set, so building the dialog writes nothing into
    // the main window's members.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
    connect(TrackBar3, &QSlider::valueChanged, this, [this] { TrackBar3Change(); });
    connect(TrackBar4, &QSlider::valueChanged, this, [this] { TrackBar4Change(); });
    connect(TrackBar5, &QSlider::valueChanged, this, [this] { TrackBar5Change(); });
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Click();
    });
}

void TForm3::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TForm3::ShowGain(QSlider* bar, int member, void (TForm3::*change)()) {
    // setValue clamps to the slider's range and emits valueChanged only when the position moves.
    // With a stored 55 and a slider already at 40, nothing fires but the values differ, so change
    // runs to store 40 and apply it. With a stored 20, any signal has already done the work and
    // change is skipped.
    bar->setValue(member);
    if (bar->value() != member)
        (this->*change)();
}

void TForm3::FormShow() {
    CenterOnForm(*this, &form_);
    ShowGain(TrackBar1, form_.InGain, &TForm3::TrackBar1Change);
    // Set here too, because a member equal to the slider's current position fires no handler to
    // update the label.
    Label13->setText(GainText(TrackBar1->value()));
    ShowGain(TrackBar2, form_.WaterGainPos, &TForm3::TrackBar2Change);
    Label14->setText(GainText(TrackBar2->value()));
    ShowGain(TrackBar3, form_.ModGainPos, &TForm3::TrackBar3Change);
    Label15->setText(GainText(TrackBar3->value()));
    ShowGain(TrackBar4, form_.OutGainPos, &TForm3::TrackBar4Change);
    Label16->setText(GainText(TrackBar4->value()));
    // TxOsc true selects Int OSC. setChecked fires toggled, so the radio handlers store TxOsc
    // again.
    if (form_.TxOsc)
        RadioButton2->setChecked(true);
    else
        RadioButton1->setChecked(true);
}

void TForm3::TrackBar1Change() {
    form_.InGain = TrackBar1->value();
    Label13->setText(GainText(form_.InGain));
    ApplyInGain(form_.Dsp);
}

void TForm3::TrackBar2Change() {
    form_.WaterGainPos = TrackBar2->value();
    Label14->setText(GainText(form_.WaterGainPos));
    ApplyWaterfallGain(form_.Dsp);
}

void TForm3::TrackBar3Change() {
    form_.ModGainPos = TrackBar3->value();
    Label15->setText(GainText(form_.ModGainPos));
    ApplyModGain(form_.Dsp);
}

void TForm3::TrackBar4Change() {
    form_.OutGainPos = TrackBar4->value();
    Label16->setText(GainText(form_.OutGainPos));
    ApplyOutGain(form_.Dsp);
}

void TForm3::TrackBar5Change() {
    // The position times 100 Hz, so 25 gives "2500 Hz"; OscFreq keeps the raw step count.
    Label18->setText(
        QString::fromStdString(std::to_string(TrackBar5->value() * kHzPerStep) + " Hz"));
    form_.OscFreq = TrackBar5->value();
}

void TForm3::RadioButton1Click() {
    // Both radio handlers read Int OSC's state, so TxOsc ends true exactly when Int OSC is
    // checked, whichever button turned on.
    form_.TxOsc = RadioButton2->isChecked();
}

void TForm3::RadioButton2Click() {
    form_.TxOsc = RadioButton2->isChecked();
}
