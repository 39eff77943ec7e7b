// The transmit and tune sequences: keying and unkeying the radio (TxOn, TxOff, toggled by the
// PTT button), one run of the radio's antenna tuner (StartTune, EndTune), the switch of the
// sound card between the receive pair and the transmit pair of devices, and the manual CW key.
//
// The window reaches these sequences only through TTransmitSequence, and the sequences reach
// the window only through ITransmitHost: the device choosers, the looks of the PTT button and
// of the key picture, the enabled state of the operate-bar controls, the error box and the
// event pump.
//
// Safety: the radio is keyed only after the transmit output already plays silence, and unkeyed
// (PTT off, or the receive mode after a tuner run) before any command to a sound device: the
// transmit audio is held without a device call first, so a device that does not answer never
// delays the unkeying; it is never keyed on a dial it refused, nor while a
// device of the transmit pair failed to open or is missing; every wait for the link is the bounded
// WaitComIdle; an exception inside a sequence stops the transmit audio and sends the PTT-off
// line before it goes on to the caller. A sequence that ends before its first radio line (a
// transmit device that does not open or does not take its silence) sends the radio nothing on
// its way back either.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/device_choosers.h"
#include "engine/audio/sound_devices.h"
#include "platform/app/color.h"
#include "radio/serial_link.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

// The controls a sequence disables and enables again.
enum class TSequenceControl : int {
    Ptt,          // SpeedButton1
    RawRecord,    // ToolButton47
    RawPlay,      // ToolButton48
    Tune,         // SpeedButton2
    Recentre,     // SpeedButton3
    SpeakerReset, // SpeedButton5
    CwKey,        // Panel3 with Image6
};
inline constexpr int kSequenceControlCount = 7;

// Looks of the PTT button: the glyph (image of ImageList3) and the caption font.
struct TPttLook {
    int Glyph;
    TColor FontColour;
    int FontSize; // points
};
inline constexpr TPttLook kPttReceiving{0, RgbColor(255, 0, 0), 12};
inline constexpr TPttLook kPttSwitching{2, RgbColor(0, 0, 0), 10};
inline constexpr TPttLook kPttTransmitting{1, RgbColor(0, 128, 0), 12};

// Pictures of the CW key (images of ImageList2).
inline constexpr int kKeyIdleImage = 0;
inline constexpr int kKeyUpImage = 1;
inline constexpr int kKeyDownImage = 2;

// Font colours of the key panel's border while it is pressed and released.
inline constexpr TColor kKeyPanelPressed = RgbColor(255, 0, 0);
inline constexpr TColor kKeyPanelReleased = RgbColor(255, 255, 255);

inline constexpr double kCwKeyDownLevel = 0.5; // KeyLevel while keyed or tuning
inline constexpr int kTxSilenceBlocks = 4;     // 200 ms of silence ahead of the first I/Q block
inline constexpr const char* kTxOutOfRangeText = "TX frequency is out of range.";
// The transmit output must take its silence within this long, ms, before the radio is told
// anything.
inline constexpr int kTxOutputTakeMs = 1000;
// The box of a transmit output that failed before the radio was keyed, and of one that failed
// while it was keyed; the device's name follows.
inline constexpr const char* kTxOutputFailedText =
    "Writing to the I/Q signal output device failed, so the radio is not keyed. Check the "
    "device, or choose another in Settings / Device.\nDevice: ";
inline constexpr const char* kTxOutputLostText =
    "Writing to the I/Q signal output device failed while the radio was keyed, so it is back on "
    "receive. Check the device, or choose another in Settings / Device.\nDevice: ";
// The box of a microphone whose reads failed while the radio was keyed; its name follows.
inline constexpr const char* kTxInputLostText =
    "Reading from the microphone device failed while the radio was keyed, so it is back on "
    "receive. Check the device, or choose another in Settings / Device.\nDevice: ";
// The box of a PTT or TUNE click while sound devices are lost and not open again yet.
inline constexpr const char* kSoundDevicesLostText =
    "The sound devices stopped working and are not open again yet, so the radio is not keyed. "
    "They are opened again every few seconds; once the receiver runs again, press PTT again.";
// The box of a PTT or TUNE click while the saved I/Q output device is not there; its name
// follows.
inline constexpr const char* kTxOutputMissingText =
    "The I/Q signal output device is not connected, so the radio is not keyed. Plug it in, or "
    "choose another in Settings / Device.\nNot found: ";

// What the sequences need from the window (one implementation: the main window).
class ITransmitHost {
public:
    virtual ~ITransmitHost() = default;

