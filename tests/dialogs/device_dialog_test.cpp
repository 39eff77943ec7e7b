// The device dialog against the fake sound service, a recording notifier and the simulated
// radio on a pseudo-terminal, in a temporary program folder.
#include "dialogs/device_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/center_on_form.h"
#include "mainwindow/main_window.h"
#include "platform/app/data_folder.h"
#include "platform/app/dialog_placement.h"
#include "platform/serial/serial_port.h"
#include "platform/wave/fake_wave_service.h"
#include "radio/serial_link.h"
#include "recording/raw_iq_format.h"
#include "tests/support/scripted_serial_host.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"
#include "tools/simradio/sim_radio.h"

namespace {

namespace fs = std::filesystem;
using Kind = TRecordingNotifier::Kind;

// A sound service whose capability query fails for one capture device, and which tells the
// test of every open and close as it happens ("in open", "out close", ...).
class CapsFailingService : public TFakeWaveService {
public:
    unsigned FailingIn = ~0u;
    int OutListings = 0; // times the playback devices were counted for a list
    std::function<void(const std::string&)> OnDeviceCall;
    unsigned waveOutGetNumDevs() override {
        ++OutListings;
        return TFakeWaveService::waveOutGetNumDevs();
    }
    MMRESULT waveInGetDevCapsA(unsigned device, WAVECAPS& caps) override {
        if (device == FailingIn)
            return MMSYSERR_ERROR;
        const MMRESULT r = TFakeWaveService::waveInGetDevCapsA(device, caps);
        caps.Description = "About " + caps.szPname;
        return r;
    }
    MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const WAVEFORMATEX& format,
                        TWaveCallback callback, std::uintptr_t instance) override {
        Note("in open");
        return TFakeWaveService::waveInOpen(handle, device, format, callback, instance);
    }
    MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const WAVEFORMATEX& format,
                         TWaveCallback callback, std::uintptr_t instance) override {
        Note("out open");
        return TFakeWaveService::waveOutOpen(handle, device, format, callback, instance);
    }
    MMRESULT waveInClose(HWAVEIN h) override {
        Note("in close");
        return TFakeWaveService::waveInClose(h);
    }
    MMRESULT waveOutClose(HWAVEOUT h) override {
        Note("out close");
        return TFakeWaveService::waveOutClose(h);
    }

private:
    void Note(const std::string& what) {
        if (OnDeviceCall)
            OnDeviceCall(what);
    }
};

// The main window with its devices on the fake service and its port link on the simulated
// radio. Every pump of a waiting handler services the radio and polls the link once, as a
// block would.
class DeviceDialog : public ::testing::Test {
protected:
    TTempFolder folder;
    CapsFailingService svc;
    TRecordingNotifier rec;
    TSimRadio sim;
    std::unique_ptr<TScriptedSerialHost> host; // the form's, opening the listed pseudo-terminals
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> dlg;
    std::vector<std::string> ports;

    void SetUp() override {
        TestApp();
        SetProgramFolders({folder.Dir, folder.Dir});
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        form = std::make_unique<TForm1>(nullptr, svc, rec);
        // The pseudo-terminal is no system port: open the dialog's listed paths directly.
        host = std::make_unique<TScriptedSerialHost>(*form);
        form->Link.Host = host.get();
        host->Opener = OpenTermiosPort;
        host->Pump = [this] {
            sim.Service(1);
            PollSerial(*form, form->Link);
            TApplication::ProcessMessages();
        };
        ports = {sim.SlavePath(), (folder.Dir / "ttyGone").string()};
    }
    void TearDown() override {
        dlg.reset();
        form.reset();
        TApplication::ProcessMessages(); // what the closes posted
        ClearProgramFolders();
    }
    void Create() {
        dlg = std::make_unique<TForm2>(
            *form, [this] { return ports; }, std::vector<TMixerProgram>{});
    }
    // Services the radio until it has seen `lines` command lines (bounded).
    void AwaitLines(std::size_t lines) {
        for (int i = 0; i < 500 && sim.Lines().size() < lines; ++i)
            sim.Service(2);
    }
    std::vector<std::string> MemoLines() const {
        std::vector<std::string> out;
        for (const QString& l : dlg->Memo1->toPlainText().split('\n'))
            out.push_back(l.toStdString());
        return out;
    }
    std::size_t Opened() const { return svc.Log().size(); }
};

