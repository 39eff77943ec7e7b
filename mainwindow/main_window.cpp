#include "mainwindow/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <thread>

#include "engine/dsp/block_spectrum.h"
#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "engine/dsp/transmit_chain.h"
#include "mainwindow/settings_file.h"
#include "platform/app/application.h"
#include "platform/app/data_folder.h"
#include "radio/radio_commands.h"

namespace {

// Design sizes of the window's images, pixels.
constexpr int kDisplayWidth = 648; // spectrum and waterfall: the display area's width
constexpr int kWaterfallHeight = 280;
constexpr int kMeterWidth = 344; // meter in columns 0..129, readout from 130
constexpr int kSmallDisplayHeight = 30;
constexpr int kPassbandWidth = 120; // IF and AF passband graphics
constexpr int kTrackBarMin = -150;
constexpr int kTrackBarMax = 150;
constexpr int kSpecHeightMax = 4096; // pixels

std::string SettingsPath() {
    return IniSettingsFile(ProgramFolders(kVeskProgram).Config.string());
}

QFrame* MakePanel(QWidget* parent, const char* name, int w, int h, bool lowered = false) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFixedSize(w, h);
    if (lowered)
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return p;
}

void SetPanelColour(QWidget* w, TColor c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(c));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, int w, int h) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(w, h);
    return b;
}

} // namespace

