// The main window's option controls: the menu bar and the settings bar with their handlers, the
// marks of every option group, the mode change, re-centring and the speaker flush.
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/noise_reduction.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tool_button_faces.h"
#include "radio/radio_commands.h"

namespace {

// Menu indices of the top items.
constexpr int kSettingsMenu = 0;
constexpr int kModeMenu = 1;
constexpr int kIfBwMenu = 2;
constexpr int kAfFilMenu = 3;
constexpr int kAgcMenu = 4;
constexpr int kTxPwrMenu = 5;
constexpr int kRfGainMenu = 6;
constexpr int kStepMenu = 7;
constexpr int kDspMenu = 8;

// The fourth IF item and its captions: the sideband modes use a 10 kHz filter for it.
constexpr int kIfBwWideItem = 3;
constexpr const char* kIfBwWideCaption = "12kHz";
constexpr const char* kIfBwWideSidebandCaption = "10kHz";

// First buttons and image bases of the groups in the settings bar.
constexpr int kModeButton = 0, kModeBase = 0;
constexpr int kIfBwButton = 6, kIfBwBase = 10, kIfBwSidebandBase = 20;
constexpr int kAfFilButton = 12, kAfFilBase = 24;
constexpr int kAgcButton = 16, kAgcBase = 30;
constexpr int kNrButton = 20, kNrBase = 36;
constexpr int kAnButton = 21, kAnBase = 38;
constexpr int k3dButton = 22, k3dBase = 40;
constexpr int kRfGainButton = 24, kRfGainBase = 42;
constexpr int kTxPwrButton = 29, kTxPwrBase = 50;
constexpr int kStepButton = 33, kStepBase = 56;
constexpr int kRawRecButton = 43, kRawRecBase = 74;
constexpr int kRawPlayButton = 44, kRawPlayBase = 76;
constexpr int kWavRecButton = 46, kWavRecBase = 78;

// The RF gain buttons stand +10, 0, -10, -20 dB; the codes are 0 0dB, 1 -10dB, 2 -20dB,
// 3 +10dB. The button (from kRfGainButton) of each code:
constexpr std::array<int, kRfGainCount> kRfGainButtonOfCode = {1, 2, 3, 0};

constexpr int kRecentreIq = -12000; // Hz: the signal 12 kHz below the I/Q centre

using TClick = void (*)(TForm1&);

// One item of a menu: its component name, caption, whether the marks check it, and its click.
struct TMenuItemRow {
    const char* Name;
    const char* Caption;
    bool Marked;
    TClick Click;
};

struct TMenuRow {
    const char* Name;
    const char* Caption;
    std::vector<TMenuItemRow> Items;
};

// The menu bar, top items in index order, sub-items in position order.
const std::vector<TMenuRow>& MenuTable() {
    static const std::vector<TMenuRow> table = {
        {"Settings1",
         "Settings",
         {{"Device1", "Device", false, [](TForm1& f) { f.ShowDialogClick(TDialogKind::Device); }},
          {"Gain1", "Gain", false, [](TForm1& f) { f.ShowDialogClick(TDialogKind::Gain); }},
          {"Display1", "Display", false,
           [](TForm1& f) { f.ShowDialogClick(TDialogKind::Display); }},
          {"Misc1", "Misc", false, [](TForm1& f) { f.ShowDialogClick(TDialogKind::Misc); }}}},
        {"Mode1",
         "Mode",
         {{"AM1", "AM", true, [](TForm1& f) { f.ModeClick(MODE_AM); }},
          {"FM1", "FM", true, [](TForm1& f) { f.ModeClick(MODE_FM); }},
          {"CW1", "CW", true, [](TForm1& f) { f.ModeClick(MODE_CW); }},
          {"LSB1", "LSB", true, [](TForm1& f) { f.ModeClick(MODE_LSB); }},
          {"USB1", "USB", true, [](TForm1& f) { f.ModeClick(MODE_USB); }}}},
        {"IFBW1",
         "IF BW",
         {{"N05kHz1", "0.5kHz", true, [](TForm1& f) { f.IfBwClick(0); }},
          {"N27kHz1", "2.7kHz", true, [](TForm1& f) { f.IfBwClick(1); }},
          {"N60kHz1", "6.0kHz", true, [](TForm1& f) { f.IfBwClick(2); }},
          {"N120kHz1", kIfBwWideCaption, true, [](TForm1& f) { f.IfBwClick(3); }},
          {"User1", "User", true, [](TForm1& f) { f.IfBwClick(4); }}}},
        {"AFLPF1",
         "AF FIL",
         {{"N3kHz1", "3kHz", true, [](TForm1& f) { f.AfFilClick(0); }},
          {"N6kHz1", "6kHz", true, [](TForm1& f) { f.AfFilClick(1); }},
          {"User2", "User", true, [](TForm1& f) { f.AfFilClick(2); }}}},
        {"AGC1",
         "AGC",
         {{"Fast1", "Fast", true, [](TForm1& f) { f.AgcClick(0); }},
          {"Middle1", "Middle", true, [](TForm1& f) { f.AgcClick(1); }},
          {"Slow1", "Slow", true, [](TForm1& f) { f.AgcClick(2); }}}},
        {"XPWR1",
         "TX PWR",
         {{"High1", "High", true, [](TForm1& f) { f.TxPwrClick(0); }},
          {"Low1", "Low", true, [](TForm1& f) { f.TxPwrClick(1); }},
          {"SLow2", "S-Low", true, [](TForm1& f) { f.TxPwrClick(2); }}}},
        {"RFGain1",
         "RF Gain",
         {{"N0dB1", "0dB", true, [](TForm1& f) { f.RfGainClick(0); }},
          {"N10dB1", "-10dB", true, [](TForm1& f) { f.RfGainClick(1); }},
          {"N20dB1", "-20dB", true, [](TForm1& f) { f.RfGainClick(2); }},
          {"N10dB2", "+10dB", true, [](TForm1& f) { f.RfGainClick(3); }}}},
        {"Step1",
         "Step",
         {{"N1Hz1", "1Hz", true, [](TForm1& f) { f.StepClick(0); }},
          {"N10Hz1", "10Hz", true, [](TForm1& f) { f.StepClick(1); }},
          {"N100Hz1", "100Hz", true, [](TForm1& f) { f.StepClick(2); }},
          {"N500Hz1", "500Hz", true, [](TForm1& f) { f.StepClick(3); }},
          {"N1kHz1", "1kHz", true, [](TForm1& f) { f.StepClick(4); }},
          {"N5kHz1", "5kHz", true, [](TForm1& f) { f.StepClick(5); }},
          {"N9kHz1", "9kHz", true, [](TForm1& f) { f.StepClick(6); }},
          {"N10kHz1", "10kHz", true, [](TForm1& f) { f.StepClick(7); }},
          {"N20kHz1", "20kHz", true, [](TForm1& f) { f.StepClick(8); }}}},
        {"DSP1",
         "DSP",
         {{"NR1", "NR", true, [](TForm1& f) { f.NR1Click(); }},
          {"AN1", "AN", true, [](TForm1& f) { f.AN1Click(); }},
          {"N3D1", "3D", true, [](TForm1& f) { f.N3D1Click(); }}}},
        {"Help1",
         "Help",
         {{"Version1", "Version", false,
           [](TForm1& f) { f.ShowDialogClick(TDialogKind::Version); }}}},
    };
    return table;
}

// One entry of the settings bar: the menu item its click performs (Menu kSeparator: a
// separator; kRecorder: a recorder button of its own).
constexpr int kSeparator = -1;
constexpr int kRecorder = -2;
struct TToolEntryRow {
    int Menu;
    int Item;
};
constexpr std::array<TToolEntryRow, kToolBarEntries> kToolEntries = {{
    {kModeMenu, 0},   {kModeMenu, 1},   {kModeMenu, 2},   {kModeMenu, 3},  {kModeMenu, 4},
    {kSeparator, 0},  {kIfBwMenu, 0},   {kIfBwMenu, 1},   {kIfBwMenu, 2},  {kIfBwMenu, 3},
    {kIfBwMenu, 4},   {kSeparator, 0},  {kAfFilMenu, 0},  {kAfFilMenu, 1}, {kAfFilMenu, 2},
    {kSeparator, 0},  {kAgcMenu, 0},    {kAgcMenu, 1},    {kAgcMenu, 2},   {kSeparator, 0},
    {kDspMenu, 0},    {kDspMenu, 1},    {kDspMenu, 2},    {kSeparator, 0}, {kRfGainMenu, 3},
    {kRfGainMenu, 0}, {kRfGainMenu, 1}, {kRfGainMenu, 2}, {kSeparator, 0}, {kTxPwrMenu, 0},
    {kTxPwrMenu, 1},  {kTxPwrMenu, 2},  {kSeparator, 0},  {kStepMenu, 0},  {kStepMenu, 1},
    {kStepMenu, 2},   {kStepMenu, 3},   {kStepMenu, 4},   {kStepMenu, 5},  {kStepMenu, 6},
    {kStepMenu, 7},   {kStepMenu, 8},   {kSeparator, 0},  {kRecorder, 0},  {kRecorder, 0},
    {kSeparator, 0},  {kRecorder, 0},   {kSeparator, 0},
}};

// The component number of an entry: ToolButton1 .. ToolButton43, then ToolButton47 ..
// ToolButton51 (44 to 46 are separators of the operate bar).
int ToolButtonNumber(int index) {
    constexpr int kLastBeforeGap = 42;
    constexpr int kGap = 3;
    return index <= kLastBeforeGap ? index + 1 : index + 1 + kGap;
}

constexpr int kToolButtonSize = 32;    // pixels
constexpr int kToolSeparatorWidth = 6; // pixels

bool InRange(int value, int count) {
    return value >= 0 && value < count;
}

} // namespace