TEST_F(DeviceDialog, FirstStartOpensTheDefaultsAndTheFirstPortAndSyncsTheRadio) {
    const auto start = std::chrono::steady_clock::now();
    Create();
    AwaitLines(4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    EXPECT_TRUE(rec.Calls.empty());
    const auto log = svc.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].Capture); // the speaker opens before the capture device
    EXPECT_TRUE(log[1].Capture);
    for (const auto& d : log) {
        EXPECT_EQ(d.Device, WAVE_MAPPER);
        EXPECT_TRUE(d.Open);
    }
    EXPECT_TRUE(log[1].Started);
    EXPECT_EQ(form->RxInput, kDefaultInputText);
    EXPECT_EQ(form->RxOutput, kDefaultOutputText);
    EXPECT_EQ(form->TxInput, kDefaultInputText);
    EXPECT_EQ(form->TxOutput, kDefaultOutputText);
    EXPECT_EQ(form->StatusText(0), "In : Default input device");
    EXPECT_EQ(form->StatusText(1), "Out : Default output device");

    EXPECT_EQ(form->ComNoStr, sim.SlavePath());
    EXPECT_TRUE(form->ComOpen);
    EXPECT_EQ(dlg->ComboBox5->currentIndex(), 0);
    EXPECT_EQ(form->StatusText(2), sim.SlavePath());
    EXPECT_EQ(MemoLines().front(), sim.SlavePath() + " Open");
    EXPECT_EQ(sim.Lines(), (std::vector<std::string>{"AL~RW_PTT00", "AL~RW_RXF14212000",
                                                     "AL~RW_RFG03", "AL~RW_RFM00"}));
    // The lists: the default entry, then the service's names in device order.
    EXPECT_EQ(dlg->InputEntries(), (std::vector<std::string>{kDefaultInputText, "Fake capture 1",
                                                             "Fake capture 2", "Fake capture 3"}));
    EXPECT_EQ(dlg->ComboBox3->itemData(2, Qt::ToolTipRole).toString().toStdString(),
              "About Fake capture 2");
    ASSERT_EQ(dlg->ComboBox4->count(), 4);
    EXPECT_EQ(dlg->ComboBox4->itemText(3).toStdString(), "Fake playback 3");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Device settings");
    EXPECT_EQ(dlg->size(), QSize(321, 271));
}

// Each chooser opens its device as a stream of its own role, so a sound server keeps a volume
// and a device for each of the four apart (the transmit drive never follows the speaker's).
TEST_F(DeviceDialog, EachChooserOpensAStreamOfItsOwnRole) {
    Create();
    struct Case {
        void (TForm2::*choose)(bool);
        bool capture;
        TWaveStreamRole role;
    };
    const Case cases[] = {
        {&TForm2::ChooseRxOutput, false, TWaveStreamRole::Speaker},
        {&TForm2::ChooseRxInput, true, TWaveStreamRole::IqInput},
        {&TForm2::ChooseTxOutput, false, TWaveStreamRole::IqOutput},
        {&TForm2::ChooseTxInput, true, TWaveStreamRole::Microphone},
    };
    for (const Case& c : cases) {
        if (c.capture)
            form->CloseWaveIn();
        else
            form->CloseWaveOut();
        (dlg.get()->*c.choose)(true);
        const auto* opened = c.capture ? svc.LastIn() : svc.LastOut();
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->Open);
        EXPECT_EQ(opened->Role, c.role);
    }
}

TEST_F(DeviceDialog, TheReceiverIsDesignedForTheSampleRateBeforeTheFirstDeviceOpens) {
    // A block may arrive as soon as a device is open: the receiver's filters must exist by then.
    std::vector<std::string> seen;
    svc.OnDeviceCall = [&](const std::string& what) {
        seen.push_back(what + (form->Rx->IfCount > 0 && form->IfBwHz == 2700 ? " designed" : ""));
    };
    Create();
    svc.OnDeviceCall = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"out open designed", "in open designed"}));
}

// The start-up's radio sync as the running program does it: the link is polled by the blocks
// the capture device delivers (a fake device clocked by a timer), through the window's own
// event pump; nothing polls the link on the test's behalf.
TEST_F(DeviceDialog, TheStartUpSyncIsCarriedByTheBlocksOfTheCaptureDevice) {
    host->Pump = nullptr;
    QTimer radio, clock;
    QObject::connect(&radio, &QTimer::timeout, [this] { sim.Service(0); });
    QObject::connect(&clock, &QTimer::timeout, [this] { svc.Advance(kFramesPerBlock); });
    radio.start(2);
    clock.start(20); // 20 polls of a reply's time-out are 400 ms
    Create();
    // Each command's echo and reply were read before the next command went out.
    const std::vector<std::string> log(form->Link.PortLog.begin(), form->Link.PortLog.end());
    const std::vector<std::string> want{
        "TX:AL~RW_PTT00",       "RX:AL~RW_PTT00 (same)",       "RX:OK",
        "TX:AL~RW_RXF14212000", "RX:AL~RW_RXF14212000 (same)", "RX:OK",
        "TX:AL~RW_RFG03",       "RX:AL~RW_RFG03 (same)",       "RX:OK",
        "TX:AL~RW_RFM00"};
    ASSERT_GE(log.size(), want.size() + 1);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 1 + want.size()), want);
    // Read by the blocks' polls: the last poll was a block's, not the fallback's that stands in
    // when no block comes (both times start at the open).
    EXPECT_GT(form->Link.LastBlockPollMs, form->Link.LastFallbackPollMs);
    EXPECT_TRUE(rec.Calls.empty());
    AwaitLines(4);
    EXPECT_EQ(sim.Lines(), (std::vector<std::string>{"AL~RW_PTT00", "AL~RW_RXF14212000",
                                                     "AL~RW_RFG03", "AL~RW_RFM00"}));
    radio.stop();
    clock.stop();
}

