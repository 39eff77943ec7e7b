// The main window's side of transmitting: the PTT and TUNE buttons, the CW key, the looks the
// sequences show and the controls they switch.
#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QToolButton>

#include "mainwindow/main_window.h"
#include "platform/app/application.h"
#include "radio/radio_commands.h"

namespace {

// The faces of the PTT button's glyph: a lamp bar with a word, on black.
constexpr int kPttGlyphWidth = 30;
constexpr int kPttGlyphHeight = 11;
struct TPttFace {
    TColor Lamp;
    const char* Word;
};
constexpr std::array<TPttFace, 3> kPttFaces = {{
    {RgbColor(96, 0, 0), "RX"},    // receiving
    {RgbColor(255, 0, 0), "TX"},   // transmitting
    {RgbColor(255, 200, 0), ".."}, // switching
}};

// The key pictures: a lever over a contact, 23 x 14 on black.
constexpr int kKeyPictureWidth = 23;
constexpr int kKeyPictureHeight = 14;
struct TKeyFace {
    TColor Lever;
    int LeverTop; // row of the lever
};
constexpr std::array<TKeyFace, 3> kKeyFaces = {{
    {RgbColor(96, 96, 96), 4},    // idle
    {RgbColor(255, 255, 255), 4}, // key up
    {RgbColor(255, 0, 0), 8},     // key down
}};

QPixmap PttFace(const TPttFace& face) {
    QPixmap p(kPttGlyphWidth, kPttGlyphHeight);
    p.fill(Qt::black);
    QPainter g(&p);
    g.fillRect(1, 2, 6, kPttGlyphHeight - 4, ToQColor(face.Lamp));
    QFont f = g.font();
    f.setPixelSize(kPttGlyphHeight - 1);
    g.setFont(f);
    g.setPen(ToQColor(face.Lamp));
    g.drawText(QRect(9, 0, kPttGlyphWidth - 9, kPttGlyphHeight), Qt::AlignCenter, face.Word);
    return p;
}

Bitmap24 KeyFace(const TKeyFace& face) {
    Bitmap24 b(kKeyPictureWidth, kKeyPictureHeight);
    b.FillRect(2, 11, 21, 13, RgbColor(128, 128, 128));                   // base
    b.FillRect(15, 9, 18, 11, RgbColor(200, 160, 0));                     // contact
    b.FillRect(3, face.LeverTop, 20, face.LeverTop + 2, face.Lever);      // lever
    b.FillRect(17, face.LeverTop - 2, 21, face.LeverTop + 2, face.Lever); // knob
    return b;
}

// The caption colour of an enabled control only: a disabled one keeps the style's disabled
// colour, so a PTT disabled during a recording or playback looks disabled.
void SetFontColour(QWidget* w, TColor c) {
    QPalette pal = w->palette();
    const QPalette plain = QApplication::palette(w);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::ButtonText, ToQColor(c));
        pal.setColor(group, QPalette::WindowText, ToQColor(c));
    }
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText})
        pal.setColor(QPalette::Disabled, role, plain.color(QPalette::Disabled, role));
    w->setPalette(pal);
}

} // namespace

void TForm1::InitTransmit() {
    for (std::size_t i = 0; i < kPttFaces.size(); ++i)
        ImageList3[i] = PttFace(kPttFaces[i]);
    for (std::size_t i = 0; i < kKeyFaces.size(); ++i)
        ImageList2[i] = KeyFace(kKeyFaces[i]);

    // The buttons never take the keyboard focus: a Space typed for the frequency entry must
    // never key the radio.
    SpeedButton1->setText("PTT");
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton1->setIconSize(QSize(kPttGlyphWidth, kPttGlyphHeight));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton2->setText("TUNE");
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    SetPttFont(kPttReceiving.FontColour, kPttReceiving.FontSize);
    SetPttGlyph(kPttReceiving.Glyph);
    SetKeyImage(kKeyIdleImage);
    SetKeyPanelFont(kKeyPanelReleased);
}

// A port that goes while the radio transmits ends the transmit audio. Looked at only outside
// every wait, so nothing switches devices under a sequence or a dialog's OK.
void TForm1::WatchLinkWhileTransmitting() {
    if (!Transmitting || Transmit.Running() || NestedWaits > 0)
        return;
    TNestedWait wait(*this);
    if (!ComOpen)
        Transmit.CheckLinkWhileTransmitting();
    // A transmit output whose writes fail (a pulled USB sound card, a full disk under a file
    // device) puts the radio back on receive.
    Transmit.CheckOutputWhileTransmitting();
}

void TForm1::SpeedButton1Click() {
    // A close requested during the sequence is carried out once it has ended.
    TNestedWait wait(*this);
    Transmit.TogglePtt();
}

void TForm1::SpeedButton2Click() {
    TNestedWait wait(*this);
    Transmit.StartTuneClick();
    // A mode chosen while the run was ending reaches the radio now.
    if (!Transmitting && !Transmit.Tuning() && RadioMode != Mode) {
        RadioMode = Mode;
        SendMode(*this, Link);
    }
}

void TForm1::Image6MouseDown() {
    Transmit.Image6MouseDown();
}

void TForm1::Image6MouseUp() {
    Transmit.Image6MouseUp();
}

void TForm1::Panel3MouseDown() {
    Transmit.Panel3MouseDown();
}

void TForm1::Panel3MouseUp() {
    Transmit.Panel3MouseUp();
}

void TForm1::SetPttGlyph(int image) {
    if (image < 0 || image >= static_cast<int>(ImageList3.size()))
        return;
    PttGlyph = image;
    SpeedButton1->setIcon(QIcon(ImageList3[static_cast<std::size_t>(image)]));
}

void TForm1::SetPttFont(TColor colour, int size) {
    PttFontColour = colour;
    PttFontSize = size;
    QFont f = SpeedButton1->font();
    f.setPointSize(size);
    SpeedButton1->setFont(f);
    SetFontColour(SpeedButton1, colour);
}

void TForm1::SetKeyImage(int image) {
    if (image < 0 || image >= static_cast<int>(ImageList2.size()))
        return;
    KeyImage = image;
    Image6->Assign(ImageList2[static_cast<std::size_t>(image)]);
}

void TForm1::SetKeyPanelFont(TColor colour) {
    KeyPanelFontColour = colour;
    SetFontColour(Panel3, colour);
}

void TForm1::SetControlEnabled(TSequenceControl control, bool enabled) {
    SequenceControlEnabled[static_cast<std::size_t>(control)] = enabled;
    QWidget* w = nullptr;
    switch (control) {
    case TSequenceControl::Ptt:
        w = SpeedButton1;
        break;
    case TSequenceControl::Tune:
        w = SpeedButton2;
        break;
    case TSequenceControl::Recentre:
        w = SpeedButton3;
        break;
    case TSequenceControl::SpeakerReset:
        w = SpeedButton5;
        break;
    case TSequenceControl::CwKey:
        w = Panel3;
        break;
    case TSequenceControl::RawRecord:
    case TSequenceControl::RawPlay:
        ShowRecorderButtons(); // they read SequenceControlEnabled with the files open
        break;
    }
    if (w != nullptr)
        w->setEnabled(enabled);
}

void TForm1::ShowError(const std::string& text) {
    TNestedWait wait(*this);
    Notify->Error(text);
}