void TForm1::BuildMainMenu1() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    bar->setNativeMenuBar(false);
    for (const TMenuRow& row : MenuTable()) {
        QMenu* menu = bar->addMenu(row.Caption);
        menu->setObjectName(row.Name);
        menu->menuAction()->setObjectName(row.Name);
        for (const TMenuItemRow& item : row.Items) {
            QAction* a = menu->addAction(item.Caption);
            a->setObjectName(item.Name);
            a->setCheckable(item.Marked);
            // A checkable action has toggled itself by now: that is undone, so only the marks
            // operations set marks.
            connect(a, &QAction::triggered, this, [this, a, click = item.Click](bool checked) {
                if (a->isCheckable())
                    a->setChecked(!checked);
                click(*this);
            });
        }
    }
}

void TForm1::BuildToolBar1() {
    for (const QImage& face : DrawToolButtonFaces())
        ImageList1.push_back(QPixmap::fromImage(face));
    // Two rows, the second from kToolBarSecondRow on, packed to the left.
    auto* column = new QVBoxLayout(ToolBar1);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    QHBoxLayout* rows[2] = {new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* row : rows) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        column->addLayout(row);
    }
    for (int i = 0; i < kToolBarEntries; ++i) {
        const TToolEntryRow& e = kToolEntries[static_cast<std::size_t>(i)];
        const QString name = QString("ToolButton%1").arg(ToolButtonNumber(i));
        QWidget* w = nullptr;
        if (e.Menu == kSeparator) {
            auto* sep = new QFrame(ToolBar1);
            sep->setFrameStyle(QFrame::VLine | QFrame::Sunken);
            sep->setFixedSize(kToolSeparatorWidth, kToolButtonSize);
            w = sep;
        } else {
            auto* b = new QToolButton(ToolBar1);
            b->setFixedSize(kToolButtonSize, kToolButtonSize);
            b->setIconSize(QSize(kFaceSize, kFaceSize));
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QToolButton::clicked, this, [this, i] { ToolButtonClick(i); });
            w = b;
        }
        w->setObjectName(name);
        rows[i < kToolBarSecondRow ? 0 : 1]->addWidget(w);
        toolEntries_[static_cast<std::size_t>(i)] = w;
        toolImages_[static_cast<std::size_t>(i)] = -1;
    }
    for (QHBoxLayout* row : rows)
        row->addStretch();
    // The operate bar's re-centre and speaker-flush buttons.
    SpeedButton3->setText("Ctr");
    SpeedButton3->setToolTip("Re-centre");
    SpeedButton5->setText("Flush");
    SpeedButton5->setToolTip("Speaker flush");
    SpeedButton4->setText("Mem");
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    // The memory list.
    connect(SpeedButton4, &QToolButton::clicked, this, [this] {
        if (IDialogs* d = Dialogs())
            d->ShowMemoryList();
    });
}

