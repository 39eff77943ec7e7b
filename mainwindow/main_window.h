// Folder mainwindow: the transceiver's main window (this file, with one .cpp per concern), its
// image control and its settings file. Uses radio/, recording/, displays/, engine/, state/,
// common/ and platform/; never dialogs/ (they reach it through the seams declared below).
//
// TForm1: the transceiver's main window. It owns the program's central state: the option
// members (MainWindowState), the shared working values (TSharedState), the sound devices with
// their block loop (TSoundDevices), the receiver and transmitter DSP, the spectrum FFT and the
// serial link to the radio.
//
// What the other windows use:
//   - the members of MainWindowState and Shared, directly;
//   - Link, the serial link (OpenSavedPort, SendCommand, SendRadioState of radio/ take it);
//   - *Displays, the display context (ShowFreq, RedrawFreqDisplays, DrawIfBwDisplay,
//     DrawAfDisplay of displays/ take it);
//   - the sound-device operations of TSoundDevices (OpenWaveIn, OpenWaveOut, CloseWaveIn,
//     CloseWaveOut, ApplySampleRate) and CaptureDeviceOpen();
//   - Wave(), the waveform-audio service the window was built with (device enumeration);
//   - *Notify, the notifier of every message box;
//   - SetStatusText / StatusText for the five status-bar panels (0 input device, 1 output
//     device, 2 serial port, 3 recording, 4 clock);
//   - TNestedWait around every wait that pumps events (for the radio, for a device switch):
//     a close request arriving inside such a wait is carried out when the outermost one ends;
//   - Transmit, the transmit and tune sequences (TogglePtt, StartTuneClick, the CW key), and
//     Tuning, the tuning model's context (steps, wheel, keyboard entry);
//   - the option controls: the marks operations, RefreshToolButtons (after a change of
//     ButtonColor), ArrangeToolBars and CalcMinHeight (after a change of the bars), and
//     SetDialog, through which the dialogs are handed to the window's menu items;
//   - RawRecorder, RawPlayer and WavRecorder, the recordings (memory recall checks them).
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/center_on_form.h"
#include "displays/display_state.h"
#include "engine/audio/device_choosers.h"
#include "engine/audio/sound_devices.h"
#include "engine/dsp/dsp_state.h"
#include "engine/dsp/fft.h"
#include "mainwindow/dialog_seams.h"
#include "mainwindow/image_widget.h"
#include "mainwindow/modal_dialog.h"
#include "platform/app/bitmap24.h"
#include "platform/app/deferred_close.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"
#include "platform/app/quit_signals.h"
#include "platform/wave/alsa_wave_service.h"
#include "radio/serial_link.h"
#include "radio/transmit_sequence.h"
#include "radio/tuning_model.h"
#include "recording/raw_player.h"
#include "recording/raw_recorder.h"
#include "recording/wav_recorder.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

class QFrame;
class QLabel;
class QSlider;
class QSplitter;
class QStatusBar;
class QTimer;
class QAction;
class QMenu;
class QToolButton;
class QWheelEvent;

// Panels of the status bar.
inline constexpr int kStatusPanels = 5;
inline constexpr int kStatusInPanel = 0;
inline constexpr int kStatusOutPanel = 1;
inline constexpr int kStatusComPanel = 2;
inline constexpr int kStatusFilePanel = 3;
inline constexpr int kStatusClockPanel = 4;

// The device panels: the direction, the name of the device chosen for it, and a mark while that
// device is not open (it failed to open, or was lost while running).
inline constexpr const char* kStatusInPrefix = "In : ";
inline constexpr const char* kStatusOutPrefix = "Out : ";
inline constexpr const char* kNotOpenMark = " (not open)";
// The tool tip's second line for a device lost while running.
inline constexpr const char* kLostDeviceTip = "Lost while running; it is opened again every few "
                                              "seconds.";