TEST_F(DeviceDialog, ACloseRequestedWhileTheRadioSyncsWaitsForTheSync) {
    form->show();
    bool asked = false;
    const auto pump = host->Pump;
    host->Pump = [&] {
        if (!asked && !sim.Lines().empty()) {
            asked = true;
            form->close();
        }
        pump();
    };
    Create();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(form->Closed); // the sequence ran on to its end with the port open
    AwaitLines(4);
    EXPECT_EQ(sim.Lines().back(), "AL~RW_RFM00");
    EXPECT_TRUE(PumpUntil([&] { return form->Closed; }));
    EXPECT_FALSE(form->ComOpen);
    EXPECT_TRUE(fs::exists(folder.Dir / "rvvesk.ini"));
}

TEST_F(DeviceDialog, ACloseRequestedInsideAStartUpBoxWaitsForTheStartUp) {
    form->RxOutput = "Unplugged playback";
    rec.OnShow = [&](const TRecordingNotifier::Call&) { form->close(); };
    Create();
    ASSERT_FALSE(rec.Calls.empty());
    EXPECT_FALSE(form->Closed); // the capture device and the port opened with nothing closed yet
    EXPECT_TRUE(PumpUntil([&] { return form->Closed; }));
    // The close ran last: nothing of the start-up was opened after it.
    EXPECT_FALSE(form->ComOpen);
    EXPECT_EQ(form->Link.ComHandle, nullptr);
    std::ifstream ini(folder.Dir / "rvvesk.ini");
    const std::string text{std::istreambuf_iterator<char>(ini), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("RxOutput=Unplugged playback"), std::string::npos);
}