std::string ClockTextOf(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

TForm1::TNestedWait::TNestedWait(TForm1& form) : form_(form) {
    ++form_.NestedWaits;
}

TForm1::TNestedWait::~TNestedWait() {
    if (--form_.NestedWaits > 0 || !form_.CloseDeferred)
        return;
    form_.CloseDeferred = false;
    // Carried out from the event loop, once the sequence that waited has returned.
    QTimer::singleShot(0, &form_, [f = &form_] { f->close(); });
}

TForm1::TForm1(QWidget* parent, IWaveService& service, INotifier& notifier)
    : QMainWindow(parent), TSoundDevices(service, notifier, *this, Shared),
      Rx(std::make_unique<TReceiverDsp>()), Tx(std::make_unique<TTransmitDsp>()),
      Fft(std::make_unique<TSpectrumFft>()), Dsp{*this, Shared, *Rx, *Tx, *this},
      ClockNow([] { return std::chrono::system_clock::now(); }), wave_(service) {
    // 1. The form and its components; the device and port names start empty.
    BuildComponents();
    WireEngine();
    InitTransmit();
    InitTuning();
    // 2. The persisted members.
    LoadIniSettings(SettingsPath(), *this, Shared.TX_PWR);
    // 3.
    ImagesPerColor = 80;
    // 4. The track bars; a position other than 0 runs its change handler.
    TrackBar1->setValue(GainPos);
    TrackBar2->setValue(SqlPos);
    // 5.
    OscFreq = 10;
    KeyLevel = 0.0;
    RadioMode = Mode;
    // 6.
    Shared.TxCarrierOffset = 12000.0;
    Shared.MicGain = 1.0;
    Shared.TxOutGain = 1.0;
    // 7.
    ApplyModGain(Dsp);
    ApplyOutGain(Dsp);
    ApplyStep();
    // 8 and 12: the transmit chain's fixed low-passes and the factors of its level tables.
    DesignTxFixedFilters(*Tx);
    // 9.
    PitchCW = std::clamp(PitchCW, 1, 30);
    ShapeIF = std::clamp(ShapeIF, 0, 2);
    BeepVol = std::clamp(BeepVol, 0, 20);
    // 10, 11.
    ApplyInGain(Dsp);
    ApplyWaterfallGain(Dsp);
    Rx->AgcLevel = 1.0;
    // 14.
    SetupFft(*Fft);
    // 15. The spectrum pane follows SpecHeight; the waterfall takes the rest.
    // The height comes from the settings file: kept to what a screen can show.
    SpecHeight = std::clamp(SpecHeight, 1, kSpecHeightMax);
    Panel2->resize(Panel2->width(), SpecHeight + 2);
    Image2->resize(Image2->width(), SpecHeight);
    Splitter1->setSizes({SpecHeight + 2, Panel1->height()});
    // 16, 17, 18. The display bitmaps, each of its image's size.
    SpecBitmap = std::make_unique<Bitmap24>(Image2->width(), Image2->height());
    WaterBitmap = std::make_unique<Bitmap24>(Image1->width(), Image1->height());
    WaterWorkBitmap = std::make_unique<Bitmap24>(Image1->width(), Image1->height());
    MeterBitmap = std::make_unique<Bitmap24>(Image3->width(), Image3->height());
    WaterBitmap->Fill(kLampOff);
    Shared.BinsPerPixel = 1024.0 / Image1->width();
    // 20, 21.
    IfBwBitmap = std::make_unique<Bitmap24>(Image4->width(), Image4->height());
    AfBitmap = std::make_unique<Bitmap24>(Image5->width(), Image5->height());
    Shared.SilenceBlock.fill(0);

    resize(MainWidth, MainHeight);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::BuildComponents() {
    setWindowTitle("RV-Vesk");
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);

    Panel13 = new QWidget(this);
    Panel13->setObjectName("Panel13");
    setCentralWidget(Panel13);
    auto* main = new QVBoxLayout(Panel13);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // The operate bar: meter and readout, passband graphics and lamp; then the transmit
    // buttons, the tool buttons and the two track bars.
    ToolBar2 = new QWidget(Panel13);
    ToolBar2->setObjectName("ToolBar2");
    auto* rows = new QVBoxLayout(ToolBar2);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    Panel10 = MakePanel(ToolBar2, "Panel10", 632, 36);
    auto* row1 = new QHBoxLayout(Panel10);
    row1->setContentsMargins(0, 2, 0, 2);
    row1->setSpacing(4);
    Panel6 = MakePanel(Panel10, "Panel6", 346, 32, true);
    SetPanelColour(Panel6, 0x000000);
    Image3 = new TImage(Panel6, kMeterWidth, kSmallDisplayHeight);
    Image3->setFixedSize(kMeterWidth, kSmallDisplayHeight);
    Image3->move(1, 1);
    Panel7 = MakePanel(Panel10, "Panel7", 122, 32, true);
    Image4 = new TImage(Panel7, kPassbandWidth, kSmallDisplayHeight);
    Image4->setFixedSize(kPassbandWidth, kSmallDisplayHeight);
    Image4->move(1, 1);
    Panel8 = MakePanel(Panel10, "Panel8", 122, 32, true);
    Image5 = new TImage(Panel8, kPassbandWidth, kSmallDisplayHeight);
    Image5->setFixedSize(kPassbandWidth, kSmallDisplayHeight);
    Image5->move(1, 1);
    Panel5 = MakePanel(Panel10, "Panel5", 8, 28, true);
    SetPanelColour(Panel5, LampColor);
    for (QWidget* w : {static_cast<QWidget*>(Panel6), static_cast<QWidget*>(Panel7),
                       static_cast<QWidget*>(Panel8), static_cast<QWidget*>(Panel5)})
        row1->addWidget(w);
    row1->addStretch();
    rows->addWidget(Panel10);

    auto* row2w = new QWidget(ToolBar2);
    auto* row2 = new QHBoxLayout(row2w);
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(4);
    Panel12 = MakePanel(row2w, "Panel12", 200, 36);
    auto* l12 = new QHBoxLayout(Panel12);
    l12->setContentsMargins(0, 2, 0, 2);
    l12->setSpacing(2);
    SpeedButton1 = MakeSpeedButton(Panel12, "SpeedButton1", 100, 32);
    SpeedButton2 = MakeSpeedButton(Panel12, "SpeedButton2", 38, 32);
    Panel3 = MakePanel(Panel12, "Panel3", 50, 28, true);
    SetPanelColour(Panel3, 0x000000);
    Image6 = new TImage(Panel3, 46, 24);
    Image6->move(2, 2);
    l12->addWidget(SpeedButton1);
    l12->addWidget(SpeedButton2);
    l12->addWidget(Panel3);
    Panel11 = MakePanel(row2w, "Panel11", 107, 36);
    auto* l11 = new QHBoxLayout(Panel11);
    l11->setContentsMargins(0, 2, 0, 2);
    l11->setSpacing(2);
    SpeedButton3 = MakeSpeedButton(Panel11, "SpeedButton3", 32, 32);
    SpeedButton5 = MakeSpeedButton(Panel11, "SpeedButton5", 32, 32);
    SpeedButton4 = MakeSpeedButton(Panel11, "SpeedButton4", 32, 32);
    l11->addWidget(SpeedButton3);
    l11->addWidget(SpeedButton5);
    l11->addWidget(SpeedButton4);
    Panel9 = MakePanel(row2w, "Panel9", 313, 36);
    auto* l9 = new QHBoxLayout(Panel9);
    l9->setContentsMargins(0, 2, 0, 2);
    l9->setSpacing(4);
    auto makeTrackBar = [this](const char* name) {
        auto* t = new QSlider(Qt::Horizontal, Panel9);
        t->setObjectName(name);
        t->setRange(kTrackBarMin, kTrackBarMax);
        t->setValue(0);
        t->setFixedSize(120, 32);
        return t;
    };
    TrackBar1 = makeTrackBar("TrackBar1");
    TrackBar2 = makeTrackBar("TrackBar2");
    l9->addWidget(new QLabel("AF", Panel9));
    l9->addWidget(TrackBar1);
    l9->addWidget(new QLabel("SQL", Panel9));
    l9->addWidget(TrackBar2);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
    row2->addWidget(Panel12);
    row2->addWidget(Panel11);
    row2->addWidget(Panel9);
    row2->addStretch();
    rows->addWidget(row2w);
    main->addWidget(ToolBar2);

    // The settings bar; its buttons come with the option controls.
    ToolBar1 = new QToolBar(Panel13);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(25, 25));
    main->addWidget(ToolBar1);

    // The display area: spectrum above the splitter, waterfall below.
    Panel4 = new QFrame(Panel13);
    Panel4->setObjectName("Panel4");
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* l4 = new QVBoxLayout(Panel4);
    l4->setContentsMargins(1, 1, 1, 1);
    Splitter1 = new QSplitter(Qt::Vertical, Panel4);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(6);
    Splitter1->setChildrenCollapsible(false);
    // A pane of the splitter: a frame holding one image of its design size.
    auto makeImagePane = [this](const char* name, int height, TImage*& image) {
        auto* pane = new QFrame(Splitter1);
        pane->setObjectName(name);
        pane->resize(kDisplayWidth + 2, height + 2);
        image = new TImage(pane, kDisplayWidth, height);
        auto* layout = new QVBoxLayout(pane);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(image);
        return pane;
    };
    Panel2 = makeImagePane("Panel2", SpecHeight, Image2);
    Panel1 = makeImagePane("Panel1", kWaterfallHeight, Image1);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(1, 1);
    l4->addWidget(Splitter1);
    main->addWidget(Panel4, 1);

    // The status bar: input device, output device, port, recording, clock.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
    const char* texts[kStatusPanels] = {"In :", "Out :", "Com", "", "88:88:88"};
    const int widths[kStatusPanels] = {200, 200, 60, 0, 80};
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* l = new QLabel(texts[i], StatusBar1);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (widths[i] > 0)
            l->setFixedWidth(widths[i]);
        StatusBar1->addPermanentWidget(l, widths[i] > 0 ? 0 : 1);
        panels_[static_cast<std::size_t>(i)] = l;
    }

    SerialTimer = new QTimer(this);
    SerialTimer->setInterval(kPollPeriodMs);
    connect(SerialTimer, &QTimer::timeout, this, [this] { SerialFallbackTick(*this, Link); });
    SerialTimer->start();
}