    // The device dialog's four choosers; null when there is no dialog (nothing opens then).
    virtual IDeviceChoosers* Choosers() = 0;
    // The PTT button's glyph (ImageList3) and caption font; the key picture (ImageList2); the
    // colour of the key panel's font.
    virtual void SetPttGlyph(int image) = 0;
    virtual void SetPttFont(TColor colour, int size) = 0;
    virtual void SetKeyImage(int image) = 0;
    virtual void SetKeyPanelFont(TColor colour) = 0;
    // Enables or disables one operate-bar or recorder control.
    virtual void SetControlEnabled(TSequenceControl control, bool enabled) = 0;
    // Runs every pending event once (blocks, user events), as a nested wait.
    virtual void ProcessMessages() = 0;
    // The warning beep, then a modal error box with OK.
    virtual void ShowError(const std::string& text) = 0;
    // The program closes or has closed: no sequence starts any more.
    virtual bool ProgramClosing() const = 0;
    // The microphone has failed while transmitting, before the receive devices come back:
    // what records from it stops; the line to add to the box that says the loss.
    virtual std::string InputLost() { return {}; }
};

class TTransmitSequence {
public:
    TTransmitSequence(MainWindowState& state, TSharedState& shared, TSerialLink& link,
                      TSoundDevices& devices, ITransmitHost& host);

    // The PTT button: Transmitting is inverted, then TxOn or TxOff. Nothing happens while a
    // sequence runs or the program closes.
    void TogglePtt();
    // The TUNE button: one tuner run, unless transmitting, a sequence runs or the program closes.
    void StartTuneClick();

    // The sequences themselves (TogglePtt and StartTuneClick run them with their guards).
    void TxOn();
    void TxOff();
    void StartTune();
    void EndTune();
    void SwitchAudioToTx(bool tune);
    void SwitchAudioToRx();

    // The manual CW key: the picture (Image6) keys only in CW, the panel's border (Panel3) in
    // every mode; releasing, or losing the mouse while held, always ends the carrier.
    void Image6MouseDown();
    void Image6MouseUp();
    void Panel3MouseDown();
    void Panel3MouseUp();
    void KeyLost();

    // The link's port has gone while the radio transmits: the transmit audio stops and the
    // program goes back to receiving (the radio can no longer be told anything).
    void CheckLinkWhileTransmitting();
    // A write of the transmit output has failed, or the microphone has failed (the devices
    // have given up: a sound server that stopped), while the radio transmits: the radio goes
    // back to receive (TxOff) and a box names the device. Call once per block.
    void CheckOutputWhileTransmitting();

    bool Running() const { return running_; }
    // An antenna-tuner run is in progress (the radio is in CW whatever the mode shown).
    bool Tuning() const { return tuning_; }

private:
    void SetLook(const TPttLook& look);
    void SetControls(bool enabled, bool withKey);
    void WaitLink();
    void ClearSpecHistory();
    void RefusedPtt();
    // What goes back to the radio when the receive devices come back: everything, or everything
    // but the RF gain (a refused keying). A radio this run has told nothing gets nothing.
    enum class TRadioBack { Full, NoRfGain };
    void TxOffWith(TRadioBack back);
    // A write of the transmit output has failed.
    bool OutputFailed() const;
    // Waits (pumping, at most kTxOutputTakeMs) until the transmit output has taken its
    // silence; true when it has and no write of it failed.
    bool OutputTakesData();
    // The box of a failed transmit output (before keying, or while keyed), naming the device.
    void ShowOutputFailed(bool whileKeyed);
    // The box of a microphone that failed while the radio was keyed or the tuner ran.
    void ShowInputLost();
    // The saved transmit output is not there, or sound devices are lost: the box, and true
    // (nothing may key).
    bool TxOutputMissing();
    // Both devices of the transmit pair opened (a chooser may have failed, or none exists).
    bool TransmitPairOpen() const;
    // Stops the transmit audio and unkeys the radio after an exception inside a sequence.
    void EmergencyReceive();
    template <class F> void Guarded(F&& sequence);

    MainWindowState& state_;
    TSharedState& shared_;
    TSerialLink& link_;
    TSoundDevices& devices_;
    ITransmitHost& host_;
    bool running_ = false;
    bool tuning_ = false;
    bool keyHeld_ = false;
    // This transmission or tuner run has sent the radio a line (set before its first one,
    // cleared when it is back on receive).
    bool radioTold_ = false;
    std::string inputLostNote_; // InputLost's line for the box of the loss said next
};