TEST_F(DeviceDialog, UnlistedSavedDevicesOpenTheDefaultsForThisRunAndKeepTheirNames) {
    form->RxInput = "Unplugged capture";
    form->RxOutput = "Unplugged playback";
    form->TxInput = "Fake capture 2";
    form->TxOutput = "Gone too"; // transmit pair: selected, not opened, no box yet
    Create();
    EXPECT_EQ(
        rec.Calls,
        (std::vector<TRecordingNotifier::Call>{
            {Kind::Information, "Selected default output device.\nNot found: Unplugged playback"},
            {Kind::Information, "Selected default input device.\nNot found: Unplugged capture"}}));
    for (const auto& d : svc.Log())
        EXPECT_EQ(d.Device, WAVE_MAPPER);
    EXPECT_EQ(form->StatusText(0), "In : Default input device");
    EXPECT_EQ(form->StatusText(1), "Out : Default output device");
    EXPECT_EQ(dlg->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(dlg->ComboBox4->currentIndex(), 0);
    EXPECT_EQ(dlg->ComboBox3->currentIndex(), 2);
    // The settings file keeps every name, so each device is used again once it is back; an OK
    // that changed nothing keeps them too.
    dlg->show();
    dlg->Button1Click();
    EXPECT_EQ(Opened(), 2u);
    EXPECT_EQ(form->RxInput, "Unplugged capture");
    EXPECT_EQ(form->RxOutput, "Unplugged playback");
    EXPECT_EQ(form->TxInput, "Fake capture 2");
    EXPECT_EQ(form->TxOutput, "Gone too");
    form->close();
    ASSERT_TRUE(PumpUntil([&] { return form->Closed; }));
    std::ifstream ini(folder.Dir / "rvvesk.ini");
    const std::string text{std::istreambuf_iterator<char>(ini), std::istreambuf_iterator<char>()};
    for (const char* key :
         {"RxInput=Unplugged capture", "RxOutput=Unplugged playback", "TxOutput=Gone too"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

// PTT and TUNE would key the radio while its transmit signal goes to another device: both are
// refused with the error box while the saved I/Q output is missing, and work once it is back.
TEST_F(DeviceDialog, AMissingTransmitOutputRefusesPttAndTuneUntilItIsBack) {
    form->TxOutput = "Gone too";
    Create();
    AwaitLines(4);
    const std::size_t lines = sim.Lines().size();
    const std::size_t opened = Opened();
    const std::string box = std::string(kTxOutputMissingText) + "Gone too";
    for (const char* button : {"PTT", "TUNE"}) {
        SCOPED_TRACE(button);
        rec.Calls.clear();
        if (std::string(button) == "PTT")
            form->SpeedButton1Click();
        else
            form->SpeedButton2Click();
        EXPECT_EQ(rec.Calls, (std::vector<TRecordingNotifier::Call>{{Kind::Error, box}}));
        EXPECT_FALSE(form->Transmitting);
        EXPECT_EQ(Opened(), opened); // no device switched
        sim.Service(20);
        EXPECT_EQ(sim.Lines().size(), lines); // the radio was told nothing
    }
    // Plugged in again: the next PTT lists the devices anew and keys (each pump moves the
    // devices' clock by a block, so the output takes its silence).
    host->Pump = [this] {
        sim.Service(1);
        svc.Advance(kFramesPerBlock);
        PollSerial(*form, form->Link);
        TApplication::ProcessMessages();
    };
    svc.OutNames.push_back("Gone too");
    // Listed again, but gone by the time it opens (pulled after the list was made): the box of
    // the open names it, and the radio is told nothing.
    svc.FailOutOpen = {3};
    rec.Calls.clear();
    form->SpeedButton1Click();
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{std::string("Can not open the play device") +
                                                    kDeviceLineText + "Gone too" + kReasonLineText +
                                                    kOpenRefusedReason});
    EXPECT_FALSE(form->Transmitting);
    sim.Service(20);
    EXPECT_EQ(sim.Lines().size(), lines);
    svc.FailOutOpen.clear();
    rec.Calls.clear();
    form->SpeedButton1Click();
    EXPECT_TRUE(rec.Calls.empty());
    EXPECT_TRUE(form->Transmitting);
    EXPECT_EQ(svc.LastOut()->Device, 3u);
    form->SpeedButton1Click();
    EXPECT_FALSE(form->Transmitting);
    // Unplugged while keyed, and the list made anew: PTT off is never refused.
    form->SpeedButton1Click();
    ASSERT_TRUE(form->Transmitting);
    ASSERT_TRUE(sim.Model().ptt);
    svc.OutNames.pop_back();
    dlg->ListOutputDevices();
    form->SpeedButton1Click();
    EXPECT_TRUE(rec.Calls.empty());
    EXPECT_FALSE(form->Transmitting);
    sim.Service(20);
    EXPECT_FALSE(sim.Model().ptt);
}

// A transmit output that is there keys PTT without a box and without the devices listed again
// (a listing may wait on a sound server): the default one, chosen on a first start or by its
// entry's text, and a named one.
TEST_F(DeviceDialog, AListedTransmitOutputKeysWithoutAListingOfItsOwn) {
    host->Pump = [this] {
        sim.Service(1);
        svc.Advance(kFramesPerBlock);
        PollSerial(*form, form->Link);
        TApplication::ProcessMessages();
    };
    svc.OutNames = {"Out A", "Out B"};
    const struct {
        const char* saved;
        unsigned device; // as opened for transmitting
    } cases[] = {
        {"", WAVE_MAPPER},
        {kDefaultOutputText, WAVE_MAPPER},
        {"Out B", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        form->TxOutput = c.saved;
        Create();
        AwaitLines(4);
        rec.Calls.clear();
        const int listings = svc.OutListings;
        form->SpeedButton1Click();
        EXPECT_TRUE(rec.Calls.empty()) << rec.Calls.front().text;
        EXPECT_TRUE(form->Transmitting);
        EXPECT_EQ(svc.LastOut()->Device, c.device);
        EXPECT_EQ(svc.OutListings, listings);
        form->SpeedButton1Click();
        EXPECT_FALSE(form->Transmitting);
        dlg.reset();
    }
}

TEST_F(DeviceDialog, NamesAreMatchedAgainstTheListedEntries) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        unsigned failingCaps;
        std::string saved;
        int entry;
        unsigned device; // as opened
    };
    const Case cases[] = {
        {"named like the default entry",
         {"Default input device", "Real"},
         ~0u,
         "Default input device",
         0,
         WAVE_MAPPER},
        {"two with the same name: the first", {"Twin", "Twin"}, ~0u, "Twin", 1, 0},
        {"case matters", {"usb audio", "USB Audio"}, ~0u, "USB Audio", 2, 1},
        {"a failed query shifts no device", {"A", "B", "C"}, 1, "C", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        svc.InNames = c.names;
        svc.FailingIn = c.failingCaps;
        form->RxInput = c.saved;
        ports.clear();
        Create();
        EXPECT_TRUE(rec.Calls.empty());
        EXPECT_EQ(dlg->ComboBox1->currentIndex(), c.entry);
        ASSERT_NE(svc.LastIn(), nullptr);
        EXPECT_EQ(svc.LastIn()->Device, c.device);
        dlg.reset();
        form->CloseWaveIn();
        form->CloseWaveOut();
    }
}

TEST_F(DeviceDialog, OnlyListedPortsAreOpened) {
    TSimRadio other; // a working port the listing does not name
    ASSERT_TRUE(other.Ok());
    std::vector<std::string> opened;
    host->Opener = [&](const std::string& path, std::string& error) {
        opened.push_back(path);
        return OpenTermiosPort(path, error);
    };
    // A saved port the list does not hold opens nothing, neither itself nor another port.
    form->ComNoStr = other.SlavePath();
    Create();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(form->ComNoStr, other.SlavePath());
    EXPECT_FALSE(form->ComOpen);
    EXPECT_EQ(form->StatusText(2), "COM FAIL");
    EXPECT_EQ(MemoLines().back(), other.SlavePath() + " not found");
    EXPECT_EQ(dlg->ComboBox5->currentIndex(), -1);
    // OK with no port chosen keeps the saved one.
    dlg->Button1Click();
    EXPECT_EQ(form->ComNoStr, other.SlavePath());
    EXPECT_TRUE(opened.empty());
    other.Service(20);
    sim.Service(20);
    EXPECT_TRUE(other.Received().empty());
    EXPECT_TRUE(sim.Received().empty());
}

// A pseudo-terminal (the simulated radio) named in the settings is added to the system's
// listing, opened, and the radio brought in step.
TEST_F(DeviceDialog, ASavedPseudoTerminalIsListedAndOpens) {
    form->ComNoStr = sim.SlavePath();
    dlg = std::make_unique<TForm2>(*form, TPortLister{}, std::vector<TMixerProgram>{});
    AwaitLines(4);
    ASSERT_FALSE(dlg->Ports().empty());
    EXPECT_EQ(dlg->Ports().back(), sim.SlavePath());
    EXPECT_EQ(dlg->ComboBox5->currentText().toStdString(), sim.SlavePath());
    EXPECT_TRUE(form->ComOpen);
    EXPECT_EQ(sim.Lines(), (std::vector<std::string>{"AL~RW_PTT00", "AL~RW_RXF14212000",
                                                     "AL~RW_RFG03", "AL~RW_RFM00"}));
}

TEST_F(DeviceDialog, AnEmptyPortListLeavesTheRadioUncontrolled) {
    ports.clear();
    Create();
    EXPECT_EQ(form->ComNoStr, "");
    EXPECT_FALSE(form->ComOpen);
    EXPECT_EQ(MemoLines().back(), " Open fail");
    EXPECT_EQ(form->StatusText(2), "COM FAIL");
    EXPECT_EQ(dlg->ComboBox5->currentIndex(), -1);
    EXPECT_TRUE(rec.Calls.empty()); // a port failure brings no box
    // OK with the empty chooser makes no new attempt.
    const auto memo = MemoLines();
    dlg->Button1Click();
    EXPECT_EQ(MemoLines(), memo);
}

TEST_F(DeviceDialog, OkAppliesOnlyWhatChanged) {
    Create();
    AwaitLines(4);
    dlg->show();
    const auto memo = form->Link.PortLog.size();
    const auto inGeneration = form->WaveIn.Generation();

    dlg->Button1Click(); // nothing changed
    EXPECT_EQ(Opened(), 2u);
    EXPECT_EQ(form->WaveIn.Generation(), inGeneration);
    EXPECT_TRUE(form->WaveIn.IsOpen());
    EXPECT_TRUE(form->WaveOut.IsOpen());
    EXPECT_EQ(form->Link.PortLog.size(), memo);
    EXPECT_TRUE(form->ComOpen);
    EXPECT_FALSE(dlg->isVisible());

    dlg->show();
    dlg->ComboBox1->setCurrentIndex(2);
    dlg->ComboBox3->setCurrentIndex(3);
    dlg->ComboBox4->setCurrentIndex(1);
    // The notice shows over the dialog through the whole switch.
    std::vector<std::string> seen;
    svc.OnDeviceCall = [&](const std::string& what) {
        seen.push_back(what + (dlg->Panel1->isVisible() ? " notice" : ""));
    };
    dlg->Button1Click();
    svc.OnDeviceCall = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"out close notice", "in close notice",
                                              "out open notice", "in open notice"}));
    // Both receive devices closed and re-opened, output first; the transmit pair only stored.
    const auto log = svc.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_FALSE(log[0].Open);
    EXPECT_FALSE(log[1].Open);
    EXPECT_FALSE(log[2].Capture);
    EXPECT_EQ(log[2].Device, WAVE_MAPPER);
    EXPECT_TRUE(log[3].Capture);
    EXPECT_EQ(log[3].Device, 1u);
    EXPECT_EQ(form->RxInput, "Fake capture 2");
    EXPECT_EQ(form->StatusText(0), "In : Fake capture 2");
    EXPECT_EQ(form->TxInput, "Fake capture 3");
    EXPECT_EQ(form->TxOutput, "Fake playback 1");
    EXPECT_FALSE(dlg->Panel1->isVisible());
    EXPECT_TRUE(rec.Calls.empty());
}