QAction* TForm1::MenuItem(int menu, int item) const {
    const QList<QAction*> tops = menuBar()->actions();
    if (!InRange(menu, static_cast<int>(tops.size())) || tops[menu]->menu() == nullptr)
        return nullptr;
    const QList<QAction*> items = tops[menu]->menu()->actions();
    return InRange(item, static_cast<int>(items.size())) ? items[item] : nullptr;
}

QWidget* TForm1::ToolEntry(int index) const {
    return InRange(index, kToolBarEntries) ? toolEntries_[static_cast<std::size_t>(index)]
                                           : nullptr;
}

int TForm1::ToolImage(int index) const {
    return InRange(index, kToolBarEntries) ? toolImages_[static_cast<std::size_t>(index)] : -1;
}

void TForm1::SetToolImage(int index, int image) {
    auto* b = qobject_cast<QToolButton*>(ToolEntry(index));
    if (b == nullptr || !InRange(image, static_cast<int>(ImageList1.size())))
        return;
    toolImages_[static_cast<std::size_t>(index)] = image;
    b->setIcon(QIcon(ImageList1[static_cast<std::size_t>(image)]));
}

void TForm1::SetDialog(TDialogKind kind, IModalDialog* dialog, QObject* implementer) {
    const auto k = static_cast<std::size_t>(kind);
    dialogs_[k] = dialog;
    dialogOwners_[k] = implementer;
}

