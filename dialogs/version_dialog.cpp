/*
 * Builds the modal "Version information" dialog and its OK button, which closes it. The dialog
 * shows a drawn program picture and the version, build and description texts inside a raised panel
 * set within a sunken frame. On every show it centres itself on the main window.
 */
#include "dialogs/version_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "common/center_on_form.h"
#include "mainwindow/main_window.h"

namespace {

constexpr int kClientWidth = 248;
constexpr int kClientHeight = 183;
constexpr int kPictureSize = 32;

// The program's picture: a green trace of a signal over a dark screen.
QPixmap ProgramPicture() {
    // The dark fill covers the whole 32 × 32 square before any pen draws, so no pixel is left
    // unset.
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(QColor(16, 24, 48));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 220, 90), 2));
    // The trace stays near y 26 at both ends and peaks at (15, 6); the yellow line at x 15 crosses
    // it at the peak.
    const QPointF trace[] = {{2, 26}, {8, 24}, {12, 18}, {15, 6}, {18, 18}, {22, 24}, {30, 26}};
    p.drawPolyline(trace, static_cast<int>(std::size(trace)));
    p.setPen(QPen(QColor(255, 200, 0), 1));
    p.drawLine(15, 2, 15, 30);
    return pixmap;
}

} // namespace

TForm9::TForm9(TForm1& owner) : QDialog(&owner), form_(owner) {
    setWindowTitle("Version information");
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    // One panel, raised inside a lowered frame.
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(8, 8, 232, 130);
    auto* inner = new QFrame(panel);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The inner frame is inset by 2 pixels on each side of the 232 × 130 outer frame.
    inner->setGeometry(2, 2, 228, 126);

    Image1 = new QLabel(inner);
    Image1->setPixmap(ProgramPicture());
    Image1->setGeometry(10, 10, kPictureSize, kPictureSize);
    Label1 = new QLabel(kVersionText, inner);
    QFont big = Label1->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setGeometry(52, 8, 170, 26);
    Label3 = new QLabel(kBuildText, inner);
    Label3->setAlignment(Qt::AlignRight);
    Label3->setGeometry(120, 36, 100, 16);
    Label2 = new QLabel(kDescriptionText, inner);
    Label2->setGeometry(10, 58, 212, 16);
    Label4 = new QLabel("Copyright (C) the RV-Vesk authors.", inner);
    Label4->setGeometry(10, 84, 212, 16);
    Label5 = new QLabel("Free to use, copy and change.", inner);
    Label5->setGeometry(10, 102, 212, 16);

    Button1 = new QPushButton("OK", this);
    Button1->setGeometry(87, 148, 75, 26);
    // As the default button, OK is pressed by Enter.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm9::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TForm9::FormShow() {
    // Centring runs on every show, so the dialog follows the main window's current place.
    CenterOnForm(*this, &form_);
}

void TForm9::Button1Click() {
    // accept() hides the dialog and ends its modal run with the Accepted result.
    accept();
}
