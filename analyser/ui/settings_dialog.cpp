/*
 * Builds the settings dialog's controls in code and ties each one to a handler that at once writes
 * the analyser window's settings or calls into the window or its core. Construction runs in a set
 * order: the controls exist before the device list fills the combo box, and the saved device is
 * opened while a nested wait on the window is held. FormShow copies the settings into the controls
 * each time the dialog is shown. Of the handlers, only Button1Click reopens capture: it closes it,
 * pauses, and reopens by name behind the notice before accepting.
 */
#include "analyser/ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <chrono>
#include <thread>

#include "analyser/ui/analyser_window.h"
#include "analyser/ui/restart_notice.h"
#include "common/center_on_form.h"
#include "common/link_label.h"
#include "engine/audio/device_list.h"
#include "platform/app/application.h"

namespace lumet {

namespace {

constexpr int kDialogWidth = 469; // client area, pixels
constexpr int kDialogHeight = 139;
// A range of -20 to 20 with a tick every 5 gives nine ticks; the slider value is stored as
// InpGainPos unchanged.
constexpr int kGainMin = -20, kGainMax = 20, kGainTicks = 5; // dB

QRadioButton* MakeRadio(QWidget* parent, const char* text, int x, int y, int w) {
    // Radio buttons with the same parent are exclusive among themselves, so each group box keeps
    // its own choice.
    auto* r = new QRadioButton(text, parent);
    r->setGeometry(x, y, w, 18);
    return r;
}

QLabel* MakeCaption(QWidget* parent, const char* text, int x, int y, int w) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

} // namespace

TForm8::TForm8(TForm1& owner, std::vector<TMixerProgram> mixers)
    : QDialog(&owner), form_(owner), mixers_(std::move(mixers)) {
    // Must come first: FillDeviceList and OpenSavedDevice read and write ComboBox1.
    BuildControls();
    // The boxes below pump events: a close requested inside one waits for the start-up.
    TForm1::TNestedWait wait(form_);
    // The wait lasts to the end of the constructor, covering the listing, the mixer probe and the
    // open.
    FillDeviceList();
    SndVolFound = SoundMixerFound(mixers_);
    OpenSavedDevice();
}

void TForm8::SetNotice(TForm9* notice) {
    // The QPointer turns null when the notice is destroyed, so Button1Click treats a deleted
    // notice as absent.
    form9_ = notice;
}

TForm9* TForm8::Notice() const {
    return form9_.data();
}

void TForm8::BuildControls() {
    setWindowTitle("Settings");
    setFixedSize(kDialogWidth, kDialogHeight);
    setModal(true);
    setFont(form_.font());

    GroupBox1 = new QGroupBox("Wave input device", this);
    GroupBox1->setGeometry(6, 4, 226, 72);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setEditable(false);
    ComboBox1->setGeometry(8, 18, 210, 22);
    Label5 = new TLinkLabel("Sound settings", GroupBox1);
    Label5->setGeometry(10, 46, 110, 18);
    Label5->OnClick = [this] { Label5Click(); };
    Button1 = new QPushButton("OK", GroupBox1);
    Button1->setGeometry(146, 44, 72, 22);
    Button1->setDefault(true);

    GroupBox2 = new QGroupBox("Souce signal type", this);
    GroupBox2->setGeometry(6, 80, 226, 54);
    RadioButton7 = MakeRadio(GroupBox2, "FM voice", 8, 16, 100);
    RadioButton1 = MakeRadio(GroupBox2, "FM detect", 112, 16, 106);
    RadioButton2 = MakeRadio(GroupBox2, "12kHz I/Q", 8, 34, 100);

    GroupBox3 = new QGroupBox("FM signal settings", this);
    GroupBox3->setGeometry(238, 4, 225, 72);
    Label1 = MakeCaption(GroupBox3, "Input channel", 8, 18, 76);
    RadioButton3 = MakeRadio(GroupBox3, "L ch", 88, 18, 50);
    RadioButton4 = MakeRadio(GroupBox3, "R ch", 140, 18, 50);
    Label3 = MakeCaption(GroupBox3, "Input gain", 8, 46, 76);
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox3);
    TrackBar1->setRange(kGainMin, kGainMax);
    TrackBar1->setTickInterval(kGainTicks);
    TrackBar1->setTickPosition(QSlider::TicksAbove);
    TrackBar1->setGeometry(84, 38, 132, 28);

    GroupBox4 = new QGroupBox("12kHz I/Q signal settings", this);
    GroupBox4->setGeometry(238, 80, 225, 54);
    Label2 = MakeCaption(GroupBox4, "IF band width", 8, 16, 76);
    RadioButton5 = MakeRadio(GroupBox4, "16kHz", 88, 16, 60);
    RadioButton6 = MakeRadio(GroupBox4, "8.5kHz", 148, 16, 64);
    CheckBox1 = new QCheckBox("Swap I/Q channel", GroupBox4);
    CheckBox1->setGeometry(8, 34, 140, 18);