IModalDialog* TForm1::Dialog(TDialogKind kind) const {
    const auto k = static_cast<std::size_t>(kind);
    return dialogOwners_[k] ? dialogs_[k] : nullptr;
}

// ---- Marks ----

namespace {

// The first image of the colour set in use; a set outside 0..4 shows the first.
int ColourOffset(const MainWindowState& s) {
    return (InRange(s.ButtonColor, kButtonColorCount) ? s.ButtonColor : 0) * kFacesPerColour;
}

} // namespace

void TForm1::SetGroupMarks(int menu, int count, int value, int firstButton, int base) {
    const int o = ColourOffset(*this);
    for (int i = 0; i < count; ++i) {
        if (QAction* a = MenuItem(menu, i))
            a->setChecked(i == value);
        SetToolImage(firstButton + i, base + 2 * i + o);
    }
    // A value out of range (a damaged file) marks nothing.
    if (InRange(value, count))
        SetToolImage(firstButton + value, base + 2 * value + 1 + o);
}

void TForm1::UpdateModeControls() {
    SetGroupMarks(kModeMenu, kModeCount, Mode, kModeButton, kModeBase);
    const bool sideband = Mode == MODE_LSB || Mode == MODE_USB;
    if (QAction* a = MenuItem(kIfBwMenu, kIfBwWideItem))
        a->setText(sideband ? kIfBwWideSidebandCaption : kIfBwWideCaption);
}

void TForm1::UpdateIfBwControls() {
    SetGroupMarks(kIfBwMenu, kIfBwCount, IF_BW, kIfBwButton, kIfBwBase);
    if (Mode != MODE_LSB && Mode != MODE_USB)
        return;
    // The sideband modes: the fourth button shows its 10 kHz face.
    const int o = ColourOffset(*this);
    const int wide = kIfBwButton + kIfBwWideItem;
    SetToolImage(wide, kIfBwSidebandBase + (IF_BW == kIfBwWideItem ? 1 : 0) + o);
}

void TForm1::UpdateAfFilControls() {
    SetGroupMarks(kAfFilMenu, kAfFilCount, AF_FIL, kAfFilButton, kAfFilBase);
}

void TForm1::UpdateAgcControls() {
    SetGroupMarks(kAgcMenu, kAgcCount, AGC, kAgcButton, kAgcBase);
}

void TForm1::UpdateRfGainControls() {
    const int o = ColourOffset(*this);
    for (int code = 0; code < kRfGainCount; ++code)
        if (QAction* a = MenuItem(kRfGainMenu, code))
            a->setChecked(code == RF_GAIN);
    for (int i = 0; i < kRfGainCount; ++i)
        SetToolImage(kRfGainButton + i, kRfGainBase + 2 * i + o);
    if (InRange(RF_GAIN, kRfGainCount)) {
        const int button = kRfGainButtonOfCode[static_cast<std::size_t>(RF_GAIN)];
        SetToolImage(kRfGainButton + button, kRfGainBase + 2 * button + 1 + o);
    }
}