// The box of sound devices lost while receiving; the names of the devices follow.
inline constexpr const char* kDeviceLostText =
    "The sound device stopped working (a sound server that stopped or restarted, a device "
    "unplugged). It is opened again every few seconds, so receiving comes back by itself once "
    "it works.\nLost: ";

// The file panel and the box's line of a recording stopped at the loss of its input; the
// recordings that stopped follow the box's line.
inline constexpr const char* kRecordingLostPanel = "Recording stopped: input lost";
inline constexpr const char* kRecordingLostText =
    "\nThe recording stopped where its input was lost; what was recorded before is kept in "
    "its file: ";
inline constexpr const char* kDeviceLostAgainText =
    "The sound device stopped working again, so the recording stopped.\nLost: ";

// The program's name for its folders, and how long closing waits for the link.
inline constexpr const char* kVeskProgram = "rvvesk";
inline constexpr int kCloseLinkWaitMs = 1000; // a busy link before the PTT-off line

// Lamp colours (colour values: red in bits 0-7).
inline constexpr TColor kLampTx = 0x0000FF;  // red
inline constexpr TColor kLampSql = 0x00FF00; // lime
inline constexpr TColor kLampOff = 0x000000; // black

// The settings bar: its entries (buttons and separators) and where its second row begins.
inline constexpr int kToolBarEntries = 48;
inline constexpr int kToolBarSecondRow = 24;
inline constexpr int kMenuCount = 10;     // top items of the menu bar
inline constexpr int kMinFormWidth = 660; // pixels: the narrowest the window may be

// The clock text of the status bar: the local time as "hh:mm:ss".
std::string ClockTextOf(std::chrono::system_clock::time_point t);

