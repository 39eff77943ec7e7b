#include "analyser/ui/analyser_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analyser/core/analyser_ini.h"
#include "analyser/core/ctcss_analyser.h"
#include "analyser/core/dcs_code.h"
#include "analyser/ui/settings_dialog.h"
#include "common/center_on_form.h"
#include "platform/app/data_folder.h"
#include "platform/app/ini_file.h"
#include "platform/app/quit_signals.h"

namespace lumet {

namespace {

// Track bars: ranges of the volume, squelch and inversion bars.
constexpr int kVolumeMin = -40, kVolumeMax = 40;
constexpr int kSquelchMin = 0, kSquelchMax = 40;
constexpr int kInversionMin = 0, kInversionMax = 30;
constexpr int kSquelchStart = 20, kInversionStart = 15;
// UpDown1: the TRAIN squelch tone in 10 Hz steps.
constexpr int kTrainPosMin = 30, kTrainPosMax = 280, kTrainPosStart = 228;

// Where each control lies, pixels of its parent.
struct TPlace {
    int Left, Top, Width, Height;
};
constexpr TPlace kPanel2{4, 4, 188, 64};
constexpr TPlace kTabBar{4, 70, 188, 22};
constexpr TPlace kTabPage{4, 91, 188, 66};
constexpr int kTabPanelDX = 5, kTabPanelDY = 23; // a tab's panel from the tab control
constexpr TPlace kTabPanelSize{0, 0, 178, 60};
constexpr TPlace kPanel1{6, 162, 263, 145};
constexpr int kImageInset = 2;

// The speed buttons: where each lies, its caption, and whether it stays down when clicked.
enum TButtonParent { kOnForm, kOnPanel3, kOnPanel4, kOnPanel6 };
struct TSpeedButtonPlace {
    QToolButton* TForm1::*Member;
    const char* Name;
    const char* Caption;
    TButtonParent Parent;
    TPlace Place;
    bool Toggle;
};
const TSpeedButtonPlace kSpeedButtons[] = {
    {&TForm1::SpeedButton5, "SpeedButton5", "CTCSS", kOnPanel3, {0, 2, 48, 24}, true},
    {&TForm1::SpeedButton8, "SpeedButton8", "Rev", kOnPanel3, {140, 2, 38, 24}, true},
    {&TForm1::SpeedButton6, "SpeedButton6", "DCS", kOnPanel3, {0, 31, 48, 24}, true},
    {&TForm1::SpeedButton9, "SpeedButton9", "Neg", kOnPanel3, {140, 31, 38, 24}, true},
    {&TForm1::SpeedButton10, "SpeedButton10", "TRAIN", kOnPanel4, {0, 2, 48, 24}, true},
    {&TForm1::SpeedButton11, "SpeedButton11", "MSK", kOnPanel4, {0, 31, 48, 24}, true},
    {&TForm1::SpeedButton12, "SpeedButton12", "Reset", kOnPanel6, {0, 31, 48, 24}, false},
    {&TForm1::SpeedButton7, "SpeedButton7", "", kOnForm, {248, 78, 24, 18}, true},
    {&TForm1::SpeedButton4, "SpeedButton4", "Monitor", kOnForm, {196, 114, 76, 20}, true},
    {&TForm1::SpeedButton13, "SpeedButton13", "Settings", kOnForm, {196, 137, 76, 20}, false},
};
constexpr TPlace kComboBox1{52, 2, 84, 24};
constexpr TPlace kComboBox2{52, 31, 84, 24};
constexpr TPlace kLabel3{56, 4, 58, 20};
constexpr TPlace kUpDown1{118, 2, 18, 26};
constexpr TPlace kPanel5{56, 33, 80, 20};
constexpr TPlace kEdit1{0, 2, 178, 24};
constexpr TPlace kLabel4{56, 30, 122, 14};
constexpr TPlace kLabel5{56, 44, 122, 14};
constexpr TPlace kLabel1{196, 2, 24, 14};
constexpr TPlace kTrackBar1{196, 16, 24, 80};
constexpr TPlace kLabel2{222, 2, 24, 14};
constexpr TPlace kTrackBar2{222, 16, 24, 80};
constexpr TPlace kTrackBar3{248, 2, 24, 74};
constexpr TPlace kCheckBox1{196, 97, 40, 16};
constexpr int kComboRows = 20; // items a combo box's list shows at once

void Place(QWidget* w, TPlace p) {
    w->setGeometry(p.Left, p.Top, p.Width, p.Height);
}

QFrame* MakeFrame(QWidget* parent, const char* name, TPlace p, bool sunken) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    Place(f, p);
    if (sunken)
        f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return f;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const char* text, TPlace p,
                             bool toggle) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    Place(b, p);
    b->setCheckable(toggle);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, TPlace p,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    Place(l, p);
    l->setAlignment(align);
    return l;
}