// While a raw file plays the radio never gets the file's dial or mode: not from a port changed
// in the dialog, not around a mode chosen meanwhile. After the stop the radio on the new port
// gets the window's values, so the last lines it got are what the window shows.
TEST_F(DeviceDialog, APlayingFileNeverReachesTheRadioAndTheStopBringsTheRadioInStep) {
    TSimRadio other;
    ASSERT_TRUE(other.Ok()) << other.Error();
    ports = {sim.SlavePath(), other.SlavePath()};
    host->Pump = [&] {
        sim.Service(1);
        other.Service(1);
        PollSerial(*form, form->Link);
        TApplication::ProcessMessages();
    };
    form->FreqVesk = 3500000;
    form->Mode = form->RadioMode = MODE_LSB;
    Create();
    AwaitLines(4);
    EXPECT_EQ(sim.Lines(), (std::vector<std::string>{"AL~RW_PTT00", "AL~RW_RXF03500000",
                                                     "AL~RW_RFG03", "AL~RW_RFM01"}));

    // A version-1 file of 7 100 000 Hz USB.
    MainWindowState file;
    file.FreqVesk = 7100000;
    file.Mode = MODE_USB;
    auto bytes = BuildRawIqHeader(file, std::tm{});
    std::vector<char> data(bytes.begin(), bytes.end());
    data[kRawBlockCountAt] = 50;
    data.resize(data.size() + 51 * kBlockBytes);
    const std::string path = (folder.Dir / "file.dat").string();
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<long>(data.size()));
    ASSERT_TRUE(form->RawPlayer->StartRawPlay(path));
    ASSERT_EQ(form->FreqVesk, 7100000);

    dlg->show();
    dlg->ComboBox5->setCurrentIndex(1);
    dlg->Button1Click();
    ASSERT_EQ(form->ComNoStr, other.SlavePath());
    ASSERT_TRUE(form->ComOpen);
    form->ModeClick(MODE_AM);
    for (int i = 0; i < 20; ++i)
        host->Pump();
    const auto hasFileState = [](const std::vector<std::string>& lines) {
        return std::find(lines.begin(), lines.end(), "AL~RW_RXF07100000") != lines.end() ||
               std::find(lines.begin(), lines.end(), "AL~RW_RFM00") != lines.end();
    };
    // Neither the file's state nor the click reaches a radio while the file plays: the radio
    // on the new port is only unkeyed (a run that crashed may have left it keyed).
    EXPECT_EQ(other.Lines(), std::vector<std::string>{"AL~RW_PTT00"});
    EXPECT_EQ(sim.Lines().size(), 4u);

    // The stop: the window is back on 3.5 MHz LSB, and so is the radio.
    form->ToolButton48Click();
    ASSERT_EQ(form->RawPlayFile, nullptr);
    ASSERT_EQ(form->FreqVesk, 3500000);
    ASSERT_EQ(form->RadioMode, MODE_LSB);
    EXPECT_TRUE(PumpUntil(
        [&] {
            host->Pump();
            return other.Lines().size() >= 4;
        },
        std::chrono::seconds(5)));
    // The stop's sync sends what the radio was not told, and no second PTT off.
    EXPECT_EQ(other.Lines(), (std::vector<std::string>{"AL~RW_PTT00", "AL~RW_RXF03500000",
                                                       "AL~RW_RFG03", "AL~RW_RFM01"}));
    EXPECT_FALSE(hasFileState(sim.Lines()));
    // A second stop-and-start with nothing changed sends nothing more.
    for (int i = 0; i < 20; ++i)
        host->Pump();
    ASSERT_TRUE(form->RawPlayer->StartRawPlay(path));
    form->ToolButton48Click();
    for (int i = 0; i < 40; ++i)
        host->Pump();
    EXPECT_EQ(other.Lines().size(), 4u);
    EXPECT_TRUE(rec.Calls.empty());
}