// The window: main_window.cpp holds its construction, close, Dispatch and per-block refresh, and
// each concern has a file of its own, mirrored by the sections below.
class TForm1 : public QMainWindow,
               public TDeferredClose,
               public MainWindowState,
               public TSoundDevices,
               public IBlockHost,
               public IDspHost,
               public IDisplayHost,
               public TSystemSerialHost,
               public ITransmitHost,
               public ITuningHost {
    Q_OBJECT
public:
    // ---- Construction, close, Dispatch, per-block refresh (main_window.cpp) ----

    explicit TForm1(QWidget* parent = nullptr, IWaveService& service = SystemWaveService(),
                    INotifier& notifier = DefaultNotifier());
    ~TForm1() override;

    TSharedState Shared;
    std::unique_ptr<TReceiverDsp> Rx;  // the receiver's working state (large: on the heap)
    std::unique_ptr<TTransmitDsp> Tx;  // the transmitter's
    std::unique_ptr<TSpectrumFft> Fft; // the spectrum's tables and working arrays
    TDspContext Dsp;                   // one context over the parts above and this window
    TSerialLink Link;                  // the radio's serial link
    // The device dialog's choosers (non-owning), set where the forms are created. Null before
    // that and once the object that implements them is gone.
    void SetDeviceChoosers(IDeviceChoosers* choosers, QObject* implementer);
    IDeviceChoosers* DeviceChoosers() const { return choosersOwner_ ? choosers_ : nullptr; }

    IWaveService& Wave() { return wave_; }
    bool CaptureDeviceOpen() const { return WaveIn.IsOpen(); }
    bool PlaybackDeviceOpen() const override { return WaveOut.IsOpen(); }

    // Nested waits (NestedWaits, CloseDeferred, TNestedWait) come from TDeferredClose: a close
    // requested inside a wait is carried out (posted) when the outermost wait ends.

    // The window's events and its message map.
    void FormClose();
    void FormDestroy();
    void Dispatch(TMessage& msg);
    // The per-block refresh, at the end of every receive and transmit block.
    void UpdateBlockDisplay() override;
    // Panel5's colour from the transmit and squelch state: each block, and on the link timer
    // while no blocks flow (a transmission ended by a failed device shows receive).
    void RefreshLamp();

    // The track bars' change handlers: AF gain (applied at once) and squelch.
    void TrackBar1Change();
    void TrackBar2Change();

    // The source of the status clock; tests put their own in place.
    std::function<std::chrono::system_clock::time_point()> ClockNow;
    std::string ClockText;                    // the clock text last put into the status bar
    int LastWindowState = 0;                  // Qt::WindowStates of the window when it was shown
    bool Closed = false;                      // FormClose has run
    bool Closing() const { return closing_; } // FormClose is running (it pumps events)
    TColor LampColor = kLampOff;              // Panel5's colour

    // IBlockHost: the chains, the recorders and the receiver's designs.
    void ReceiveBlock() override;
    void TransmitBlock() override;
    void RecordRawBlock() override; // main_window_recording.cpp
    void PlayRawStep() override;    // main_window_recording.cpp
    void DesignRateFilters() override;

    // IDspHost.
    bool RawFilePlaying() const override { return RawPlayFile != nullptr; }
    bool WavRecording() const override { return Shared.WavRecFile != nullptr; }
    void WriteOutBuffer(const std::int16_t* block) override {
        TSoundDevices::WriteOutBuffer(block);
    }
    void RecordAudioBlock(bool transmit) override; // main_window_recording.cpp
    void UpdateIfBwControls() override;            // main_window_menus.cpp
    void UpdateAfFilControls() override;           // main_window_menus.cpp
    void UpdateAgcControls() override;             // main_window_menus.cpp

    // ISerialHost (ProcessMessages is ITransmitHost's too): waits pump events (a close meanwhile
    // is deferred), the port's status panel,
    // PortLogAppended for each log line; the clock, the rest and the opener are the system's.
    void ProcessMessages() override;
    void SetComStatus(const std::string& text) override;
    void LogAppended(const std::string& line) override;
    bool WaitsAbandoned() override; // a termination signal came
    bool ProgramEnding() override;  // a termination signal or a close of the window came

    // Called by the sound service threads: queues the message for Dispatch.
    void PostWaveMessage(unsigned msg, std::uint32_t generation) override;

    // ---- Layout (main_window_layout.cpp) ----

    // The status-bar panels 0..4 (other numbers are ignored, or read as empty); the tool tip is
    // the whole text, and `tipMore` a line under it. A device panel too narrow for its whole
    // text shows it shortened in the middle; StatusText is the whole text.
    void SetStatusText(int panel, const std::string& text, const std::string& tipMore = {});
    // The device panels (0 input, 1 output): the direction and the name of the device chosen
    // for it, with kNotOpenMark while the device of that direction is not open.
    void ShowDeviceStatus(bool capture, const std::string& name);
    void RefreshDeviceStatus(bool capture);
    // The names the device panels show.
    std::array<std::string, 2> DeviceStatusNames;
    // Sizes the two device panels (200 pixels, down to 60 each) so that the recording panel
    // shows its whole text when the bar is too narrow for all; called on text and bar changes.
    void FitStatusPanels();
    std::string StatusText(int panel) const;
    std::string StatusTip(int panel) const; // the panel's tool tip

    // The saved position and size (a file may hold any number there), brought onto the
    // screens' available area and applied while the window does not exist yet (constructor).
    void PlaceWindow();
    // The maximised state, the stay-on-top band and the memory list from the settings when
    // the window is first shown; the whole frame is kept on the screens once it is known.
    void FormShow();
    // The window's rectangle (frame corner, client size) the settings file keeps: the one it
    // held while the user has not moved or resized the window since the start.
    TWindowRect MainRectToSave() const;
    // Puts the window into the stay-on-top band, or out of it, from Form1MostTop.
    void ApplyStayOnTop();
    bool StaysOnTop() const; // the window is in the stay-on-top band
    // Panel5, the transmit and squelch lamp.
    void SetLampColour(TColor colour);
    // Shows, hides and places the two bars from ToolSet, ToolDisp and ToolbarPos: the operate
    // bar directly above the settings bar, both between the menu and the display area or both
    // between the display area and the status bar; a hidden bar takes no room.
    void ArrangeToolBars();
    // MinHeight := the shown bars' heights + the status bar's + the menu bar's (the client
    // height at which the display area has no room left), then the window's minimum size.
    void CalcMinHeight();
    // The window's minimum size: kMinFormWidth x MinHeight.
    void WMGetMinMaxInfo();
    // A resize or a change of the window state: the bars placed again when they are at the
    // bottom and the state changed.
    void FormResize();

    // Components (the names the handlers use), built from the table of main_window_layout.cpp.
    QWidget* Panel13 = nullptr;  // everything between the menu and the status bar
    QWidget* ToolBar2 = nullptr; // operate bar
    QWidget* ToolBar1 = nullptr; // settings bar (entries built by main_window_menus.cpp)
    QFrame* Panel10 = nullptr;
    QFrame* Panel6 = nullptr; // meter and readout
    QFrame* Panel7 = nullptr; // IF passband
    QFrame* Panel8 = nullptr; // AF passband
    QFrame* Panel5 = nullptr; // transmit and squelch lamp
    QFrame* Panel12 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // PTT
    QToolButton* SpeedButton2 = nullptr; // TUNE
    QFrame* Panel3 = nullptr;            // CW key
    QFrame* Panel11 = nullptr;
    QToolButton* SpeedButton3 = nullptr; // re-centre
    QToolButton* SpeedButton5 = nullptr; // speaker flush
    QToolButton* SpeedButton4 = nullptr; // memory list
    QFrame* Panel9 = nullptr;
    QSlider* TrackBar1 = nullptr; // AF gain
    QSlider* TrackBar2 = nullptr; // squelch
    QFrame* Panel4 = nullptr;     // display area
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel2 = nullptr; // spectrum pane
    QFrame* Panel1 = nullptr; // waterfall pane
    TImage* Image1 = nullptr; // waterfall
    TImage* Image2 = nullptr; // spectrum
    TImage* Image3 = nullptr; // meter and frequency readout
    TImage* Image4 = nullptr; // IF passband
    TImage* Image5 = nullptr; // AF passband
    TImage* Image6 = nullptr; // CW key
    QStatusBar* StatusBar1 = nullptr;
    QTimer* SerialTimer = nullptr; // fallback polls while no blocks flow; the transmit link watch

    // Off-screen bitmaps of the displays (null once freed).
    std::unique_ptr<Bitmap24> SpecBitmap, WaterBitmap, WaterWorkBitmap, MeterBitmap, IfBwBitmap,
        AfBitmap;

    // Transmit and tune ---------------------------------------------------------------------
    // The PTT button (SpeedButton1), the TUNE button (SpeedButton2) and the CW key (Image6 on
    // Panel3) run the sequences of Transmit; the window shows their looks and enables and
    // disables the controls they name.
    TTransmitSequence Transmit{*this, Shared, Link, *this, *this};
    void SpeedButton1Click(); // PTT
    void SpeedButton2Click(); // TUNE
    void Image6MouseDown();
    void Image6MouseUp();
    void Panel3MouseDown();
    void Panel3MouseUp();
    // On the link timer: a port gone, or a transmit output that fails, ends the transmission.
    void WatchLinkWhileTransmitting();
    void KeepLinkTimerBack(); // each block: the link timer waits for the blocks to stop (receive)
    // What the window shows now: the PTT glyph (ImageList3) and caption font, the key picture
    // (ImageList2), the key panel's font colour, and the enabled state of each control a
    // sequence switches (the recorder buttons of the settings bar take theirs from here).
    int PttGlyph = 0;
    TColor PttFontColour = kPttReceiving.FontColour;
    int PttFontSize = kPttReceiving.FontSize;
    int KeyImage = kKeyIdleImage;
    TColor KeyPanelFontColour = kKeyPanelReleased;
    std::array<bool, kSequenceControlCount> SequenceControlEnabled{true, true, true, true,
                                                                   true, true, true};
    std::array<QPixmap, 3> ImageList3;  // PTT faces: receiving, transmitting, switching
    std::array<Bitmap24, 3> ImageList2; // key pictures: idle, key up, key down
    // ITransmitHost.
    IDeviceChoosers* Choosers() override { return DeviceChoosers(); }
    void SetPttGlyph(int image) override;
    void SetPttFont(TColor colour, int size) override;
    void SetKeyImage(int image) override;
    void SetKeyPanelFont(TColor colour) override;
    void SetControlEnabled(TSequenceControl control, bool enabled) override;
    // ProcessMessages: the one of ISerialHost serves the sequences too.
    void ShowError(const std::string& text) override;
    bool ProgramClosing() const override {
        return closing_ || Closed || CloseDeferred || QuitRequested();
    }
    // Gives the transmit controls their handlers, glyphs and first looks.
    void InitTransmit();

    // Tuning --------------------------------------------------------------------------------
    // The wheel (one WM_MOUSEWHEEL through Dispatch per notch) and the keys typed anywhere in
    // the window (a key preview that never consumes the key) reach the tuning model here.
    TTuningContext Tuning{*this, Shared, Link, *this};
    TWheelAccumulator WheelNotches;
    std::string ReadoutText; // the text the readout was last given
    // StepHz from STEP (the Step marks come with the option controls).
    void ApplyStep();
    void WMMouseWheel(TMessage& msg);
    // One key of the window: the Qt key, with keypad set for a key of the numeric pad.
    void FormKeyDown(int qtKey, bool keypad);
    // The key code the keyboard entry takes for a Qt key; -1 for a key it does not use.
    static int KeyCodeOf(int qtKey, bool keypad);
    // A wheel event of the window; true when it was the window's (and is used up).
    bool WheelEventOfForm(QWheelEvent& e);
    // ITuningHost.
    void ShowFreq(const std::string& text) override;
    // Installs the key preview and the wheel and key-panel filter.
    void InitTuning();
    std::unique_ptr<QObject> InputFilter;

    // ---- Displays (main_window_displays.cpp) ----

    TDisplayState Display; // what the displays keep between calls (readout text, hover, drags)
    // One context over the option members, Shared, Display, the bitmaps and this window as the
    // displays' host: every display operation takes it. Set by StartDisplays once the bitmaps
    // exist, cleared before they are freed; the display handlers do nothing without it.
    std::optional<TDisplayContext> Displays;

    // Called by the constructor once the bitmaps exist: the context, the images' events, and
    // the first drawings (the readout with the operating frequency, both passband pictures).
    void StartDisplays();
    // Both passband pictures again, after an option changed them (nothing before StartDisplays).
    void RedrawPassbands();

    // IDisplayHost (its marks operations are the ones of IDspHost above).
    void ShowImage(TDisplayImage image) override;
    void SetSizeCursor(TDisplayImage image, bool sizeWE) override;
    void RedesignIfFilter() override;
    void RedesignAfFilter() override;
    void EndKeyEntry() override { Shared.KeyEntryDot = false; } // the entry's point too

    // The panes' resize events, run once their image has the new size: the waterfall keeps its
    // history (stretched to the new width), the spectrum takes the new SpecHeight.
    void Panel1Resize();
    void Panel2Resize();
    // The spectrum height (pixels, 1 and up) the user last gave the splitter, SpecHeight at
    // start: the height the settings keep, so a pane squeezed by a low window is not taken
    // for the user's choice.
    int SplitterSpecHeight = 60;

    // The mouse over the waterfall (Image1) and the spectrum (Image2): a left click tunes, a
    // right click switches follow-the-mouse tuning, a move follows or feeds the hover label.
    // Positions in image pixels.
    void Image1MouseDown(Qt::MouseButton button, int x, int y);
    void Image1MouseMove(int x, int y);
    void Image1MouseEnter();
    void Image1MouseLeave();
    void Image2MouseDown(Qt::MouseButton button, int x, int y);
    void Image2MouseMove(int x, int y);
    void Image2MouseEnter();
    void Image2MouseLeave();

    // The mouse over the IF (Image4) and AF (Image5) passband pictures: dragging an edge.
    void Image4MouseDown(int x);
    void Image4MouseMove(int x, int y);
    void Image4MouseUp();
    void Image4MouseEnter();
    void Image4MouseLeave();
    void Image4DblClick();
    void Image5MouseDown(int x);
    void Image5MouseMove(int x, int y);
    void Image5MouseUp();
    void Image5MouseEnter();
    void Image5MouseLeave();

    // The IF user filter dialog, which a double click on the IF picture shows modally. Does
    // nothing until the dialogs exist.
    void ShowIfUserFilterDialog() {
        if (IDialogs* d = Dialogs())
            d->ShowIfFilterDialog();
    }

    // ---- Dialogs (dialog_seams.h) ----

    // The dialogs and the memory-list window (non-owning), set where the forms are created.
    // Null before that and once the object that implements them is gone.
    void SetDialogs(IDialogs* dialogs, QObject* implementer);
    IDialogs* Dialogs() const { return dialogSetOwner_ ? dialogSet_ : nullptr; }

    // ---- Menus and tool bars (main_window_menus.cpp) ----
    // The menu bar (MainMenu1: ten top items, each item's object name its component name) and
    // the settings bar (ToolBar1: 48 entries, separators included, in two rows). The marks
    // operations check the current item of a group and give each button of the group its plain
    // or chosen image; the images are indices into ImageList1, offset by ButtonColor's set.
    void BuildMainMenu1();
    void BuildToolBar1();
    // Item `item` of top item `menu` (null outside the menu bar).
    QAction* MenuItem(int menu, int item) const;
    // Entry `index` of the settings bar (null outside 0..47); separators are plain widgets.
    QWidget* ToolEntry(int index) const;
    // The image a settings-bar entry shows (-1: a separator or no image yet).
    int ToolImage(int index) const;
    // The dialog of a kind (non-owning), set where the forms are created; null until then and
    // once its implementer is gone: its menu item then does nothing.
    void SetDialog(TDialogKind kind, IModalDialog* dialog, QObject* implementer);
    IModalDialog* Dialog(TDialogKind kind) const;

    // The option handlers of the menu items (each settings-bar button performs its item's).
    void SetMode(int mode, int ifBw); // Mode, its IF BW and AF FIL 3 kHz, applied and sent
    void ModeClick(int mode);         // AM1 .. USB1
    void IfBwClick(int ifBw);         // N05kHz1 .. User1
    void AfFilClick(int afFil);       // N3kHz1 .. User2
    void AgcClick(int agc);           // Fast1 .. Slow1
    void TxPwrClick(int power);       // High1 .. SLow2
    void RfGainClick(int gain);       // N0dB1, N10dB1, N20dB1, N10dB2 (codes 0..3)
    void StepClick(int step);         // N1Hz1 .. N20kHz1
    void NR1Click();
    void AN1Click();
    void N3D1Click();
    void ShowDialogClick(TDialogKind kind); // Device1, Gain1, Display1, Misc1, Version1
    void ToolButtonClick(int index);        // a settings-bar button: its menu item's click
    void SpeedButton3Click();               // re-centre the I/Q offset
    void SpeedButton5Click();               // drop the speaker queue
    void Panel9Enter();                     // the track bars hand the focus to Panel2
    // The marks operations, and the apply operations that end in them.
    void UpdateModeControls();
    void UpdateRfGainControls();
    void UpdateStepControls();
    void UpdateNrControls();
    void UpdateAnControls();
    void Update3dControls();
    void ApplyTxPower();
    // Every face and mark from the current state (after a change of ButtonColor, too).
    void RefreshToolButtons();
    std::vector<QPixmap> ImageList1; // the 400 faces
    // The recorder buttons' faces from the files open now, and the buttons a file locks: play
    // while recording, record while playing, PTT, TUNE and re-centre while either runs.
    void ShowRecorderButtons();

    // ---- Lost sound devices (main_window_sound.cpp) ----
    // Each block, and on the link timer while no blocks flow: while receiving, a device whose
    // service has given it up is closed, said in its status panel and (once) in a box, and every
    // kReopenPeriodMs each lost device is opened again until it works. While transmitting the
    // transmit sequence handles a failed device (back to receive, its box).
    void WatchSoundDevices();
    std::int64_t NextReopenMs = 0; // the clock (NowMs) of the next try to open lost devices
    // Since when (NowMs) the speaker has been closed and not lost, or -1: it is opened again
    // once it has been closed for kReopenPeriodMs, never inside a switch of devices.
    std::int64_t SpeakerClosedSinceMs = -1;

    // ---- Recording (main_window_recording.cpp) ----
    // The raw I/Q recorder and player and the WAV recorder behind the settings bar's buttons
    // 43 (ToolButton47), 44 (ToolButton48) and 46 (ToolButton50); they reach the window
    // through RecordingHost.
    std::unique_ptr<IRecordingHost> RecordingHost;
    std::unique_ptr<TRawRecorder> RawRecorder;
    std::unique_ptr<TRawPlayer> RawPlayer;
    std::unique_ptr<TWavRecorder> WavRecorder;
    void InitRecording();
    void ToolButton47Click(); // raw I/Q recording on or off
    void ToolButton48Click(); // raw I/Q playback: a file chosen, or stopped
    // On the link timer while no blocks flow: a file still playing without a playback device
    // and without a timed step pending (the device closed without returning its buffers, as one
    // whose sound thread no longer answers) goes on at the block rate.
    void KeepRawPlayGoing();
    void ToolButton50Click(); // WAV recording on or off
    // Closing the window: a playing file's settings put back, every recording closed.
    void CloseRecordings();
    // The capture device was lost: REC and WAV stop there, keeping every block recorded before
    // (the file panel says so), so that no file joins the pieces before and after the loss.
    // The line to add to the loss's box naming what stopped; empty when nothing recorded.
    std::string StopRecordingsAtLoss();
    // ITransmitHost: the microphone failed while transmitting.
    std::string InputLost() override { return StopRecordingsAtLoss(); }

signals:
    // Emitted once FormClose has run and the window is closing: the program ends.
    void WindowClosed();
    // A line was added to the port log.
    void PortLogAppended(const QString& line);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void SetGroupMarks(int menu, int count, int value, int firstButton, int base);
    void SetToolImage(int index, int image);
    std::array<QWidget*, kToolBarEntries> toolEntries_{};
    std::array<int, kToolBarEntries> toolImages_{};
    std::array<IModalDialog*, kDialogKinds> dialogs_{};
    std::array<QPointer<QObject>, kDialogKinds> dialogOwners_{};
    // Watches the bars' sizes, the window's state and the track bars' focus (layout file).
    std::unique_ptr<QObject> layoutWatcher_;

    void BuildComponents();
    void WireEngine();
    void WaitLinkForClose(int boundMs);

    IWaveService& wave_;
    IDeviceChoosers* choosers_ = nullptr;
    QPointer<QObject> choosersOwner_;
    IDialogs* dialogSet_ = nullptr;
    QPointer<QObject> dialogSetOwner_;
    std::array<QLabel*, kStatusPanels> panels_{};
    std::array<QString, kStatusPanels> statusTexts_; // the panels' whole texts
    bool shownOnce_ = false;
    // Brings the window from its saved rectangle onto the screens and knows what to save.
    TScreenPlace* place_ = nullptr;
    bool closing_ = false;
    std::time_t clockSecond_ = -1; // the second ClockText was last formatted for
    bool watchingDevices_ = false; // WatchSoundDevices runs (its box pumps events)
};