void TForm1::UpdateStepControls() {
    SetGroupMarks(kStepMenu, kStepCount, STEP, kStepButton, kStepBase);
}

void TForm1::UpdateNrControls() {
    if (QAction* a = MenuItem(kDspMenu, 0))
        a->setChecked(NR);
    SetToolImage(kNrButton, kNrBase + (NR ? 1 : 0) + ColourOffset(*this));
}

void TForm1::UpdateAnControls() {
    if (QAction* a = MenuItem(kDspMenu, 1))
        a->setChecked(AN);
    SetToolImage(kAnButton, kAnBase + (AN ? 1 : 0) + ColourOffset(*this));
}

void TForm1::Update3dControls() {
    if (QAction* a = MenuItem(kDspMenu, 2))
        a->setChecked(N3D);
    SetToolImage(k3dButton, k3dBase + (N3D ? 1 : 0) + ColourOffset(*this));
}

void TForm1::ApplyTxPower() {
    // The radio takes the power while it transmits; TxOn sends it at every keying.
    if (Transmitting) {
        WaitComIdle(*this, Link);
        SendTxPower(*this, Link, Shared.TX_PWR);
    }
    SetGroupMarks(kTxPwrMenu, kTxPwrCount, Shared.TX_PWR, kTxPwrButton, kTxPwrBase);
}

void TForm1::RefreshToolButtons() {
    // Every option group.
    UpdateIfBwControls();
    UpdateAfFilControls();
    ApplyAgc(Dsp);
    ApplyTxPower();
    UpdateModeControls();
    ApplyStep();
    UpdateRfGainControls();
    UpdateNrControls();
    UpdateAnControls();
    Update3dControls();
    ShowRecorderButtons();
}

void TForm1::ShowRecorderButtons() {
    // Faces: idle, or active while their file is open.
    const int o = ColourOffset(*this);
    const bool recording = RawRecFile != nullptr;
    const bool playing = RawPlayFile != nullptr;
    SetToolImage(kRawRecButton, kRawRecBase + (recording ? 1 : 0) + o);
    SetToolImage(kRawPlayButton, kRawPlayBase + (playing ? 1 : 0) + o);
    SetToolImage(kWavRecButton, kWavRecBase + (Shared.WavRecFile != nullptr ? 1 : 0) + o);
    // Locks: a raw file keeps the radio where it is; a transmit sequence locks both buttons.
    const auto enabled = [this](TSequenceControl c) {
        return SequenceControlEnabled[static_cast<std::size_t>(c)];
    };
    ToolEntry(kRawRecButton)->setEnabled(!playing && enabled(TSequenceControl::RawRecord));
    ToolEntry(kRawPlayButton)->setEnabled(!recording && enabled(TSequenceControl::RawPlay));
    const bool rawBusy = recording || playing;
    SpeedButton1->setEnabled(!rawBusy && enabled(TSequenceControl::Ptt));
    SpeedButton2->setEnabled(!rawBusy && enabled(TSequenceControl::Tune));
    SpeedButton3->setEnabled(!rawBusy && enabled(TSequenceControl::Recentre));
}

// ---- Handlers ----

void TForm1::ToolButtonClick(int index) {
    if (!InRange(index, kToolBarEntries))
        return;
    const TToolEntryRow& e = kToolEntries[static_cast<std::size_t>(index)];
    if (e.Menu == kRecorder) {
        if (index == kRawRecButton)
            ToolButton47Click();
        else if (index == kRawPlayButton)
            ToolButton48Click();
        else if (index == kWavRecButton)
            ToolButton50Click();
        return;
    }
    if (QAction* a = MenuItem(e.Menu, e.Item))
        a->trigger();
}