QSlider* MakeTrackBar(QWidget* parent, const char* name, int min, int max, TPlace p) {
    auto* s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    // The lowest position at the top.
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    Place(s, p);
    s->setFocusPolicy(Qt::NoFocus);
    return s;
}

void SetBackground(QWidget* w, TColor c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(c));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The voice-inversion picture: two triangles pointing away from a mirror line.
QIcon InversionPicture() {
    QPixmap pm(16, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPoint left[] = {{1, 6}, {6, 1}, {6, 11}};
    const QPoint right[] = {{14, 6}, {9, 1}, {9, 11}};
    p.drawPolygon(left, 3);
    p.drawPolygon(right, 3);
    p.setPen(Qt::black);
    p.drawLine(7, 0, 7, 11);
    p.end();
    return QIcon(pm);
}

// The monotonic clock, ms.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string ToneItemText(double hz) {
    char text[16];
    const int length = FormatCtcssTone(hz, text, sizeof text);
    return std::string(text, static_cast<std::size_t>(length)) + "Hz";
}

} // namespace

std::string LumetSettingsPath() {
    return (ProgramFolders(kLumetProgram).Config / kLumetIniName).string();
}

TForm1::TForm1(QWidget* parent, IWaveService& service, INotifier& notifier)
    : QWidget(parent), TDeferredClose(static_cast<QWidget&>(*this)),
      TWaveWindow(service, kLumetRings), Core(std::make_unique<TAnalyserCore>()), Notify(&notifier),
      wave_(service) {
    // The form and its components; the tone and code lists with "Combo" last, each on its
    // first item.
    BuildComponents();
    // The persisted members; the track bars take their positions from them. A file that is
    // there but cannot be read, or a settings folder that cannot be used, is said once and
    // never written over: this run goes on the start values.
    const TDataFolders& folders = ProgramFolders(kLumetProgram);
    if (!folders.Problem.empty()) {
        SettingsUnreadable = true;
        std::fprintf(stderr, "rvlumet: cannot use the settings folder (%s)\n",
                     folders.Problem.c_str());
        TNestedWait wait(*this);
        Notify->Error(AnalyzerFolderUnusableText(folders.Problem));
    } else if (!LoadAnalyzerIni(Settings(), LumetSettingsPath())) {
        SettingsUnreadable = true;
        std::fprintf(stderr, "rvlumet: cannot read the settings file %s\n",
                     LumetSettingsPath().c_str());
        TNestedWait wait(*this);
        Notify->Error(kAnalyzerIniUnreadableText);
    }
    Core->Shared.AttachSink(this);
    {
        const QSignalBlocker b1(TrackBar1), b2(TrackBar2), b3(TrackBar3);
        TrackBar1->setValue(Settings().OutLevPos);
        TrackBar2->setValue(Settings().SqlLevPos);
        TrackBar3->setValue(Settings().InvFreqPos);
    }
    // Volume, squelch, inversion and input gain; the resonators and every fixed filter; the
    // key string emptied; tab 0 with its decimation, post-filter and FFT.
    Core->Start();
    SetTrainFreq();
    // The scan list hidden; "A" offered only when the settings file asks for it.
    SetClientHeight(kClientHeightShort);
    CheckBox1->setVisible(Settings().AnaMode);
    SelectTab();
    ShowResultBitmap();
    // The scan list shows the tones, no cell framed.
    Controls().ScanListKind = false;
    DrawScanList(-1, false);
    // The monitor output on the default playback device; a failure has shown its box. Nothing
    // runs on a monitor buffer the device has played, so the played buffers are not posted.
    // Not once the program has been asked to end (a signal while a start box showed).
    WaveOut.PostReturns(false);
    if (!QuitRequested())
        OpenMonitorDevice();
    // The watch over devices that stop working (a sound server that stopped).
    DeviceTimer = new QTimer(this);
    DeviceTimer->setSingleShot(true);
    connect(DeviceTimer, &QTimer::timeout, this, [this] { WatchSoundDevices(); });
    DeviceTimer->start(kDeviceWatchMs);
    FormCreate();
}