TEST_F(DeviceDialog, OkAfterTheMainWindowClosedOpensNothing) {
    Create();
    AwaitLines(4);
    form->show();
    dlg->show();
    dlg->ComboBox1->setCurrentIndex(2);
    dlg->ComboBox5->setCurrentIndex(1);
    form->close(); // a termination signal while the dialog shows
    ASSERT_TRUE(form->Closed);
    const auto opened = Opened();
    const auto portLog = form->Link.PortLog.size();
    const std::string saved = form->RxInput;
    dlg->Button1Click();
    EXPECT_EQ(Opened(), opened);
    EXPECT_EQ(form->Link.PortLog.size(), portLog);
    EXPECT_FALSE(form->ComOpen);
    EXPECT_EQ(form->RxInput, saved);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(DeviceDialog, OkInsideTheCloseLeavesThePortToThePttOffLine) {
    Create();
    AwaitLines(4);
    form->show();
    dlg->show();
    dlg->ComboBox5->setCurrentIndex(1); // another port picked
    // An exchange the radio answers late: the close waits for the link, pumping events.
    WaitComIdle(*form, form->Link);
    sim.Script(TSimAction::Reply("OK", 20));
    ASSERT_TRUE(SendCommand(*form, form->Link, "AL~RW_RFM00"));
    form->Transmitting = true;
    bool clicked = false;
    QTimer::singleShot(0, dlg.get(), [&] {
        clicked = true;
        dlg->Button1Click();
    });
    form->close();
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(form->Closed);
    AwaitLines(5);
    EXPECT_EQ(sim.Lines().back(), "AL~RW_PTT00");
    EXPECT_EQ(form->ComNoStr, sim.SlavePath()); // no other port opened while closing
}

TEST_F(DeviceDialog, EventsInsideTheDeviceSwitchNeitherRepeatItNorCloseUnderIt) {
    Create();
    form->show();
    dlg->show();
    dlg->ComboBox1->setCurrentIndex(3);
    // Run by the switch's own event pump: another OK and a close request.
    QTimer::singleShot(0, form.get(), [this] {
        dlg->Button1Click();
        form->close();
    });
    dlg->Button1Click();
    EXPECT_EQ(Opened(), 4u); // one switch: both closed, both opened once
    EXPECT_TRUE(svc.LastIn()->Open);
    EXPECT_EQ(svc.LastIn()->Device, 2u);
    EXPECT_FALSE(form->Closed);
    EXPECT_TRUE(PumpUntil([&] { return form->Closed; }));
}

TEST_F(DeviceDialog, CancelKeepsTheDevicesButNotThePortPick) {
    Create();
    AwaitLines(4);
    const std::size_t lines = sim.Lines().size();
    dlg->show();
    dlg->ComboBox1->setCurrentIndex(3);
    dlg->ComboBox5->setCurrentIndex(1);
    dlg->Button2Click();
    EXPECT_EQ(form->RxInput, kDefaultInputText);
    EXPECT_EQ(form->ComNoStr, sim.SlavePath());
    EXPECT_EQ(Opened(), 2u);

    // Shown again: the device chooser is back on the saved name, the port pick stays and the
    // next OK applies it.
    dlg->show();
    EXPECT_EQ(dlg->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(dlg->ComboBox5->currentIndex(), 1);
    dlg->Button1Click();
    EXPECT_EQ(Opened(), 2u);
    EXPECT_EQ(form->ComNoStr, ports[1]);
    EXPECT_FALSE(form->ComOpen);
    EXPECT_EQ(MemoLines().back(), ports[1] + " Open fail");
    EXPECT_EQ(form->StatusText(2), "COM FAIL");
    EXPECT_EQ(sim.Lines().size(), lines); // the closed port drops the radio's lines

    // The failed port again: no new attempt; another one and back: a retry.
    const auto memo = MemoLines();
    dlg->show();
    dlg->Button1Click();
    EXPECT_EQ(MemoLines(), memo);
    dlg->show();
    dlg->ComboBox5->setCurrentIndex(0);
    dlg->Button1Click();
    EXPECT_TRUE(form->ComOpen);
    EXPECT_EQ(form->StatusText(2), sim.SlavePath());
    // The radio on the port opened again is unkeyed first, then brought in step.
    AwaitLines(lines + 4);
    EXPECT_EQ(
        std::vector<std::string>(sim.Lines().begin() + static_cast<long>(lines), sim.Lines().end()),
        (std::vector<std::string>{"AL~RW_PTT00", "AL~RW_RXF14212000", "AL~RW_RFG03",
                                  "AL~RW_RFM00"}));
}

TEST_F(DeviceDialog, OkWhileTransmittingStoresTheReceivePairForLater) {
    Create();
    form->Transmitting = true;
    dlg->show();
    dlg->ComboBox2->setCurrentIndex(2);
    dlg->Button1Click();
    EXPECT_EQ(Opened(), 2u); // the open pair is left to the transmit chain
    EXPECT_TRUE(form->WaveIn.IsOpen());
    EXPECT_EQ(form->RxOutput, "Fake playback 2");
    EXPECT_TRUE(dlg->RxDevicesPending);

    // The switch back to receive opens the stored pair and ends the pending state.
    form->Transmitting = false;
    form->CloseWaveOut();
    form->CloseWaveIn();
    dlg->ChooseRxOutput(true);
    dlg->ChooseRxInput(true);
    EXPECT_EQ(svc.LastOut()->Device, 1u);
    EXPECT_FALSE(dlg->RxDevicesPending);
}

TEST_F(DeviceDialog, OkWhileTransmittingKeepsThePortThatCanUnkeyTheRadio) {
    Create();
    ASSERT_TRUE(form->ComOpen);
    const std::string keyedPort = form->ComNoStr;
    form->Transmitting = true;
    dlg->show();
    dlg->ComboBox5->setCurrentIndex(1); // another port
    dlg->Button1Click();
    EXPECT_EQ(form->ComNoStr, keyedPort);
    EXPECT_TRUE(form->ComOpen);
    EXPECT_EQ(dlg->ComboBox5->currentText().toStdString(), keyedPort);
    form->Transmitting = false;
}

TEST_F(DeviceDialog, UpdatingTheListAfterADeviceVanished) {
    form->RxInput = "Fake capture 2";
    form->TxOutput = "Fake playback 3";
    Create();
    ASSERT_EQ(svc.LastIn()->Device, 1u);
    dlg->show();
    svc.InNames = {"Fake capture 1", "Fake capture 3"};
    svc.OutNames = {"Fake playback 1"};
    dlg->Label6Click();
    // The choosers show the default entries; the saved names stay for when the devices are
    // back; nothing is re-opened, no box.
    EXPECT_EQ(dlg->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->RxInput, "Fake capture 2");
    EXPECT_EQ(form->TxOutput, "Fake playback 3");
    EXPECT_EQ(dlg->ComboBox1->count(), 3);
    EXPECT_EQ(Opened(), 2u);
    EXPECT_TRUE(rec.Calls.empty());
    dlg->Button2Click();
    EXPECT_EQ(form->RxInput, "Fake capture 2");
    // OK right after: the chooser shows what the saved name stands for, so nothing changes.
    dlg->show();
    dlg->Button1Click();
    EXPECT_EQ(Opened(), 2u);
    EXPECT_EQ(svc.LastIn()->Device, 1u);
}

// Devices that failed to open keep their names in the status bar, marked, the tool tip holding
// the whole text; an OK with the same names opens what is not open, and only that, without a box.
TEST_F(DeviceDialog, OkWithTheSameNamesOpensWhatIsNotOpen) {
    form->RxInput = "Fake capture 2";
    form->RxOutput = "Fake playback 3";
    svc.FailInOpen = {1};
    svc.FailOutOpen = {2};
    Create();
    const std::string reason = std::string(kReasonLineText) + kOpenRefusedReason;
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{
                  "Can not open the play device\nDevice: Fake playback 3" + reason,
                  "Can not open the recoding device\nDevice: Fake capture 2" + reason}));
    EXPECT_EQ(form->StatusText(0), "In : Fake capture 2 (not open)");
    EXPECT_EQ(form->StatusText(1), "Out : Fake playback 3 (not open)");
    EXPECT_EQ(form->StatusTip(1), "Out : Fake playback 3 (not open)");
    svc.FailInOpen.clear();
    svc.FailOutOpen.clear();
    rec.Calls.clear();
    const std::size_t opened = Opened();
    dlg->show();
    dlg->Button1Click();
    EXPECT_TRUE(form->CaptureDeviceOpen());
    EXPECT_TRUE(form->PlaybackDeviceOpen());
    EXPECT_EQ(svc.LastIn()->Device, 1u);
    EXPECT_EQ(svc.LastOut()->Device, 2u);
    EXPECT_EQ(Opened(), opened + 2);
    EXPECT_EQ(form->StatusText(0), "In : Fake capture 2");
    EXPECT_EQ(form->StatusText(1), "Out : Fake playback 3");
    EXPECT_TRUE(rec.Calls.empty());
    // Open now: a second OK leaves them running.
    dlg->show();
    dlg->Button1Click();
    EXPECT_EQ(Opened(), opened + 2);
}

