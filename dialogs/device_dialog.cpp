#include "dialogs/device_dialog.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

#include "common/center_on_form.h"
#include "mainwindow/main_window.h"
#include "platform/app/application.h"
#include "platform/serial/port_list.h"
#include "radio/radio_commands.h"
#include "radio/serial_link.h"

namespace {

constexpr int kClientWidth = 321;
constexpr int kClientHeight = 271;
// The line under the choosers, in a font this much smaller than the dialog's.
constexpr double kHintFontScale = 0.85;

QComboBox* MakeChooser(QWidget* parent, int x, int y) {
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    box->setGeometry(x, y, 180, 22);
    return box;
}

QLabel* MakeCaption(const char* text, QWidget* parent, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, 100, 22);
    return label;
}

} // namespace

TForm2::TForm2(TForm1& owner, TPortLister ports, std::vector<TMixerProgram> mixers)
    : QDialog(&owner), form_(owner), mixers_(std::move(mixers)) {
    form_.SetDeviceChoosers(this, this);
    BuildControls();
    // The information and error boxes below pump events: a close requested inside one is
    // carried out once the whole start-up has run, never between opening steps.
    TForm1::TNestedWait wait(form_);

    // The port log: every line the link adds shows in Memo1.
    for (const std::string& line : form_.Link.PortLog)
        Memo1->appendPlainText(QString::fromStdString(line));
    connect(&form_, &TForm1::PortLogAppended, Memo1, &QPlainTextEdit::appendPlainText);

    ListInputDevices();
    ListOutputDevices();
    SndVolFound = SoundMixerFound(mixers_);

    // The system's ports, and the saved one when it names a terminal device they lack (a
    // pseudo-terminal, a link under /dev/serial).
    ports_ = ports ? ports() : ListSerialPortsWith(form_.ComNoStr);
    ComboBox5->clear();
    for (const std::string& p : ports_)
        ComboBox5->addItem(QString::fromStdString(p));

    form_.ApplySampleRate();
    ChooseRxOutput(true);
    ChooseRxInput(true);
    ChooseTxOutput(false);
    ChooseTxInput(false);

    const int index = OpenComPort();
    ComboBox5->setCurrentIndex(index >= 0 && index < ComboBox5->count() ? index : -1);
    if (form_.ComOpen)
        SyncRadio();
}

void TForm2::BuildControls() {
    setWindowTitle("Device settings");
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    GroupBox1 = new QGroupBox("RX", this);
    GroupBox1->setGeometry(8, 4, 305, 76);
    MakeCaption("I/Q signal input", GroupBox1, 10, 20);
    ComboBox1 = MakeChooser(GroupBox1, 115, 20);
    MakeCaption("Speaker", GroupBox1, 10, 46);
    ComboBox2 = MakeChooser(GroupBox1, 115, 46);

    GroupBox2 = new QGroupBox("TX", this);
    GroupBox2->setGeometry(8, 84, 305, 76);
    MakeCaption("Microphone", GroupBox2, 10, 20);
    ComboBox3 = MakeChooser(GroupBox2, 115, 20);
    MakeCaption("I/Q signal output", GroupBox2, 10, 46);
    ComboBox4 = MakeChooser(GroupBox2, 115, 46);

    GroupBox3 = new QGroupBox("Radio", this);
    GroupBox3->setGeometry(8, 164, 305, 46);
    MakeCaption("RS232C port", GroupBox3, 10, 17);
    ComboBox5 = MakeChooser(GroupBox3, 115, 17);

    // The radio's I/Q through the desktop's mixed device would take the desktop's volume and
    // mixing into the transmitted signal.
    Label7 = new QLabel(kIqDeviceHintText, this);
    Label7->setGeometry(10, 211, 303, 14);
    QFont small = Label7->font();
    small.setPointSizeF(small.pointSizeF() * kHintFontScale);
    Label7->setFont(small);
    Label7->setToolTip(kIqDeviceHintTip);

    Label6 = new TLinkLabel("Update sound device list", this);
    Label6->setGeometry(10, 226, 150, 18);
    Label6->OnClick = [this] { Label6Click(); };
    Label5 = new TLinkLabel("Sound settings", this);
    Label5->setGeometry(10, 245, 150, 18);
    Label5->OnClick = [this] { Label5Click(); };

    Button1 = new QPushButton("OK", this);
    Button1->setGeometry(160, 236, 72, 26);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Button2 = new QPushButton("Cancel", this);
    Button2->setGeometry(240, 236, 72, 26);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    Panel1 = new QLabel("Now changing sound device...", this);
    Panel1->setGeometry(40, 50, 240, 60);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet("background-color: yellow; color: black;");
    Panel1->hide();

    // Beyond the right edge of the fixed client area: the log is kept, not shown.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(327, 4, 200, 258);
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(kPortMemoLines);
}

