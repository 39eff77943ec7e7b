// The tone analyser's windows (rvlumet), in namespace lumet so that their form names never meet
// the transceiver's: TForm1 the analyser window (this file), TForm8 the settings dialog
// (settings_dialog.h), TForm9 the restart notice (restart_notice.h), and the plain drawing they
// show (glyph_font.h, result_display.h, scan_list.h) with two small controls
// (small_controls.h). This folder uses the analyser core (analyser/core), the shared block loop
// and device list (engine/audio), the helpers of common/ and the platform layer; nothing of the
// transceiver's windows, radio or recording.
//
// The window controls the core only through TAnalyserCore: it writes Core->Shared.Controls when
// a widget changes and calls the core's setters; the core answers through IAnalyserResultSink,
// which this window implements, and writes monitor audio through IMonitorOutput.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "analyser/core/analyser_core.h"
#include "analyser/ui/result_display.h"
#include "analyser/ui/scan_list.h"
#include "analyser/ui/small_controls.h"
#include "engine/audio/device_list.h"
#include "engine/audio/wave_window.h"
#include "platform/app/deferred_close.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"
#include "platform/wave/alsa_wave_service.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSlider;
class QTabBar;
class QTimer;
class QToolButton;
class TScreenPlace;

namespace lumet {

class TForm8;

// The program's name for its folders, and its settings file there.
inline constexpr const char* kLumetProgram = "rvlumet";
inline constexpr const char* kLumetIniName = "rvlumet.ini";
inline constexpr const char* kDefaultInputName = "Default input device";
// The monitor output's name in a box.
inline constexpr const char* kMonitorDeviceName = "the monitor output (default output device)";
// The box of sound devices that stopped working; their names follow.
inline constexpr const char* kLumetDeviceLostText =
    "The sound device stopped working (a sound server that stopped or restarted, a device "
    "unplugged). It is opened again every few seconds, so the analyser comes back by itself "
    "once it works.\nLost: ";
// How long without a buffer before the devices are looked at, and the period of the look while
// none comes, ms.
inline constexpr int kDeviceWatchMs = 500;

// Client sizes: the scan list hidden and shown.
inline constexpr int kClientWidth = 274;
inline constexpr int kClientHeightShort = 160;
inline constexpr int kClientHeightTall = 310;

// Lamp colours of "MSK DET" (colour values: red in bits 0-7).
inline constexpr TColor kLampGreen = RgbColor(0, 128, 0);
inline constexpr TColor kLampLime = RgbColor(0, 255, 0);

// The settings file in the program's configuration folder.
std::string LumetSettingsPath();

class TForm1 : public QWidget,
               public TDeferredClose,
               public TWaveWindow,
               public IAnalyserResultSink,
               public IMonitorOutput {
    Q_OBJECT
public:
    // Reads the settings, designs the filters, builds the window and opens the monitor output.
    // The capture device is opened by the settings dialog (TForm8).
    explicit TForm1(QWidget* parent = nullptr, IWaveService& service = SystemWaveService(),
                    INotifier& notifier = DefaultNotifier());
    ~TForm1() override;

    // The core: settings, controls, analysers, squelch chain (large: on the heap).
    std::unique_ptr<TAnalyserCore> Core;
    TAnalyserSettings& Settings() { return Core->Shared.Settings; }
    TAnalyserControls& Controls() { return Core->Shared.Controls; }

    // The capture devices as the settings dialog lists them (filled by TForm8).
    TDeviceList CaptureDevices;
    // The settings dialog (non-owning), set where the forms are created.
    void SetSettingsDialog(TForm8* dialog);
    TForm8* SettingsDialog() const;

    IWaveService& Wave() { return wave_; }
    INotifier* Notify;

    // Sound devices. Capture opens the device of Settings().WaveInIndex (0 the default device,
    // n the n-th listed); failures are reported only for the default device. The monitor output
    // is the default playback device. A failed open leaves the device closed.
    bool OpenCaptureDevice();
    bool OpenMonitorDevice();
    void CloseMonitorDevice();
    bool CaptureDeviceOpen() const { return WaveIn.IsOpen(); }
    bool MonitorDeviceOpen() const { return WaveOut.IsOpen(); }
    // Devices that stopped working: closed, said once in a box, and opened again every
    // kReopenPeriodMs until they work. Run on each buffer and by DeviceTimer once buffers stop.
    void WatchSoundDevices();
    QTimer* DeviceTimer = nullptr;
    // Buffers the monitor output could not take (closed, or every buffer still queued).
    std::uint64_t SkippedMonitorBuffers() const { return skippedMonitor_; }
    WAVEFORMATEX AnalyzerWaveFormat = StereoPcm16Format(kAnaRate);

    // The block loop's handlers (main thread).
    void AnalyzeBuffer();
    void MonitorBufferDone() {}
    void OnCaptureBlock() override { AnalyzeBuffer(); }
    void OnPlaybackDone() override { MonitorBufferDone(); }
    void Dispatch(TMessage& msg);
    void PostWaveMessage(unsigned msg, std::uint32_t generation) override;
    // The buffers analysed so far.
    std::uint64_t AnalysedBuffers = 0;

    // IMonitorOutput: queues one buffer on the monitor output, or skips it.
    void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples> samples) override;