TForm1::~TForm1() {
    Image2->removeEventFilter(this);
    FormDestroy();
    Core->Shared.AttachSink(nullptr);
}

void TForm1::BuildComponents() {
    setWindowTitle("RV-Lumet");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);

    // The result display.
    Panel2 = MakeFrame(this, "Panel2", kPanel2, true);
    Image1 = new TImage(Panel2, kResultWidth, kResultHeight);
    Image1->move(kImageInset, kImageInset);

    // The tab control, its page and the three panels on it.
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName("TabControl1");
    TabControl1->addTab("CTCSS/DCS");
    TabControl1->addTab("TRAIN");
    TabControl1->addTab("DTMF");
    TabControl1->setExpanding(false);
    TabControl1->setDrawBase(false);
    TabControl1->setUsesScrollButtons(false);
    // Narrow tabs, so that all three fit the width of the result display.
    TabControl1->setStyleSheet(
        "QTabBar::tab { padding: 2px 7px; border: 1px solid #808080; border-bottom: none;"
        " border-top-left-radius: 3px; border-top-right-radius: 3px; margin-right: 1px;"
        " background: #dcdcdc; }"
        "QTabBar::tab:selected { background: palette(window); }"
        "QTabBar::tab:!selected { margin-top: 2px; }");
    TabControl1->setFocusPolicy(Qt::NoFocus);
    Place(TabControl1, kTabBar);
    TabPage = MakeFrame(this, "TabPage", kTabPage, false);
    TabPage->setStyleSheet("QFrame#TabPage { border: 1px solid #808080; }");
    TabPage->lower();
    const TPlace panel{TabControl1->x() + kTabPanelDX, TabControl1->y() + kTabPanelDY,
                       kTabPanelSize.Width, kTabPanelSize.Height};
    Panel3 = MakeFrame(this, "Panel3", panel, false);
    Panel4 = MakeFrame(this, "Panel4", panel, false);
    Panel6 = MakeFrame(this, "Panel6", panel, false);
    for (const TSpeedButtonPlace& b : kSpeedButtons) {
        QWidget* parent = b.Parent == kOnPanel3   ? Panel3
                          : b.Parent == kOnPanel4 ? Panel4
                          : b.Parent == kOnPanel6 ? Panel6
                                                  : static_cast<QWidget*>(this);
        this->*b.Member = MakeSpeedButton(parent, b.Name, b.Caption, b.Place, b.Toggle);
    }
    SpeedButton8->setEnabled(false);

    // Tab 0: tone and code squelch with their choices.
    ComboBox1 = new QComboBox(Panel3);
    Place(ComboBox1, kComboBox1);
    ComboBox1->setMaxVisibleItems(kComboRows);
    for (double hz : CtcssTones)
        ComboBox1->addItem(QString::fromStdString(ToneItemText(hz)));
    ComboBox1->addItem("Combo");
    ComboBox1->setCurrentIndex(0);
    ComboBox2 = new QComboBox(Panel3);
    Place(ComboBox2, kComboBox2);
    ComboBox2->setMaxVisibleItems(kComboRows);
    for (std::string_view code : DcsCodes)
        ComboBox2->addItem(QString::fromLatin1(code.data(), static_cast<int>(code.size())));
    ComboBox2->addItem("Combo");
    ComboBox2->setCurrentIndex(0);

    // Tab 1: TRAIN tone and MSK.
    Label3 = MakeLabel(Panel4, "Label3", "", kLabel3, Qt::AlignRight | Qt::AlignVCenter);
    QFont underlined = Label3->font();
    underlined.setUnderline(true);
    underlined.setPixelSize(13);
    Label3->setFont(underlined);
    UpDown1 = new TUpDown(Panel4, kTrainPosMin, kTrainPosMax, kTrainPosStart);
    Place(UpDown1, kUpDown1);
    Panel5 = MakeLabel(Panel4, "Panel5", "MSK DET", kPanel5, Qt::AlignCenter);
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetBackground(Panel5, LampColor);

    // Tab 2: the DTMF key string.
    Edit1 = new QLineEdit(Panel6);
    Place(Edit1, kEdit1);
    Edit1->setReadOnly(true);
    Label4 = MakeLabel(Panel6, "Label4", "RV-Lumet ver.1.0.1", kLabel4);
    Label5 = MakeLabel(Panel6, "Label5", "build 000", kLabel5);

    // Volume, squelch and inversion, the monitor and settings buttons.
    Label1 = MakeLabel(this, "Label1", "VOL", kLabel1, Qt::AlignCenter);
    TrackBar1 = MakeTrackBar(this, "TrackBar1", kVolumeMin, kVolumeMax, kTrackBar1);
    Label2 = MakeLabel(this, "Label2", "SQL", kLabel2, Qt::AlignCenter);
    TrackBar2 = MakeTrackBar(this, "TrackBar2", kSquelchMin, kSquelchMax, kTrackBar2);
    TrackBar2->setValue(kSquelchStart);
    TrackBar3 = MakeTrackBar(this, "TrackBar3", kInversionMin, kInversionMax, kTrackBar3);
    TrackBar3->setValue(kInversionStart);
    SpeedButton7->setIcon(InversionPicture());
    SpeedButton7->setToolTip("Voice inversion");
    CheckBox1 = new QCheckBox("A", this);
    Place(CheckBox1, kCheckBox1);
    CheckBox1->setFocusPolicy(Qt::NoFocus);

    // The scan list, below the short window.
    Panel1 = MakeFrame(this, "Panel1", kPanel1, true);
    Image2 = new TImage(Panel1, kScanWidth, kScanHeight);
    Image2->move(kImageInset, kImageInset);
    Image2->installEventFilter(this);

    // Events to handlers.
    connect(TabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton10Click(); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton11Click(); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(SpeedButton13, &QToolButton::clicked, this, [this] { SpeedButton13Click(); });
    connect(UpDown1, &TUpDown::Clicked, this, [this] { UpDown1Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
    // The user's choice of the item already shown counts too: "Combo" chosen again after
    // "CLOSE" (or while the list shows the other kind) opens its list once more. A choice that
    // changed the item has run its handler already.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
        if (index == kToneCombo && (ClientHeight() != kClientHeightTall || Controls().ScanListKind))
            ComboBox1Change();
    });
    connect(ComboBox2, &QComboBox::activated, this, [this](int index) {
        if (index == kCodeCombo &&
            (ClientHeight() != kClientHeightTall || !Controls().ScanListKind))
            ComboBox2Change();
    });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
    connect(TrackBar3, &QSlider::valueChanged, this, [this] { TrackBar3Change(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
}

void TForm1::SetSettingsDialog(TForm8* dialog) {
    form8_ = dialog;
}

TForm8* TForm1::SettingsDialog() const {
    return form8_.data();
}

// Sound devices.

bool TForm1::OpenCaptureDevice() {
    const int index = Settings().WaveInIndex;
    const unsigned device = WaveDeviceNumber(CaptureDevices.OpenIndex(index));
    const TWaveOpenResult r = OpenIn(device, AnalyzerWaveFormat, TWaveStreamRole::AnalyserInput);
    if (r == TWaveOpenResult::Ok)
        return true;
    // Only the default device's failure is reported; a named device stays off silently, and
    // so does one that is lost (it is opened again with the others).
    if (index == 0 && !DevicesLost()) {
        Notify->Error(r == TWaveOpenResult::OpenFailed ? "Can not open the recoding device"
                                                       : "Can not get the buffer");
    }
    return false;
}

bool TForm1::OpenMonitorDevice() {
    const TWaveOpenResult r =
        OpenOut(WAVE_MAPPER, AnalyzerWaveFormat, TWaveStreamRole::AnalyserMonitor);
    if (r == TWaveOpenResult::Ok || DevicesLost())
        return r == TWaveOpenResult::Ok;
    Notify->Error(r == TWaveOpenResult::OpenFailed ? "Can not open the play device"
                                                   : "Can not get the buffer");
    return false;
}

void TForm1::CloseMonitorDevice() {
    WaveOut.Close();
}

void TForm1::WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples> samples) {
    if (!WaveOut.Write(samples.data()))
        ++skippedMonitor_;
}

void TForm1::WatchSoundDevices() {
    // Looked at again once no buffer has come for a while, and every period while devices are
    // lost; each buffer puts the look back.
    DeviceTimer->start(kDeviceWatchMs);
    if (watchingDevices_ || Closed || closing_ || QuitRequested() || NestedWaits > 0)
        return;
    std::string lost; // what to say in a box
    {
        watchingDevices_ = true;
        bool reopened = false;
        const bool wasLost = DevicesLost();
        const TDeviceDirections failed = CloseFailedDevices(&reopened);
        const std::int64_t now = SteadyMs();
        if (failed.Any()) {
            nextReopenMs_ = now + kReopenPeriodMs;
            // Said once: not again for a device that failed again after it came back.
            if (!wasLost && !reopened) {
                if (failed.In)
                    lost =
                        Settings().WaveInName.empty() ? kDefaultInputName : Settings().WaveInName;
                if (failed.Out)
                    lost += std::string(lost.empty() ? "" : ", ") + kMonitorDeviceName;
            }
        } else if (DevicesLost() && now >= nextReopenMs_) {
            nextReopenMs_ = now + kReopenPeriodMs;
            ReopenLostDevices(true);
        }
        watchingDevices_ = false;
    }
    // Shown from the event loop, not inside the buffer that found the loss: the buffers of the
    // devices opened again run while the box shows.
    if (!lost.empty())
        QTimer::singleShot(0, this, [this, text = kLumetDeviceLostText + lost] {
            if (!Closed && !closing_)
                Notify->Error(text);
        });
}

void TForm1::PostWaveMessage(unsigned msg, std::uint32_t generation) {
    PostMessage(this, msg, generation);
}

bool TForm1::event(QEvent* e) {
    if (e->type() == TMessageEvent::Type()) {
        Dispatch(static_cast<TMessageEvent*>(e)->Message);
        return true;
    }
    if (e->type() == QEvent::Show && place_ != nullptr)
        place_->KeepOnScreen();
    return QWidget::event(e);
}

void TForm1::Dispatch(TMessage& msg) {
    DispatchWave(msg);
}

void TForm1::AnalyzeBuffer() {
    // The returned buffer is copied aside and handed back to the driver at once; a notice of a
    // buffer not yet returned finds nothing.
    const char* data = WaveIn.TakeCurrent();
    if (data == nullptr)
        return;
    WatchSoundDevices(); // the monitor output may have failed; the look waits for the next one
    std::memcpy(block_.data(), data, sizeof block_);
    ++AnalysedBuffers;
    // Input path, analysers of the tab, holds, squelch and monitor, level.
    Core->AnalyzeBuffer(block_, *this);
    // Status strip and level bar, then the analysis view when asked for.
    DrawStatusStrip(Display.Bitmap, Core->Monitor.SquelchOpen, Core->Shared.ToneMatch,
                    Core->InputLevel);
    if (CheckBox1->isChecked())
        DrawAnalysisView(Display.Bitmap, *Core);
    ShowResultBitmap();
}

void TForm1::ShowResultBitmap() {
    Image1->Assign(Display.Bitmap);
}

// The core's results.

void TForm1::ShowResult(std::string_view text, int kind) {
    Display.ShowResult(text, kind);
}

void TForm1::ToneChoiceSet(int item) {
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setCurrentIndex(item);
}

void TForm1::CodeChoiceSet(int item) {
    const QSignalBlocker block(ComboBox2);
    ComboBox2->setCurrentIndex(item);
}

void TForm1::ScanListCellMarked(int index, bool codes) {
    DrawScanList(index, codes);
}

void TForm1::MskLampSet(bool lit) {
    const TColor c = lit ? kLampLime : kLampGreen;
    if (c == LampColor)
        return;
    LampColor = c;
    SetBackground(Panel5, c);
}

void TForm1::TrainPosSet(int position) {
    UpDown1->SetPosition(position);
    SetTrainFreq();
}

void TForm1::DtmfTextSet(std::string_view text) {
    Edit1->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

// Tabs, interlocks and small handlers.

void TForm1::SelectTab() {
    const int tab = TabControl1->currentIndex();
    Core->SelectTab(tab);
    Panel3->setVisible(tab == kTabCtcssDcs);
    Panel4->setVisible(tab == kTabTrain);
    Panel6->setVisible(tab == kTabDtmf);
    SyncButtonsFromControls();
    if (tab == kTabCtcssDcs) {
        const bool combo =
            ComboBox1->currentIndex() == kToneCombo || ComboBox2->currentIndex() == kCodeCombo;
        SetClientHeight(combo ? kClientHeightTall : kClientHeightShort);
    } else if (ClientHeight() == kClientHeightTall) {
        SetClientHeight(kClientHeightShort);
    }
}

void TForm1::SyncButtonsFromControls() {
    const TAnalyserControls& c = Controls();
    SpeedButton5->setChecked(c.CtcssDown);
    SpeedButton6->setChecked(c.DcsDown);
    SpeedButton10->setChecked(c.TrainDown);
    SpeedButton11->setChecked(c.MskDown);
}

void TForm1::TabControl1Change() {
    SelectTab();
    ShowResultBitmap();
}

void TForm1::SpeedButton4Click() {
    Controls().MonitorDown = SpeedButton4->isChecked();
}

void TForm1::SpeedButton5Click() {
    TAnalyserControls& c = Controls();
    c.CtcssDown = SpeedButton5->isChecked();
    SpeedButton8->setEnabled(c.CtcssDown);
    if (c.CtcssDown) {
        // The reverse tone squelch and the code squelch never run together.
        SpeedButton6->setEnabled(!c.RevDown);
        if (c.RevDown) {
            SpeedButton6->setChecked(false);
            c.DcsDown = false;
        }
    } else {
        SpeedButton6->setEnabled(true);
    }
}

void TForm1::SpeedButton6Click() {
    Controls().DcsDown = SpeedButton6->isChecked();
}

void TForm1::SpeedButton7Click() {
    Controls().InversionDown = SpeedButton7->isChecked();
    Core->SetInversion();
}

void TForm1::SpeedButton8Click() {
    TAnalyserControls& c = Controls();
    c.RevDown = SpeedButton8->isChecked();
    SpeedButton6->setEnabled(!c.RevDown);
    if (c.RevDown) {
        SpeedButton6->setChecked(false);
        c.DcsDown = false;
    }
}

void TForm1::SpeedButton9Click() {
    Controls().NegDown = SpeedButton9->isChecked();
}

void TForm1::SpeedButton10Click() {
    TAnalyserControls& c = Controls();
    c.TrainDown = SpeedButton10->isChecked();
    if (c.TrainDown) {
        SpeedButton11->setChecked(false);
        c.MskDown = false;
    }
}

void TForm1::SpeedButton11Click() {
    TAnalyserControls& c = Controls();
    c.MskDown = SpeedButton11->isChecked();
    if (c.MskDown) {
        SpeedButton10->setChecked(false);
        c.TrainDown = false;
    }
}

void TForm1::SpeedButton12Click() {
    // "Reset": the key string and Edit1 emptied, the display blanked.
    Core->ResetDtmfText();
    ShowResultBitmap();
}

void TForm1::SpeedButton13Click() {
    if (form8_)
        form8_->exec();
}

void TForm1::UpDown1Click() {
    SetTrainFreq();
}

void TForm1::SetTrainFreq() {
    Controls().TrainPos = UpDown1->Position();
    Core->Shared.SetTrainFreq();
    Label3->setText(QString::number(Core->Shared.TrainSetFreq) + "Hz");
}

void TForm1::SetInputGain() {
    Core->SetInputGain(Settings().InpGainPos);
}

void TForm1::TrackBar1Change() {
    Core->SetVolume(TrackBar1->value());
}

void TForm1::TrackBar2Change() {
    Core->SetSquelchLevel(TrackBar2->value());
}

void TForm1::TrackBar3Change() {
    Controls().InversionPos = TrackBar3->value();
    Core->SetInversion();
}

void TForm1::CheckBox1Click() {
    Controls().AnalysisView = CheckBox1->isChecked();
    if (!CheckBox1->isChecked()) {
        // The blank display is drawn over the analysis view.
        Display.ForceNextDrawing();
        ShowResult("", kResultBlank);
        ShowResultBitmap();
    }
}

// The scan list.

void TForm1::SetClientHeight(int height) {
    setFixedSize(kClientWidth, height);
    Controls().ScanListOpen = height == kClientHeightTall;
}

void TForm1::DrawScanList(int index, bool codes) {
    RenderScanList(Scan, Controls(), index, codes);
    Image2->Assign(Scan.Bitmap);
}

bool TForm1::IsToneMarked(int n) const {
    const auto& marks = Core->Shared.Controls.ToneMarks;
    return n >= 0 && n < static_cast<int>(marks.size()) && marks[static_cast<std::size_t>(n)];
}

bool TForm1::IsCodeMarked(int n) const {
    const auto& marks = Core->Shared.Controls.CodeMarks;
    return n >= 0 && n < static_cast<int>(marks.size()) && marks[static_cast<std::size_t>(n)];
}

void TForm1::ComboBox1Change() {
    Controls().ToneChoice = ComboBox1->currentIndex();
    if (ComboBox1->currentIndex() == kToneCombo) {
        Controls().ScanListKind = false;
        DrawScanList(-1, false);
        SetClientHeight(kClientHeightTall);
    } else if (ComboBox2->currentIndex() != kCodeCombo) {
        SetClientHeight(kClientHeightShort);
    }
}

void TForm1::ComboBox2Change() {
    Controls().CodeChoice = ComboBox2->currentIndex();
    if (ComboBox2->currentIndex() == kCodeCombo) {
        Controls().ScanListKind = true;
        DrawScanList(-1, true);
        SetClientHeight(kClientHeightTall);
    } else if (ComboBox1->currentIndex() != kToneCombo) {
        SetClientHeight(kClientHeightShort);
    }
}

void TForm1::Image2MouseUp(int x, int y) {
    switch (ScanListMouseUp(Scan, Controls(), x, y)) {
    case TScanClick::Close:
        SetClientHeight(kClientHeightShort);
        break;
    case TScanClick::None:
        break;
    default:
        Image2->Assign(Scan.Bitmap);
        break;
    }
}

void TForm1::Image2MouseMove(int x, int y) {
    if (HoverScanList(Scan, Controls().ScanListKind, x, y))
        Image2->Assign(Scan.Bitmap);
}

void TForm1::Image2MouseLeave() {
    EraseHoverFrame(Scan);
    Image2->Assign(Scan.Bitmap);
    Scan.HoverCell = -1;
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Image2) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            Image2MouseMove(p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            Image2MouseUp(p.x(), p.y());
            return true;
        }
        case QEvent::Leave:
            Image2MouseLeave();
            return false;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Position, close and destroy.

void TForm1::FormCreate() {
    // A position from the file (any number) is brought onto the screens' available area, the
    // window and, once it is known, its frame wholly inside it. A position the user has not
    // changed since is saved again as the file had it.
    place_ = new TScreenPlace(*this, width(), height());
    place_->Place({Settings().MainLeft, Settings().MainTop, width(), height()});
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (!AdmitClose(e, closing_, Closed))
        return;
    FormClose();
    e->accept();
    emit WindowClosed();
}

void TForm1::FormClose() {
    closing_ = true;
    std::string error;
    const TWindowRect keep = place_->ToSave();
    // The box names the file and the reason; it pumps events, and the close goes on.
    const std::string path = LumetSettingsPath();
    if (!SettingsUnreadable &&
        !SaveAnalyzerIni(path, Settings(), Controls(), keep.Top, keep.Left, error))
        Notify->Error(SaveSettingsFailedText(path, error));
    Closed = true;
    closing_ = false;
}

void TForm1::FormDestroy() {
    if (DeviceTimer != nullptr)
        DeviceTimer->stop();
    CloseWaveIn();
    CloseMonitorDevice();
}

} // namespace lumet