void TForm2::FillDeviceList(bool capture) {
    TDeviceList& list = capture ? inList_ : outList_;
    list = ListWaveDevices(form_.Wave(), capture, capture ? kDefaultInputText : kDefaultOutputText);
    for (QComboBox* box : {capture ? ComboBox1 : ComboBox2, capture ? ComboBox3 : ComboBox4}) {
        box->clear();
        for (std::size_t i = 0; i < list.Entries.size(); ++i) {
            box->addItem(QString::fromStdString(list.Entries[i]));
            if (!list.Tips[i].empty())
                box->setItemData(box->count() - 1, QString::fromStdString(list.Tips[i]),
                                 Qt::ToolTipRole);
        }
    }
}

void TForm2::ListInputDevices() {
    FillDeviceList(true);
}

void TForm2::ListOutputDevices() {
    FillDeviceList(false);
}

int TForm2::FindInputDevice(const std::string& name) const {
    return inList_.Find(name);
}

int TForm2::FindOutputDevice(const std::string& name) const {
    return outList_.Find(name);
}

std::string MissingDeviceText(const char* selected, const std::string& name) {
    return std::string(selected) + "\n" + kDeviceNotFoundText + name;
}

int TForm2::ApplyInputDevice(const std::string& name, bool apply, TWaveStreamRole role) {
    int index = FindInputDevice(name);
    if (index < 0) {
        index = 0;
        if (apply)
            form_.Notify->Information(MissingDeviceText(kSelectedDefaultInput, name));
    }
    if (apply)
        form_.OpenWaveIn(inList_.OpenIndex(index), role,
                         inList_.Entries[static_cast<std::size_t>(index)]);
    return index;
}

int TForm2::ApplyOutputDevice(const std::string& name, bool apply, TWaveStreamRole role) {
    int index = FindOutputDevice(name);
    if (index < 0) {
        index = 0;
        if (apply)
            form_.Notify->Information(MissingDeviceText(kSelectedDefaultOutput, name));
    }
    // The box of a device that does not open names it: the speaker or the radio's I/Q output.
    if (apply)
        form_.OpenWaveOut(outList_.OpenIndex(index), role,
                          outList_.Entries[static_cast<std::size_t>(index)]);
    return index;
}

void TForm2::Choose(std::string& saved, bool capture, QComboBox* box, bool apply,
                    TWaveStreamRole role) {
    const bool listed = (capture ? FindInputDevice(saved) : FindOutputDevice(saved)) >= 0;
    const int index =
        capture ? ApplyInputDevice(saved, apply, role) : ApplyOutputDevice(saved, apply, role);
    box->setCurrentIndex(index);
    const std::string& entry =
        (capture ? inList_ : outList_).Entries[static_cast<std::size_t>(index)];
    // A device that is not there keeps its saved name, so it is used again once it is back; an
    // empty name becomes the default entry's text.
    if (listed)
        saved = entry;
    // The panel names the device, and marks it while it did not open.
    if (apply)
        form_.ShowDeviceStatus(capture, entry);
}

int TForm2::ChosenIndex(const std::string& saved, bool capture) const {
    return std::max(capture ? FindInputDevice(saved) : FindOutputDevice(saved), 0);
}

std::string TForm2::MissingTxOutput() {
    if (FindOutputDevice(form_.TxOutput) >= 0)
        return {};
    // It may have come back since the list was made.
    ListOutputDevices();
    ChooseRxOutput(false);
    ChooseTxOutput(false);
    return FindOutputDevice(form_.TxOutput) >= 0 ? std::string() : form_.TxOutput;
}

void TForm2::ChooseRxInput(bool apply) {
    Choose(form_.RxInput, true, ComboBox1, apply, TWaveStreamRole::IqInput);
    if (apply)
        RxDevicesPending = false;
}

void TForm2::ChooseRxOutput(bool apply) {
    Choose(form_.RxOutput, false, ComboBox2, apply, TWaveStreamRole::Speaker);
}

void TForm2::ChooseTxInput(bool apply) {
    Choose(form_.TxInput, true, ComboBox3, apply, TWaveStreamRole::Microphone);
}

void TForm2::ChooseTxOutput(bool apply) {
    Choose(form_.TxOutput, false, ComboBox4, apply, TWaveStreamRole::IqOutput);
}

int TForm2::FindComPort(const std::string& name) const {
    return FindListedPort(ports_, name);
}

int TForm2::OpenComPort() {
    return OpenSavedPort(form_, form_.Link, ports_);
}

void TForm2::SyncRadio() {
    // A playing file holds the window's dial and settings, which the radio must never get: it
    // gets only the PTT off now, and the user's own values when the playback stops (the
    // player's end sends what the radio has not been told).
    // Without a capture device no block polls the link, but its waits are bounded on the clock
    // (its own polls run inside them), so the radio is told all the same.
    TForm1::TNestedWait wait(form_);
    SendRadioState(form_, form_.Shared, form_.Link);
}