// No capture device, so no block polls the link: its own polls, on the clock, carry the start-up
// sync; the status bar names no device that did not open; a capture device chosen later opens
// without repeating what the radio was told.
TEST_F(DeviceDialog, WithoutCaptureTheRadioIsStillBroughtInStep) {
    svc.FailInOpen = {WAVE_MAPPER};
    host->Pump = [this] { sim.Service(1); };
    const auto start = std::chrono::steady_clock::now();
    Create();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(rec.Texts(),
              std::vector<std::string>{std::string("Can not open the recoding device\nDevice: ") +
                                       kDefaultInputText + kReasonLineText + kOpenRefusedReason});
    EXPECT_EQ(form->StatusText(0), "In : Default input device (not open)");
    EXPECT_EQ(form->StatusText(1), "Out : Default output device");
    EXPECT_TRUE(form->ComOpen);
    sim.Service(20);
    const std::vector<std::string> sync{"AL~RW_PTT00", "AL~RW_RXF14212000", "AL~RW_RFG03",
                                        "AL~RW_RFM00"};
    EXPECT_EQ(sim.Lines(), sync);

    svc.FailInOpen.clear();
    dlg->show();
    dlg->ComboBox1->setCurrentIndex(2);
    dlg->Button1Click();
    EXPECT_TRUE(form->CaptureDeviceOpen());
    EXPECT_EQ(form->StatusText(0), "In : Fake capture 2");
    sim.Service(20);
    EXPECT_EQ(sim.Lines(), sync);
}