void TForm1::WireEngine() {
    Hooks.ProcessRxBlock = [this] { ProcessRxBlock(Dsp); };
    Hooks.ProcessTxBlock = [this] { ProcessTxBlock(Dsp); };
    Hooks.ApplyIfBandwidth = [this] { ApplyIfBandwidth(Dsp); };
    Hooks.ApplyAfFilter = [this] { ApplyAfFilter(Dsp); };
    Hooks.ApplyAgc = [this] { ApplyAgc(Dsp); };
    Hooks.ApplyAfGain = [this] { ApplyAfGain(Dsp); };
    Hooks.InitDspFilters = [this] { InitDspFilters(Dsp); };

    // Every wait for the radio pumps through here: a close request arriving meanwhile is put
    // off until no such wait runs any more.
    Link.Hooks.ProcessMessages = [this] {
        TNestedWait wait(*this);
        TApplication::ProcessMessages();
    };
    Link.Hooks.SetComStatus = [this](const std::string& text) {
        SetStatusText(kStatusComPanel, text);
    };
}

void TForm1::SetDeviceChoosers(IDeviceChoosers* choosers, QObject* implementer) {
    choosers_ = choosers;
    choosersOwner_ = implementer;
}

void TForm1::SetStatusText(int panel, const std::string& text) {
    if (panel < 0 || panel >= kStatusPanels)
        return;
    QLabel* l = panels_[static_cast<std::size_t>(panel)];
    l->setText(QString::fromStdString(text));
    l->setToolTip(l->text()); // a port path may be wider than its panel
}

std::string TForm1::StatusText(int panel) const {
    if (panel < 0 || panel >= kStatusPanels)
        return {};
    return panels_[static_cast<std::size_t>(panel)]->text().toStdString();
}

void TForm1::TrackBar1Change() {
    GainPos = TrackBar1->value();
    ApplyAfGain(Dsp);
}

void TForm1::TrackBar2Change() {
    SqlPos = TrackBar2->value();
}

void TForm1::RecordAudioBlock(bool) {
    // The WAV recorder takes the block here once it exists.
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!shownOnce_ && !e->spontaneous()) {
        shownOnce_ = true;
        FormShow();
    }
}

