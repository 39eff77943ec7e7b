// Folder dialogs: the transceiver's dialogs and the memory list, each in a file of its own. Uses
// mainwindow/ and everything below it.
//
// TForm2, "Device settings": chooses the four sound devices (I/Q capture and speaker for
// receiving, microphone and I/Q output for transmitting) and the radio's serial port.
//
// Created once, right after the main window: its constructor lists the devices and ports, opens
// the receive pair and the port and brings the radio in step. The four device choosers are also
// what the transmit and receive switches call to open the devices of the other pair.
//
// Only names from the dialog's own lists are ever opened, and a saved name that is not listed is
// kept (the device or adapter may be back at the next start): a missing receive device is
// stood in for by the default device for this run, with a box that names it; a missing transmit
// output refuses PTT and TUNE; a missing port opens no port at all.
#pragma once

#include <QDialog>
#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "common/link_label.h"
#include "engine/audio/device_choosers.h"
#include "engine/audio/device_list.h"
#include "engine/audio/sound_devices.h"
#include "mainwindow/modal_dialog.h"
#include "platform/app/sound_mixer.h"

class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class TForm1;

// Lists the serial ports the user can pick (device paths); never opens one.
using TPortLister = std::function<std::vector<std::string>()>;

inline constexpr const char* kSelectedDefaultInput = "Selected default input device.";
inline constexpr const char* kSelectedDefaultOutput = "Selected default output device.";
inline constexpr const char* kDeviceNotFoundText = "Not found: "; // the box's second line
// The information box of a saved device that is missing: `selected` and the device's name.
std::string MissingDeviceText(const char* selected, const std::string& name);
inline constexpr int kPortMemoLines = 2000; // port-log lines Memo1 keeps
// The line under the choosers and its tooltip: where the radio's I/Q belongs.
inline constexpr const char* kIqDeviceHintText =
    "Radio I/Q: the codec's own device, never a mixed one";
inline constexpr const char* kIqDeviceHintTip =
    "Choose the radio codec's own device (plughw:...) for the I/Q signal input and output, not "
    "the desktop's mixed one (default, pipewire, pulse): on that one the desktop's volumes, "
    "mixing and resampling change the received and the transmitted I/Q.";

class TForm2 : public QDialog, public IDeviceChoosers, public IModalDialog {
public:
    // Runs the start-up sequence: lists, mixer probe, port list, ApplySampleRate, the receive
    // pair opened (output first), the transmit pair selected, the port opened, the radio in
    // step. `ports` lists the serial ports (ListSerialPorts when empty); `mixers` are the
    // programs the "sound settings" link may start.
    explicit TForm2(TForm1& owner, TPortLister ports = {},
                    std::vector<TMixerProgram> mixers = MixerPrograms());

    // The Settings menu's "Device": the dialog, modally.
    void ShowModal() override { exec(); }

    // Controls.
    QGroupBox* GroupBox1;  // "RX"
    QGroupBox* GroupBox2;  // "TX"
    QGroupBox* GroupBox3;  // "Radio"
    QComboBox* ComboBox1;  // I/Q signal input (capture devices)
    QComboBox* ComboBox2;  // speaker (playback devices)
    QComboBox* ComboBox3;  // microphone (capture devices)
    QComboBox* ComboBox4;  // I/Q signal output (playback devices)
    QComboBox* ComboBox5;  // serial port
    QPushButton* Button1;  // "OK"
    QPushButton* Button2;  // "Cancel"
    TLinkLabel* Label5;    // starts the system's sound mixer
    TLinkLabel* Label6;    // "Update sound device list"
    QLabel* Panel1;        // "Now changing sound device..."
    QLabel* Label7;        // where the radio's I/Q belongs (kIqDeviceHintText)
    QPlainTextEdit* Memo1; // the port log, right of the visible client area

    bool SndVolFound = false; // a sound mixer program was found at start-up
    // OK changed the receive devices while transmitting: they are stored in RxInput/RxOutput
    // and open at the switch back to receive (ChooseRxInput with apply clears this).
    bool RxDevicesPending = false;

    // Device lists: entry 0 is the default device, entry n the n-th device the service listed.
    void ListInputDevices();  // ComboBox1 and ComboBox3
    void ListOutputDevices(); // ComboBox2 and ComboBox4
    // 0 for an empty name; the first entry equal to name (bytes, case-sensitive); -1 for none.
    int FindInputDevice(const std::string& name) const;
    int FindOutputDevice(const std::string& name) const;
    // The entry for name, the default one when not listed (with apply: the information box);
    // with apply the device is opened as a stream of the role. Returns the entry.
    int ApplyInputDevice(const std::string& name, bool apply,
                         TWaveStreamRole role = TWaveStreamRole::Unnamed);
    int ApplyOutputDevice(const std::string& name, bool apply,
                          TWaveStreamRole role = TWaveStreamRole::Unnamed);
    // Select the saved device in its chooser and store the listed name back (a name that is not
    // listed is kept); with apply the device opens (the default one for a name not listed; the
    // caller has closed that direction) and the status bar names the device opened.
    void ChooseRxInput(bool apply) override;
    void ChooseRxOutput(bool apply) override;
    void ChooseTxInput(bool apply) override;
    void ChooseTxOutput(bool apply) override;
    // The saved transmit output when it is not listed, after listing the output devices again;
    // empty when it is there (or is the default device).
    std::string MissingTxOutput() override;
    // The texts of the list entries (entry 0 the default entry).
    const std::vector<std::string>& InputEntries() const { return inList_.Entries; }
    const std::vector<std::string>& OutputEntries() const { return outList_.Entries; }

    // Port operations: the port list is built once, in the constructor.
    int FindComPort(const std::string& name) const;
    int OpenComPort();
    // Sends PTT off (a radio left keyed by an earlier run), dial, RF gain and mode, each after
    // the link is free; while a raw file plays only the PTT off (its stop sends the user's
    // values).
    void SyncRadio();
    const std::vector<std::string>& Ports() const { return ports_; }

    // Handlers.
    void FormShow();
    void Button1Click(); // OK
    void Button2Click(); // Cancel
    void Label5Click();  // sound mixer
    void Label6Click();  // "Update sound device list"

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    void ApplyChoices(); // what OK stores, opens and sends
    void FillDeviceList(bool capture);
    // One chooser: saved is the member holding the device name, box the chooser it sets, role
    // the stream it opens.
    void Choose(std::string& saved, bool capture, QComboBox* box, bool apply, TWaveStreamRole role);
    // The entry a chooser shows for a saved name: its listed entry, else the default one.
    int ChosenIndex(const std::string& saved, bool capture) const;
    static std::string EntryOf(const QComboBox* box, const std::vector<std::string>& entries);

    TForm1& form_;
    TDeviceList inList_, outList_;
    std::vector<std::string> ports_;
    std::vector<TMixerProgram> mixers_;
    bool applying_ = false; // OK is running
};
