#include "dialogs/if_filter_dialog.h"

#include <QLabel>
#include <QSlider>

#include <cstdio>

#include "common/center_on_form.h"
#include "displays/passband_display.h"
#include "engine/dsp/dsp_setup.h"
#include "mainwindow/main_window.h"

namespace {

constexpr int kClientWidth = 248;
constexpr int kClientHeight = 64;
constexpr int kTickStep = 10;
constexpr int kIfBwUser = 4; // IF_BW's User entry

// value tenths of a kHz with one decimal, in the C locale.
std::string TenthsKHz(const char* format, int tenths) {
    char text[48];
    std::snprintf(text, sizeof text, format, tenths * 0.1);
    return text;
}

} // namespace

std::string IfBwText(int userIfBw) {
    return TenthsKHz("IF BW = %0.1f kHz", userIfBw);
}

TForm7::TForm7(TForm1& owner) : QDialog(&owner), form_(owner) {
    setWindowTitle("IF user filter settings");
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);
    Label2 = new QLabel("0.1 kHz", this);
    Label2->setGeometry(8, 6, 60, 16);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(64, 6, 120, 16);
    Label3 = new QLabel(this);
    Label3->setAlignment(Qt::AlignRight);
    Label3->setGeometry(180, 6, 60, 16);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setRange(kUserIfMin, kUserIfMaxWide);
    TrackBar1->setTickPosition(QSlider::TicksAbove);
    TrackBar1->setTickInterval(kTickStep);
    TrackBar1->setPageStep(kTickStep);
    TrackBar1->setGeometry(4, 26, 240, 32);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
}

void TForm7::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TForm7::FormShow() {
    UserFilterFilling = true;
    CenterOnForm(*this, &form_);
    const bool sideband = form_.Mode == MODE_LSB || form_.Mode == MODE_USB;
    TrackBar1->setMaximum(sideband ? kUserIfMaxSsb : kUserIfMaxWide);
    TrackBar1->setValue(form_.USerIFBW);
    Label3->setText(QString::fromStdString(TenthsKHz("%0.1f kHz", TrackBar1->maximum())));
    Label2->setText("0.1 kHz");
    // The user bandwidth the filter uses in this mode: a stored one wider than LSB and USB
    // allow is shown as the 10.0 kHz in force (and kept until the slider moves).
    Label1->setText(QString::fromStdString(IfBwText(TrackBar1->value())));
    UserFilterFilling = false;
}

void TForm7::TrackBar1Change() {
    if (UserFilterFilling)
        return;
    form_.USerIFBW = TrackBar1->value();
    form_.IfBwHz = form_.USerIFBW * 2000 / 20;
    DesignRxIfFilter(form_.Dsp);
    if (form_.IF_BW != kIfBwUser) {
        form_.IF_BW = kIfBwUser;
        form_.UpdateIfBwControls();
    }
    // Drawn once the choice is User, so the picture shows the new bandwidth, not the preset.
    if (form_.Displays)
        DrawIfBwDisplay(*form_.Displays);
    Label1->setText(QString::fromStdString(IfBwText(form_.USerIFBW)));
}