    // IAnalyserResultSink.
    void ShowResult(std::string_view text, int kind) override;
    void ToneChoiceSet(int item) override;
    void CodeChoiceSet(int item) override;
    void ScanListCellMarked(int index, bool codes) override;
    void MskLampSet(bool lit) override;
    void TrainPosSet(int position) override;
    void DtmfTextSet(std::string_view text) override;

    // The window's operations and handlers.
    void SelectTab();
    void SetTrainFreq();
    void SetInputGain();
    void DrawScanList(int index, bool codes);
    bool IsToneMarked(int n) const;
    bool IsCodeMarked(int n) const;
    void SetClientHeight(int height); // 160 hides the scan list, 310 shows it
    int ClientHeight() const { return height(); }
    void TabControl1Change();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void UpDown1Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void TrackBar1Change();
    void TrackBar2Change();
    void TrackBar3Change();
    void CheckBox1Click();
    void Image2MouseUp(int x, int y);
    void Image2MouseMove(int x, int y);
    void Image2MouseLeave();
    void FormCreate();
    void FormClose();
    void FormDestroy();

    // Waits that pump events (the settings dialog's device restart): a close requested inside
    // one is carried out when the outermost ends.
    // NestedWaits, CloseDeferred and TNestedWait come from TDeferredClose.
    bool Closed = false; // FormClose has run
    // The settings file is there but could not be read whole, or the settings folder cannot be
    // used: said in a box at the start, and nothing is saved at the close.
    bool SettingsUnreadable = false;

    // The drawing state.
    TResultDisplay Display; // ResultBitmap and the last result drawn
    TScanList Scan;         // ScanBitmap and the hover frame
    TColor LampColor = kLampGreen;

    // Components (the names the handlers use).
    QFrame* Panel2 = nullptr;
    TImage* Image1 = nullptr; // result display
    QTabBar* TabControl1 = nullptr;
    QFrame* TabPage = nullptr;            // the tab control's page
    QFrame* Panel3 = nullptr;             // tab 0
    QFrame* Panel4 = nullptr;             // tab 1
    QFrame* Panel6 = nullptr;             // tab 2
    QToolButton* SpeedButton5 = nullptr;  // "CTCSS"
    QToolButton* SpeedButton6 = nullptr;  // "DCS"
    QToolButton* SpeedButton8 = nullptr;  // "Rev"
    QToolButton* SpeedButton9 = nullptr;  // "Neg"
    QComboBox* ComboBox1 = nullptr;       // tones and "Combo"
    QComboBox* ComboBox2 = nullptr;       // codes and "Combo"
    QToolButton* SpeedButton10 = nullptr; // "TRAIN"
    QToolButton* SpeedButton11 = nullptr; // "MSK"
    QLabel* Label3 = nullptr;             // the TRAIN squelch tone
    TUpDown* UpDown1 = nullptr;
    QLabel* Panel5 = nullptr; // "MSK DET" lamp
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton12 = nullptr; // "Reset"
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label1 = nullptr; // "VOL"
    QLabel* Label2 = nullptr; // "SQL"
    QSlider* TrackBar1 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QSlider* TrackBar3 = nullptr;
    QToolButton* SpeedButton7 = nullptr;  // voice inversion
    QToolButton* SpeedButton4 = nullptr;  // "Monitor"
    QToolButton* SpeedButton13 = nullptr; // "Settings"
    QFrame* Panel1 = nullptr;
    TImage* Image2 = nullptr; // scan list
    QCheckBox* CheckBox1 = nullptr;

signals:
    // Emitted once FormClose has run and the window is closing: the program ends.
    void WindowClosed();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildComponents();
    void SyncButtonsFromControls();
    void ShowResultBitmap();

    IWaveService& wave_;
    QPointer<TForm8> form8_;
    std::array<std::int16_t, kAnaBufferSamples> block_{}; // the buffer being analysed
    std::uint64_t skippedMonitor_ = 0;
    bool closing_ = false;
    TScreenPlace* place_ = nullptr; // the saved position kept on the screens
    bool watchingDevices_ = false;  // WatchSoundDevices runs
    std::int64_t nextReopenMs_ = 0; // SteadyMs() of the next try to open lost devices
};

} // namespace lumet