std::string TForm2::EntryOf(const QComboBox* box, const std::vector<std::string>& entries) {
    const int i = box->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= entries.size())
        return entries.empty() ? std::string() : entries[0];
    return entries[static_cast<std::size_t>(i)];
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TForm2::FormShow() {
    CenterOnForm(*this, &form_);
    Panel1->hide();
    ChooseRxOutput(false);
    ChooseRxInput(false);
    ChooseTxOutput(false);
    ChooseTxInput(false);
}

void TForm2::Button1Click() {
    // The device switch pumps events: a second OK arriving inside it is ignored.
    if (applying_)
        return;
    if (form_.Closed || form_.Closing()) {
        // The main window closes or has closed (radio unkeyed, port closed, settings saved):
        // nothing opens any more.
        reject();
        return;
    }
    {
        // A close requested while OK pumps is carried out once OK is done. The flag is put back
        // however ApplyChoices ends, so an exception shown by the application leaves OK usable.
        applying_ = true;
        struct TClearFlag {
            bool& flag;
            ~TClearFlag() { flag = false; }
        } clear{applying_};
        TForm1::TNestedWait wait(form_);
        ApplyChoices();
    }
    accept();
}

void TForm2::ApplyChoices() {
    // A chooser still on the entry its saved name stands for is no change: a saved device that
    // is not there keeps its name.
    const auto picked = [this](QComboBox* box, std::string& saved, bool capture) {
        if (box->currentIndex() == ChosenIndex(saved, capture))
            return false;
        saved = EntryOf(box, capture ? inList_.Entries : outList_.Entries);
        return true;
    };
    const bool rxInPicked = picked(ComboBox1, form_.RxInput, true);
    const bool rxOutPicked = picked(ComboBox2, form_.RxOutput, false);
    if (!rxInPicked && !rxOutPicked && !form_.Transmitting) {
        // The same names: what is not open (it failed to open, or was lost) opens now, output
        // first; what is open goes on without a gap.
        if (!form_.PlaybackDeviceOpen()) {
            form_.CloseWaveOut();
            ChooseRxOutput(true);
        }
        if (!form_.CaptureDeviceOpen() && form_.RawPlayFile == nullptr) {
            form_.CloseWaveIn();
            ChooseRxInput(true);
            if (form_.ComOpen && form_.CaptureDeviceOpen()) {
                TForm1::TNestedWait wait(form_);
                SendChangedRadioState(form_, form_.Shared, form_.Link);
            }
        }
    } else if (rxInPicked || rxOutPicked) {
        if (form_.Transmitting) {
            // The open pair belongs to the transmit chain; the receive pair opens from the
            // stored names when the radio goes back to receive.
            RxDevicesPending = true;
        } else {
            Panel1->show();
            Panel1->raise();
            TApplication::ProcessMessages();
            form_.CloseWaveOut();
            form_.CloseWaveIn();
            TApplication::ProcessMessages();
            ChooseRxOutput(true);
            ChooseRxInput(true);
            Panel1->hide();
            // The radio gets whatever it has not been told yet (a start-up sync cut short).
            if (form_.ComOpen && form_.CaptureDeviceOpen()) {
                TForm1::TNestedWait wait(form_);
                SendChangedRadioState(form_, form_.Shared, form_.Link);
            }
        }
    }
    picked(ComboBox3, form_.TxInput, true);
    picked(ComboBox4, form_.TxOutput, false);

    // No port chosen (the saved one is not there): the saved name stays for the next start.
    const int port = ComboBox5->currentIndex();
    const std::string portText =
        port >= 0 && static_cast<std::size_t>(port) < ports_.size() ? ports_[port] : form_.ComNoStr;
    if (portText != form_.ComNoStr && form_.Transmitting) {
        // Closing the port now would leave the radio keyed with nothing to unkey it: the port
        // stays as it is until the radio is back on receive.
        ComboBox5->setCurrentIndex(FindComPort(form_.ComNoStr));
    } else if (portText != form_.ComNoStr) {
        // The open below closes the old port too (either way); this close is kept as a guard.
        CloseSerial(form_, form_.Link);
        form_.ComNoStr = portText;
        OpenComPort();
        SyncRadio();
    }
}

void TForm2::Button2Click() {
    reject();
}

void TForm2::Label5Click() {
    StartSoundMixer(mixers_);
}

void TForm2::Label6Click() {
    ListInputDevices();
    ListOutputDevices();
    ChooseRxOutput(false);
    ChooseRxInput(false);
    ChooseTxOutput(false);
    ChooseTxInput(false);
}
