#include "mainwindow/main_window.h"

#include <QCloseEvent>
#include <QSlider>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "displays/displays.h"
#include "engine/dsp/block_spectrum.h"
#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "engine/dsp/transmit_chain.h"
#include "mainwindow/settings_file.h"
#include "platform/app/application.h"
#include "platform/app/data_folder.h"
#include "platform/app/quit_signals.h"
#include "radio/radio_commands.h"

namespace {

constexpr int kSpecHeightMax = 4096; // pixels

std::string SettingsPath() {
    return IniSettingsFile(ProgramFolders(kVeskProgram).Config.string());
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

TForm1::TForm1(QWidget* parent, IWaveService& service, INotifier& notifier)
    : QMainWindow(parent), TDeferredClose(static_cast<QWidget&>(*this)),
      TSoundDevices(service, notifier, *this, Shared), Rx(std::make_unique<TReceiverDsp>()),
      Tx(std::make_unique<TTransmitDsp>()),
      Fft(std::make_unique<TSpectrumFft>()), Dsp{*this, Shared, *Rx, *Tx, *this},
      ClockNow([] { return std::chrono::system_clock::now(); }), wave_(service) {
    // The form and its components; the device and port names start empty.
    BuildComponents();
    WireEngine();
    InitTransmit();
    InitTuning();
    InitRecording();
    // The persisted members. A file that is there but cannot be read is left as it is: said
    // once, and not written over at the close. A settings folder that cannot be used is no
    // first start either: nothing there is read or written, and no port is opened.
    const TDataFolders& folders = ProgramFolders(kVeskProgram);
    if (!folders.Problem.empty()) {
        SettingsUnreadable = true;
        SettingsFolderUnusable = true;
        std::fprintf(stderr, "rvvesk: cannot use the settings folder (%s)\n",
                     folders.Problem.c_str());
        TNestedWait wait(*this);
        Notify->Error(SettingsFolderUnusableText(folders.Problem));
    } else if (!LoadIniSettings(SettingsPath(), *this, Shared.TX_PWR)) {
        SettingsUnreadable = true;
        std::fprintf(stderr, "rvvesk: cannot read the settings file %s\n", SettingsPath().c_str());
        TNestedWait wait(*this);
        Notify->Error(std::string(kSettingsUnreadableText));
    }
    PlaceWindow();
    // Values no settings file holds.
    ImagesPerColor = 80;
    // The track bars; a position other than 0 runs its change handler.
    TrackBar1->setValue(GainPos);
    TrackBar2->setValue(SqlPos);
    // The transmit test tone, the CW key up and the radio in the mode shown.
    OscFreq = 10;
    KeyLevel = 0.0;
    RadioMode = Mode;
    // The transmitter: carrier offset and gains at their start values, then their factors.
    Shared.TxCarrierOffset = 12000.0;
    Shared.MicGain = 1.0;
    Shared.TxOutGain = 1.0;
    ApplyModGain(Dsp);
    ApplyOutGain(Dsp);
    ApplyStep();
    // The transmit chain's fixed low-passes and the factors of its level tables.
    DesignTxFixedFilters(*Tx);
    // Options the settings file may hold out of range.
    PitchCW = std::clamp(PitchCW, 1, 30);
    ShapeIF = std::clamp(ShapeIF, 0, 2);
    BeepVol = std::clamp(BeepVol, 0, 20);
    // The input and waterfall gains, and the AGC at rest.
    ApplyInGain(Dsp);
    ApplyWaterfallGain(Dsp);
    Rx->AgcLevel = 1.0;
    // The spectrum's transform tables.
    SetupFft(*Fft);
    // The spectrum pane follows SpecHeight; the waterfall takes the rest.
    // The height comes from the settings file: kept to what a screen can show.
    SpecHeight = std::clamp(SpecHeight, 1, kSpecHeightMax);
    Panel2->resize(Panel2->width(), SpecHeight + 2);
    Image2->resize(Image2->width(), SpecHeight);
    Splitter1->setSizes({SpecHeight + 2, Panel1->height()});
    SplitterSpecHeight = SpecHeight;
    connect(Splitter1, &QSplitter::splitterMoved, this,
            [this] { SplitterSpecHeight = std::max(1, Splitter1->sizes().front() - 2); });
    // The display bitmaps, each of its image's size.
    SpecBitmap = std::make_unique<Bitmap24>(Image2->width(), Image2->height());
    WaterBitmap = std::make_unique<Bitmap24>(Image1->width(), Image1->height());
    WaterWorkBitmap = std::make_unique<Bitmap24>(Image1->width(), Image1->height());
    MeterBitmap = std::make_unique<Bitmap24>(Image3->width(), Image3->height());
    WaterBitmap->Fill(kLampOff);
    Shared.BinsPerPixel = 1024.0 / Image1->width();
    // The passband pictures' bitmaps and one block of silence.
    IfBwBitmap = std::make_unique<Bitmap24>(Image4->width(), Image4->height());
    AfBitmap = std::make_unique<Bitmap24>(Image5->width(), Image5->height());
    Shared.SilenceBlock.fill(0);
    // The displays over those bitmaps, with the readout and the passband pictures drawn.
    StartDisplays();
    // Every tool-button face and menu mark, then the bars in their place.
    RefreshToolButtons();
    ArrangeToolBars();

    resize(place_->Placed().Width, place_->Placed().Height);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::WireEngine() {
    BlockHost = this;

    Link.Host = this;
}

void TForm1::ProcessMessages() {
    // Every wait for the radio pumps through here: a close request arriving meanwhile is put
    // off until no such wait runs any more.
    TNestedWait wait(*this);
    TApplication::ProcessMessages();
}

void TForm1::SetComStatus(const std::string& text) {
    SetStatusText(kStatusComPanel, text);
}

void TForm1::LogAppended(const std::string& line) {
    emit PortLogAppended(QString::fromStdString(line));
}

bool TForm1::WaitsAbandoned() {
    return QuitRequested();
}

bool TForm1::ProgramEnding() {
    return QuitRequested() || CloseDeferred || closing_ || Closed;
}

void TForm1::ReceiveBlock() {
    ProcessRxBlock(Dsp);
}

void TForm1::TransmitBlock() {
    ProcessTxBlock(Dsp);
}

void TForm1::DesignRateFilters() {
    ApplyIfBandwidth(Dsp);
    ApplyAfFilter(Dsp);
    ApplyAgc(Dsp);
    ApplyAfGain(Dsp);
    InitDspFilters(Dsp);
}

void TForm1::SetDeviceChoosers(IDeviceChoosers* choosers, QObject* implementer) {
    choosers_ = choosers;
    choosersOwner_ = implementer;
}

void TForm1::SetDialogs(IDialogs* dialogs, QObject* implementer) {
    dialogSet_ = dialogs;
    dialogSetOwner_ = implementer;
}

void TForm1::TrackBar1Change() {
    GainPos = TrackBar1->value();
    ApplyAfGain(Dsp);
}

void TForm1::TrackBar2Change() {
    SqlPos = TrackBar2->value();
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!shownOnce_ && !e->spontaneous()) {
        shownOnce_ = true;
        FormShow();
    }
}

void TForm1::UpdateBlockDisplay() {
    // The spectrum and the waterfall, unless they are being painted or the window leaves them
    // no room; then the meter.
    if (!Shared.SpectrumPainting && height() != MinHeight && Displays) {
        ComputeSpectrum(*Fft, Shared);
        DrawSpectrum(*Displays);
    }
    if (Displays)
        DrawMeter(*Displays);
    RefreshLamp();
    // One poll of the radio's link per block.
    if (ComOpen)
        PollSerial(*this, Link);
    KeepLinkTimerBack();
    WatchSoundDevices();
    // The clock, written only when its text changes; formatted only when a new second has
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
    // A stay-on-top choice made since the last block.
    if (MostTopChanged) {
        MostTopChanged = false;
        ApplyStayOnTop();
    }
}

void TForm1::RefreshLamp() {
    const TColor lamp = Shared.TxIndicator ? kLampTx : Shared.SqlOpen ? kLampSql : kLampOff;
    if (lamp != LampColor)
        SetLampColour(lamp);
}

void TForm1::KeepLinkTimerBack() {
    if (SerialTimer == nullptr || !SerialTimer->isActive())
        return;
    // While transmitting the timer runs at the block rate for the link watch, from the first
    // transmit block on.
    if (Transmitting) {
        if (SerialTimer->interval() != kPollPeriodMs)
            SerialTimer->start(kPollPeriodMs);
        return;
    }
    // The fallback polls only once no block has polled for kFallbackIdleMs, so until then the
    // timer has nothing to do.
    SerialTimer->start(kFallbackIdleMs);
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (!AdmitClose(e, closing_, Closed))
        return;
    FormClose();
    e->accept();
    emit WindowClosed();
}

void TForm1::WaitLinkForClose(int boundMs) {
    // The close polls the link itself, pumping events between the polls, for boundMs at most.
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
    // No carrier and no transmit audio from here on (a CW key held, a tuner run cut short),
    // without a call to a device.
    KeyLevel = 0.0;
    HoldOutput();
    // The radio goes back to receive, never left keyed, before any command to a sound device:
    // a device that does not answer may hold a command for a while.
    if (Transmitting) {
        WaitLinkForClose(kCloseLinkWaitMs);
        // Its answer is not waited for: the port's close lets the written line leave first.
        SendPtt(*this, Link, false);
        Transmitting = false;
    }
    // Then both devices close, once each (the window's destruction finds them closed).
    CloseWaveIn();
    CloseWaveOut();
    // The port closes once the last bytes have left (bounded).
    CloseSerial(*this, Link);
    // The files: a playing file's settings put back, each recording closed once.
    CloseRecordings();
    // Whether the memory-list window shows is kept for the next start; closing it records its
    // column widths. Then the list is saved while the window still shows, so a failure is said.
    if (IDialogs* d = Dialogs()) {
        ListShow = d->MemoryListShowing();
        if (ListShow)
            d->CloseMemoryList();
        d->SaveMemoryListAtClose();
    }
    // The settings; a failure shows its box and the close goes on.
    const TWindowRect keep = MainRectToSave();
    TWindowPlacement main{keep.Top, keep.Left, keep.Width, keep.Height, isMaximized()};
    TWindowPlacement list{ListTop, ListLeft, ListWidth, ListHeight, ListMaxmum};
    MainWindowState saved = *this;
    saved.SpecHeight = SplitterSpecHeight;
    if (!SettingsUnreadable)
        SaveIniSettings(SettingsPath(), saved, Shared.TX_PWR, main, list,
                        [n = Notify](const std::string& text) { n->Error(text); });
    SerialTimer->stop();
    Closed = true;
    closing_ = false;
}

void TForm1::FormDestroy() {
    CloseWaveIn();
    CloseWaveOut();
    Displays.reset();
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
    // The window's minimum size is not a message: CalcMinHeight sets it whenever a bar changes.
}