TEST_F(DeviceDialog, ThePortLogIsCapped) {
    Create();
    for (int i = 0; i < 2100; ++i)
        AppendPortLog(form->Link, "RX:" + std::to_string(i));
    const auto lines = MemoLines();
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kPortMemoLines));
    EXPECT_EQ(lines.back(), "RX:2099");
    // Beyond the client area: kept, not shown.
    EXPECT_GE(dlg->Memo1->geometry().left(), dlg->width());
}

TEST_F(DeviceDialog, ShowingCentresOnTheMainWindowWithinTheDesktop) {
    Create();
    form->setGeometry(100, 80, 500, 400);
    form->show();
    dlg->show();
    const QRect desk = DesktopRect();
    const QRect owner = OuterGeometry(*form);
    const QRect mine = OuterGeometry(*dlg);
    const TWindowPos want =
        CenterOnForm({owner.x(), owner.y(), owner.width(), owner.height()}, mine.width(),
                     mine.height(), {desk.x(), desk.y(), desk.width(), desk.height()});
    EXPECT_EQ(mine.topLeft(), QPoint(want.Left, want.Top));
    EXPECT_FALSE(dlg->Panel1->isVisible());
    if (const char* dir = std::getenv("RVV_SCREENSHOT_DIR")) {
        dlg->grab().save(QString::fromStdString((fs::path(dir) / "device_dialog.png").string()));
        dlg->Panel1->show();
        dlg->grab().save(QString::fromStdString((fs::path(dir) / "device_notice.png").string()));
    }
}

TEST_F(DeviceDialog, TheSoundSettingsLinkStartsTheFirstMixerFound) {
    // A mixer on PATH that notes its arguments: started directly, so the argument with a
    // space and a quote arrives as one.
    const fs::path marker = folder.Dir / "started";
    const fs::path mixer = folder.Dir / "rvv-test-mixer";
    {
        std::ofstream out(mixer);
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << marker.string() << "'\n";
    }
    fs::permissions(mixer, fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder.Dir.string() + ":" + oldPath).c_str(), 1);
    ports.clear();
    dlg = std::make_unique<TForm2>(
        *form, [this] { return ports; },
        std::vector<TMixerProgram>{{"rvv-no-such-mixer", {}},
                                   {"rvv-test-mixer", {"a b'; touch x"}}});
    EXPECT_TRUE(dlg->SndVolFound);
    dlg->Label5Click();
    const bool started = PumpUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; });
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    std::ifstream in(marker);
    std::string arg((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(arg, "a b'; touch x");

    // None found: not flagged, and the click does nothing.
    dlg.reset();
    form->CloseWaveIn();
    form->CloseWaveOut();
    TForm2 none(
        *form, [] { return std::vector<std::string>{}; },
        std::vector<TMixerProgram>{{"rvv-no-such-mixer", {}}});
    EXPECT_FALSE(none.SndVolFound);
    none.Label5Click();
}

} // namespace