void TForm1::ShowDialogClick(TDialogKind kind) {
    if (IModalDialog* d = Dialog(kind)) {
        d->ShowModal();
        return;
    }
    // The settings dialogs of the dialog set.
    IDialogs* d = Dialogs();
    if (d == nullptr)
        return;
    switch (kind) {
    case TDialogKind::Gain:
        d->ShowGainDialog();
        break;
    case TDialogKind::Display:
        d->ShowDisplayDialog();
        break;
    case TDialogKind::Misc:
        d->ShowMiscDialog();
        break;
    case TDialogKind::Version:
        d->ShowVersionDialog();
        break;
    case TDialogKind::Device:
        break;
    }
}

void TForm1::SetMode(int mode, int ifBw) {
    // During a tuner run the radio stays in CW: only the receiver's mode changes, and the run's
    // end sends the mode shown.
    const bool tuning = Transmit.Tuning();
    Mode = mode;
    IF_BW = ifBw;
    AF_FIL = 0;
    // The receiver's filters, AGC, AF gain and fixed designs for the mode.
    ApplyIfBandwidth(Dsp);
    ApplyAfFilter(Dsp);
    ApplyAgc(Dsp);
    ApplyAfGain(Dsp);
    InitDspFilters(Dsp);
    RedrawPassbands();
    if (!tuning)
        RadioMode = Mode;
    // The transmitter's carrier and gains from their start values.
    Shared.TxCarrierOffset = kTxCarrierHz;
    Shared.MicGain = 1.0;
    Shared.TxOutGain = 1.0;
    ApplyModGain(Dsp);
    ApplyOutGain(Dsp);
    UpdateModeControls();
    if (!tuning)
        SendMode(*this, Link);
}

void TForm1::ModeClick(int mode) {
    // The IF filter each mode starts with: AM 6.0k, FM 12k, CW 0.5k, LSB and USB 2.7k.
    constexpr std::array<int, kModeCount> kModeIfBw = {2, 3, 0, 1, 1};
    if (InRange(mode, kModeCount))
        SetMode(mode, kModeIfBw[static_cast<std::size_t>(mode)]);
}

void TForm1::IfBwClick(int ifBw) {
    IF_BW = ifBw;
    ApplyIfBandwidth(Dsp);
    RedrawPassbands();
}

void TForm1::AfFilClick(int afFil) {
    AF_FIL = afFil;
    ApplyAfFilter(Dsp);
    RedrawPassbands();
}

void TForm1::AgcClick(int agc) {
    AGC = agc;
    ApplyAgc(Dsp);
}

void TForm1::TxPwrClick(int power) {
    Shared.TX_PWR = power;
    ApplyTxPower();
}

void TForm1::RfGainClick(int gain) {
    RF_GAIN = gain;
    UpdateRfGainControls();
    // Not lost to a busy link; refused while transmitting (the receive sequence sends it).
    WaitComIdle(*this, Link);
    SendRfGain(*this, Link, RF_GAIN);
}

void TForm1::StepClick(int step) {
    STEP = step;
    ApplyStep();
}

void TForm1::NR1Click() {
    NR = !NR;
    UpdateNrControls();
    if (NR)
        ResetLmsFilter(Rx->Nr);
}

void TForm1::AN1Click() {
    AN = !AN;
    UpdateAnControls();
    if (AN)
        ResetLmsFilter(Rx->An);
}

void TForm1::N3D1Click() {
    N3D = !N3D;
    Update3dControls();
}

void TForm1::SpeedButton3Click() {
    // The operating frequency stays; the dial moves so that it lies 12 kHz below the I/Q
    // centre. A dial beyond the radio's range changes nothing.
    const int operating = OperatingFreq();
    const long long dial = static_cast<long long>(operating) - kRecentreIq;
    if (dial < kFreqVeskMin || dial > kFreqVeskMax)
        return;
    FreqIQ = kRecentreIq;
    FreqVesk = static_cast<int>(dial);
    WaitComIdle(*this, Link);
    SendDialFreq(*this, Shared, Link, FreqVesk);
}

void TForm1::SpeedButton5Click() {
    // Every queued speaker block is dropped and comes back as played.
    if (PlaybackDeviceOpen() && !Transmitting)
        ResetWaveOut();
}

void TForm1::Panel9Enter() {
    QWidget* focus = focusWidget();
    if (focus != nullptr && focus != Panel2 && Panel9->isAncestorOf(focus))
        Panel2->setFocus(Qt::OtherFocusReason);
}