void TForm1::FormShow() {
    move(MainLeft, MainTop);
    resize(MainWidth, MainHeight);
    if (MainMaxmum)
        setWindowState(windowState() | Qt::WindowMaximized);
    ApplyStayOnTop();
    LastWindowState = static_cast<int>(windowState());
}

void TForm1::ApplyStayOnTop() {
    const bool onTop = (windowFlags() & Qt::WindowStaysOnTopHint) != 0;
    if (onTop == Form1MostTop)
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, Form1MostTop);
    if (visible)
        show(); // changing the flags hides the window; it comes back where it was
}

void TForm1::UpdateBlockDisplay() {
    // 1. The spectrum, unless it is being painted or the window leaves it no room.
    if (!Shared.SpectrumPainting && height() != MinHeight)
        ComputeSpectrum(*Fft, Shared);
    // 3. The lamp.
    const TColor lamp = Shared.TxIndicator ? kLampTx : Shared.SqlOpen ? kLampSql : kLampOff;
    if (lamp != LampColor) {
        LampColor = lamp;
        SetPanelColour(Panel5, lamp);
    }
    // 4. One poll of the radio's link per block.
    if (ComOpen)
        PollSerial(*this, Link);
    // 5. The clock, written only when its text changes; formatted only when a new second has
    // begun (twenty blocks a second would otherwise format the same text over and over).
    const std::time_t second = std::chrono::system_clock::to_time_t(ClockNow());
    if (second != clockSecond_) {
        clockSecond_ = second;
        std::string now = ClockTextOf(std::chrono::system_clock::from_time_t(second));
        if (now != ClockText) {
            ClockText = std::move(now);
            SetStatusText(kStatusClockPanel, ClockText);
        }
    }
    // 6.
    if (MostTopChanged) {
        MostTopChanged = false;
        ApplyStayOnTop();
    }
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (closing_ || Closed) {
        // A second request while closing (from a pump inside the close) changes nothing.
        if (Closed)
            e->accept();
        else
            e->ignore();
        return;
    }
    if (NestedWaits > 0) {
        CloseDeferred = true;
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
    emit WindowClosed();
}

void TForm1::WaitLinkForClose(int boundMs) {
    // Capture has stopped, so no block polls the link: the close polls it itself, pumping
    // events between the polls, for boundMs at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (ComBusy && ComOpen && std::chrono::steady_clock::now() < end) {
        PollSerial(*this, Link);
        if (!ComBusy)
            break;
        TApplication::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollPeriodMs));
    }
    ComBusy = false;
}

void TForm1::FormClose() {
    closing_ = true;
    // 1. Capture stops and playback pauses; the rings stay as they are.
    StopWaveIn();
    PauseWaveOut();
    // 3. The radio goes back to receive, never left keyed.
    if (Transmitting) {
        WaitLinkForClose(kCloseLinkWaitMs);
        SendPtt(*this, Link, false);
        Transmitting = false;
        // A short wait for the radio to take the line (its echo and reply), so it has left
        // before the port closes; the close does not depend on the answer.
        WaitLinkForClose(kClosePttWaitMs);
    }
    // 4. The port closes once the last bytes have left (bounded).
    CloseSerial(*this, Link);
    // 5. The files, each closed once and then forgotten.
    for (std::FILE** f : {&RawPlayFile, &RawRecFile, &Shared.WavRecFile}) {
        if (*f != nullptr) {
            std::fclose(*f);
            *f = nullptr;
        }
    }
    // 7. The settings; a failure shows its box and the close goes on.
    TWindowPlacement main{y(), x(), width(), height(), isMaximized()};
    TWindowPlacement list{ListTop, ListLeft, ListWidth, ListHeight, ListMaxmum};
    SaveIniSettings(SettingsPath(), *this, Shared.TX_PWR, main, list,
                    [n = Notify](const std::string& text) { n->Error(text); });
    SerialTimer->stop();
    Closed = true;
    closing_ = false;
}

void TForm1::FormDestroy() {
    CloseWaveIn();
    CloseWaveOut();
    WaterBitmap.reset();
    WaterWorkBitmap.reset();
    SpecBitmap.reset();
    MeterBitmap.reset();
    IfBwBitmap.reset();
    AfBitmap.reset();
}

void TForm1::PostWaveMessage(unsigned msg, std::uint32_t generation) {
    PostMessage(this, msg, generation);
}

bool TForm1::event(QEvent* e) {
    if (e->type() == TMessageEvent::Type()) {
        Dispatch(static_cast<TMessageEvent*>(e)->Message);
        return true;
    }
    return QMainWindow::event(e);
}

void TForm1::Dispatch(TMessage& msg) {
    if (DispatchWave(msg))
        return;
    if (msg.Msg == WM_MOUSEWHEEL) {
        WMMouseWheel(msg);
        return;
    }
    // The size limits get their handler with the layout.
}