    // clicked comes only from user action, not from setChecked, so FormShow's loading does not run
    // these handlers; valueChanged does fire on setValue, so FormShow reaches TrackBar1Change and
    // SetInputGain whenever the stored gain differs from the slider.
    connect(RadioButton7, &QRadioButton::clicked, this, [this] { RadioButton7Click(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    connect(RadioButton4, &QRadioButton::clicked, this, [this] { RadioButton4Click(); });
    connect(RadioButton5, &QRadioButton::clicked, this, [this] { RadioButton5Click(); });
    connect(RadioButton6, &QRadioButton::clicked, this, [this] { RadioButton6Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm8::FillDeviceList() {
    // The list is kept on the window too, and combo index i is entry i of CaptureDevices.
    form_.CaptureDevices = ListWaveDevices(form_.Wave(), true, kDefaultInputName);
    const TDeviceList& list = form_.CaptureDevices;
    ComboBox1->clear();
    for (std::size_t i = 0; i < list.Entries.size(); ++i) {
        ComboBox1->addItem(QString::fromStdString(list.Entries[i]));
        // Tips may be shorter than Entries; an entry gets a tooltip only when its tip exists and
        // is not empty.
        if (i < list.Tips.size() && !list.Tips[i].empty()) {
            ComboBox1->setItemData(static_cast<int>(i), QString::fromStdString(list.Tips[i]),
                                   Qt::ToolTipRole);
        }
    }
}

int TForm8::FindDeviceByName(const std::string& name) const {
    // Index 0 is taken as the default entry, so an empty name or the default's text never
    // searches.
    if (name.empty() || name == kDefaultInputName)
        return 0;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (ComboBox1->itemText(i).toStdString() == name)
            return i;
    }
    return -1;
}

bool TForm8::OpenSavedDevice() {
    TAnalyserSettings& s = form_.Settings();
    int i = FindDeviceByName(s.WaveInName);
    if (i == -1) {
        // The saved device is not there: the default one is opened for this run, and the saved
        // name is kept so the device is used again once it is back.
        i = 0;
        form_.Notify->Information(std::string(kMissingDeviceText) + "\nNot found: " + s.WaveInName);
    }
    // WaveInIndex follows what is selected, including the fallback to 0, while WaveInName keeps
    // the saved text.
    s.WaveInIndex = i;
    ComboBox1->setCurrentIndex(i);
    return form_.OpenCaptureDevice();
}

void TForm8::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TForm8::FormShow() {
    CenterOnForm(*this, &form_);
    const TAnalyserSettings& s = form_.Settings();
    // The combo is reset to the stored index, so a device chosen without pressing OK is dropped on
    // the next show.
    ComboBox1->setCurrentIndex(s.WaveInIndex);
    RadioButton7->setChecked(s.InpSigType == kInputFmVoice);
    RadioButton1->setChecked(s.InpSigType == kInputFmDetect);
    RadioButton2->setChecked(s.InpSigType == kInputIq);
    // FmDetCh true means R ch and IqBandWidth true means 8.5kHz, as the handlers below store them.
    RadioButton3->setChecked(!s.FmDetCh);
    RadioButton4->setChecked(s.FmDetCh);
    RadioButton5->setChecked(!s.IqBandWidth);
    RadioButton6->setChecked(s.IqBandWidth);
    CheckBox1->setChecked(s.IqSwap);
    TrackBar1->setValue(s.InpGainPos);
}

void TForm8::RadioButton7Click() {
    form_.Settings().InpSigType = kInputFmVoice;
}

void TForm8::RadioButton1Click() {
    form_.Settings().InpSigType = kInputFmDetect;
}

void TForm8::RadioButton2Click() {
    form_.Settings().InpSigType = kInputIq;
}

void TForm8::RadioButton3Click() {
    // Both channel handlers read RadioButton4, so either click stores the current choice; the
    // bandwidth pair below does the same with RadioButton6.
    form_.Settings().FmDetCh = RadioButton4->isChecked();
}

void TForm8::RadioButton4Click() {
    form_.Settings().FmDetCh = RadioButton4->isChecked();
}

void TForm8::RadioButton5Click() {
    // The bandwidth goes through the core rather than straight into a settings field.
    form_.Core->SetIqBandWidth(RadioButton6->isChecked());
}

void TForm8::RadioButton6Click() {
    form_.Core->SetIqBandWidth(RadioButton6->isChecked());
}

void TForm8::CheckBox1Click() {
    form_.Settings().IqSwap = CheckBox1->isChecked();
}

void TForm8::TrackBar1Change() {
    form_.Settings().InpGainPos = TrackBar1->value();
    // Stored first, so SetInputGain applies the new position.
    form_.SetInputGain();
}

void TForm8::Label5Click() {
    StartSoundMixer(mixers_);
}

void TForm8::Button1Click() {
    // currentIndex is -1 for an empty combo, and the test below then skips the restart; with
    // WaveInIndex 2 and capture open, choosing 2 again only accepts, while choosing 3, or 2 after
    // a failed open, restarts.
    const int selected = ComboBox1->currentIndex();
    TAnalyserSettings& s = form_.Settings();
    // Another device, or the same one when it is not open (it failed to open, or was lost):
    // capture restarts behind the notice; a close requested meanwhile waits for it.
    if (selected >= 0 && (selected != s.WaveInIndex || !form_.CaptureDeviceOpen())) {
        TForm1::TNestedWait wait(form_);
        // The notice is drawn before the sleep blocks the main thread; without one, pending events
        // still run once so the dialog repaints.
        if (form9_)
            form9_->ShowAndDraw();
        else
            TApplication::ProcessMessages();
        form_.CloseWaveIn();
        // Capture stays closed for RestartPauseMs on the calling thread, 1000 ms unless changed.
        std::this_thread::sleep_for(std::chrono::milliseconds(RestartPauseMs));
        s.WaveInIndex = selected;
        // Index 0 is saved as the default entry's text so FindDeviceByName maps it back to 0; any
        // other index saves the combo text.
        s.WaveInName = selected == 0 ? std::string(kDefaultInputName)
                                     : ComboBox1->itemText(selected).toStdString();
        // Looks the name up again, and falls back to the default with an information box if the
        // entry has gone.
        OpenSavedDevice();
        if (form9_)
            form9_->close();
        // Events run once more so the notice's close is handled before the dialog returns.
        TApplication::ProcessMessages();
    }
    // Reached with or without a restart.
    accept();
}

} // namespace lumet
