// The main window's transmit and tuning wiring: the PTT and TUNE buttons key the simulated
// radio and switch the sound devices, the CW key follows the mouse, the wheel and the keys
// typed in the window tune; a close while keyed or tuning leaves the radio unkeyed.
#include "mainwindow/main_window.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <csignal>
#include <set>
#include <thread>

#include "common/freq_text.h"
#include "platform/app/quit_signals.h"
#include "platform/wave/device_watch.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/support/test_application.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kRxEntry = 1; // list entries of the receive pair (service device 0)
constexpr int kTxEntry = 2; // and of the transmit pair (service device 1)

// Choosers as the device dialog's: each opens its device on the form.
class TestChoosers : public QObject, public IDeviceChoosers {
public:
    explicit TestChoosers(TForm1& form) : form_(form) {}
    std::function<void(const char*)> OnChoose;
    void ChooseRxInput(bool apply) override { Open("rx in", apply, true, kRxEntry); }
    void ChooseRxOutput(bool apply) override { Open("rx out", apply, false, kRxEntry); }
    void ChooseTxInput(bool apply) override { Open("tx in", apply, true, kTxEntry); }
    void ChooseTxOutput(bool apply) override { Open("tx out", apply, false, kTxEntry); }

private:
    void Open(const char* which, bool apply, bool capture, int entry) {
        if (OnChoose)
            OnChoose(which);
        if (!apply)
            return;
        if (capture)
            form_.OpenWaveIn(entry);
        else
            form_.OpenWaveOut(entry);
        // The status panel as the dialog sets it: the device's name, marked when not open.
        form_.ShowDeviceStatus(capture, (capture ? "Fake capture " : "Fake playback ") +
                                            std::to_string(entry));
    }
    TForm1& form_;
};

// The scripted service, calling OnCommand (when set) at the start of each command to a device:
// an open, start, stop, pause, reset or close; not a write, a queued buffer or a status.
class TCommandNotingWave : public TFakeWaveService {
public:
    std::function<void(const char*)> OnCommand;

    MMRESULT waveInOpenAs(TWaveStreamRole role, HWAVEIN* h, unsigned device, const WAVEFORMATEX& f,
                          TWaveCallback cb, std::uintptr_t i) override {
        Note("in open");
        return TFakeWaveService::waveInOpenAs(role, h, device, f, cb, i);
    }
    MMRESULT waveOutOpenAs(TWaveStreamRole role, HWAVEOUT* h, unsigned device,
                           const WAVEFORMATEX& f, TWaveCallback cb, std::uintptr_t i) override {
        Note("out open");
        return TFakeWaveService::waveOutOpenAs(role, h, device, f, cb, i);
    }
    MMRESULT waveInStart(HWAVEIN h) override { return Note("in start"), Base::waveInStart(h); }
    MMRESULT waveInStop(HWAVEIN h) override { return Note("in stop"), Base::waveInStop(h); }
    MMRESULT waveInReset(HWAVEIN h) override { return Note("in reset"), Base::waveInReset(h); }
    MMRESULT waveInClose(HWAVEIN h) override { return Note("in close"), Base::waveInClose(h); }
    MMRESULT waveOutPause(HWAVEOUT h) override { return Note("out pause"), Base::waveOutPause(h); }
    MMRESULT waveOutReset(HWAVEOUT h) override { return Note("out reset"), Base::waveOutReset(h); }
    MMRESULT waveOutClose(HWAVEOUT h) override { return Note("out close"), Base::waveOutClose(h); }

private:
    using Base = TFakeWaveService;
    void Note(const char* what) {
        if (OnCommand)
            OnCommand(what);
    }
};

struct Form1Transmit : ::testing::Test {
    TempProgramFolder folder;
    TCommandNotingWave svc;
    TRecordingNotifier rec;
    std::unique_ptr<PumpedRadio> radio;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TestChoosers> choosers;
    QTimer clock; // the sound service's clock: one block every few milliseconds

    void SetUp() override {
        TestApp();
        ClearQuitRequest(); // a quit request left by an earlier test would abandon every wait
        radio = std::make_unique<PumpedRadio>();
        ASSERT_TRUE(radio->sim.Ok()) << radio->sim.Error();
    }
    void Start(const std::string& ini = "") {
        if (!ini.empty())
            folder.WriteIni(ini);
        form = std::make_unique<TForm1>(nullptr, svc, rec);
        choosers = std::make_unique<TestChoosers>(*form);
        form->SetDeviceChoosers(choosers.get(), choosers.get());
        form->ApplySampleRate();
        ASSERT_TRUE(form->OpenWaveOut(kRxEntry));
        ASSERT_TRUE(form->OpenWaveIn(kRxEntry));
        ASSERT_TRUE(radio->Connect(*form));
        QObject::connect(&clock, &QTimer::timeout, [this] { svc.Advance(kFramesPerBlock); });
        clock.start(5);
        form->show();
    }
    void TearDown() override {
        clock.stop();
        form.reset();
        choosers.reset();
        TApplication::ProcessMessages(); // what the closes posted
    }
    const Lines& RadioLines() { return radio->sim.Lines(); }
    // The radio's lines after the first `from`, once it has `count` of them (bounded).
    Lines LinesFrom(std::size_t from, std::size_t count) {
        radio->AwaitLines(from + count);
        const Lines& all = RadioLines();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }
    static std::string Box() { return kTxOutOfRangeText; }
};

TEST_F(Form1Transmit, APttClickKeysTheRadioOnTheTransmitPairAndASecondClickUnkeysIt) {
    Start();
    // Inside the switch: the switching look, every sequence control disabled.
    bool switchingLook = false;
    choosers->OnChoose = [&](const char* which) {
        if (std::string(which) == "tx out")
            switchingLook = form->PttGlyph == 2 && form->PttFontSize == 10 &&
                            !form->SpeedButton1->isEnabled() && !form->SpeedButton2->isEnabled() &&
                            !form->SpeedButton3->isEnabled() && !form->SpeedButton5->isEnabled();
    };
    EXPECT_EQ(form->PttGlyph, 0);
    form->SpeedButton1->click();
    EXPECT_TRUE(switchingLook);
    EXPECT_TRUE(form->Transmitting);
    EXPECT_EQ(LinesFrom(0, 3), (Lines{"AL~RW_PWR00", "AL~RW_RXF14200000", "AL~RW_PTT01"}));
    EXPECT_TRUE(radio->sim.Model().ptt);
    EXPECT_EQ(form->PttGlyph, 1);
    EXPECT_EQ(form->PttFontSize, 12);
    EXPECT_EQ(form->PttFontColour, kPttTransmitting.FontColour);
    EXPECT_TRUE(form->SpeedButton1->isEnabled());
    EXPECT_FALSE(form->SpeedButton2->isEnabled());
    EXPECT_FALSE(form->SpeedButton3->isEnabled());
    EXPECT_FALSE(form->SpeedButton5->isEnabled());
    EXPECT_TRUE(form->Panel3->isEnabled());
    EXPECT_EQ(svc.LastIn()->Device, 1u);
    EXPECT_EQ(svc.LastOut()->Device, 1u);
    // The transmit chain feeds the transmit output block by block.
    const std::size_t played = svc.LastOut()->Played.size();
    ASSERT_TRUE(PumpUntil([&] { return svc.LastOut()->Played.size() > played + kBlockBytes; }));
    EXPECT_TRUE(PumpUntil([&] { return form->LampColor == kLampTx; }));

    form->SpeedButton1->click();
    EXPECT_FALSE(form->Transmitting);
    EXPECT_EQ(LinesFrom(3, 3), (Lines{"AL~RW_PTT00", "AL~RW_RFG03", "AL~RW_RXF14212000"}));
    EXPECT_FALSE(radio->sim.Model().ptt);
    EXPECT_EQ(svc.LastIn()->Device, 0u);
    EXPECT_EQ(svc.LastOut()->Device, 0u);
    EXPECT_TRUE(svc.LastIn()->Started);
    EXPECT_EQ(form->PttGlyph, 0);
    EXPECT_EQ(form->PttFontColour, kPttReceiving.FontColour);
    const std::vector<QWidget*> controls = {form->SpeedButton1, form->SpeedButton2,
                                            form->SpeedButton3, form->SpeedButton5, form->Panel3};
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(rec.Calls.empty());
}

// The PTT caption shows its look's colour while the button can be pressed; disabled (here by a
// raw recording) it is drawn as any disabled button, in the style's disabled colour.
TEST_F(Form1Transmit, ADisabledPttIsDrawnWithoutItsLooksColour) {
    Start();
    QToolButton* ptt = form->SpeedButton1;
    ASSERT_EQ(form->PttFontColour, kPttReceiving.FontColour);
    // The button as drawn, and as drawn with the application's palette in place of its own.
    const auto drawn = [ptt] {
        const QImage own = ptt->grab().toImage();
        const QPalette kept = ptt->palette();
        ptt->setPalette(QApplication::palette(ptt));
        const QImage plain = ptt->grab().toImage();
        ptt->setPalette(kept);
        return std::pair{own, plain};
    };
    const auto [enabledOwn, enabledPlain] = drawn();
    EXPECT_FALSE(enabledOwn == enabledPlain) << "the enabled caption shows its colour";
    ASSERT_TRUE(form->RawRecorder->StartRawRecord());
    ASSERT_FALSE(ptt->isEnabled());
    const auto [disabledOwn, disabledPlain] = drawn();
    EXPECT_TRUE(disabledOwn == disabledPlain) << "the disabled caption shows the look's colour";
    form->RawRecorder->StopRawRecord();
    EXPECT_TRUE(ptt->isEnabled());
    EXPECT_TRUE(rec.Calls.empty());
}

TEST_F(Form1Transmit, ARefusedPttShowsTheBoxOnceReceivingAgain) {
    Start();
    radio->sim.Script(TSimAction::Reply("OK"));
    radio->sim.Script(TSimAction::Reply("OK"));
    radio->sim.Script(TSimAction::Reply("NG"));
    bool receivingAtBox = false;
    rec.OnShow = [&](const TRecordingNotifier::Call&) {
        receivingAtBox = !form->Transmitting && svc.LastIn()->Device == 0u && svc.LastIn()->Open &&
                         form->PttGlyph == 0;
    };
    form->SpeedButton1->click();
    EXPECT_FALSE(form->Transmitting);
    ASSERT_EQ(rec.Texts(), Lines{Box()});
    EXPECT_TRUE(receivingAtBox);
    // The radio never left receive: no RF gain goes back to it.
    EXPECT_EQ(LinesFrom(3, 3), (Lines{"AL~RW_PTT00", "AL~RW_RXF14212000"}));
}

TEST_F(Form1Transmit, TuneRunsTheTunerInCwAndRestoresModeGainAndDial) {
    Start();
    form->SpeedButton2->click();
    EXPECT_EQ(LinesFrom(0, 6), (Lines{"AL~RW_RFM02", "AL~RW_RXF14200000", "AL~RS_TUN",
                                      "AL~RW_RFM00", "AL~RW_RFG03", "AL~RW_RXF14212000"}));
    EXPECT_EQ(radio->sim.Model().tunerRuns, 1);
    EXPECT_FALSE(form->Transmitting);
    EXPECT_EQ(form->RadioMode, MODE_USB);
    EXPECT_EQ(form->FreqIQ, -12000);
    EXPECT_EQ(form->PttGlyph, 0);
    EXPECT_TRUE(form->Panel3->isEnabled());
    EXPECT_EQ(svc.LastIn()->Device, 0u);
}

TEST_F(Form1Transmit, AModeChosenDuringATunerRunIsTheModeTheRadioEndsIn) {
    Start();
    radio->sim.Script(TSimAction::Reply("OK"));
    radio->sim.Script(TSimAction::Reply("OK"));
    radio->sim.Script(TSimAction::Reply("OK", 100)); // the tuner takes a while
    choosers->OnChoose = [&](const char* which) {
        if (std::string(which) == "tx in")
            QTimer::singleShot(20, form.get(), [&] { form->MenuItem(1, MODE_AM)->trigger(); });
    };
    form->SpeedButton2->click();
    EXPECT_EQ(form->Mode, MODE_AM);
    EXPECT_EQ(form->RadioMode, MODE_AM);
    // No mode line in the middle of the run; the run ends in the mode chosen.
    EXPECT_EQ(LinesFrom(0, 6), (Lines{"AL~RW_RFM02", "AL~RW_RXF14200000", "AL~RS_TUN",
                                      "AL~RW_RFM04", "AL~RW_RFG03", "AL~RW_RXF14212000"}));
    EXPECT_EQ(radio->sim.Model().mode, "04");
}

// A mode chosen after the run's own mode line went out (here while the receive pair opens
// again) is sent once the run has ended.
TEST_F(Form1Transmit, AModeChosenWhileATunerRunEndsReachesTheRadio) {
    Start();
    bool chosen = false;
    choosers->OnChoose = [&](const char* which) {
        if (std::string(which) == "rx out" && !chosen) {
            chosen = true;
            form->MenuItem(1, MODE_AM)->trigger();
        }
    };
    form->SpeedButton2->click();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(LinesFrom(0, 7),
              (Lines{"AL~RW_RFM02", "AL~RW_RXF14200000", "AL~RS_TUN", "AL~RW_RFM00", "AL~RW_RFG03",
                     "AL~RW_RXF14212000", "AL~RW_RFM04"}));
    EXPECT_EQ(form->RadioMode, MODE_AM);
    EXPECT_EQ(radio->sim.Model().mode, "04");
}

// A tuner that answers after 20 s: a close one second into the run ends it at once, puts the
// radio back and closes the program within 2 s; the transmit output plays nothing more.
TEST_F(Form1Transmit, ACloseDuringATunerRunEndsItAtOnceAndLeavesTheRadioUnkeyed) {
    using Clock = std::chrono::steady_clock;
    Start();
    radio->sim.Script(TSimAction::Reply("OK"));
    radio->sim.Script(TSimAction::Reply("OK"));
    radio->sim.Script(TSimAction::Reply("OK", 4000)); // about 20 s of services
    bool closeDeferred = false;
    Clock::time_point closedAt{};
    std::size_t playedAtClose = 0, txOut = 0; // the transmit output's entry in the log
    choosers->OnChoose = [&](const char* which) {
        if (std::string(which) == "tx in")
            QTimer::singleShot(1000, form.get(), [&] {
                const auto log = svc.Log();
                for (std::size_t i = 0; i < log.size(); ++i)
                    if (!log[i].Capture)
                        txOut = i;
                playedAtClose = log[txOut].Played.size();
                closedAt = Clock::now();
                closeDeferred = !form->close();
            });
    };
    form->SpeedButton2->click();
    EXPECT_TRUE(closeDeferred);
    EXPECT_EQ(radio->sim.Model().tunerRuns, 1);
    EXPECT_TRUE(PumpUntil([&] { return form->Closed; }));
    EXPECT_LT(Clock::now() - closedAt, std::chrono::seconds(2));
    EXPECT_EQ(LinesFrom(3, 3), (Lines{"AL~RW_RFM00", "AL~RW_RFG03", "AL~RW_RXF14212000"}));
    EXPECT_FALSE(radio->sim.Model().ptt);
    EXPECT_EQ(radio->sim.Model().mode, "00");
    EXPECT_EQ(form->KeyLevel, 0.0);
    ASSERT_EQ(svc.Log()[txOut].Device, 1u);
    EXPECT_LE(svc.Log()[txOut].Played.size(), playedAtClose + kBlockBytes); // one in flight
    // A click after the close starts nothing.
    form->SpeedButton1->click();
    form->SpeedButton2->click();
    EXPECT_EQ(RadioLines().size(), 6u);
}

void Mouse(QWidget* w, QEvent::Type type); // a mouse event of `type` sent to the widget

// Every end of a transmission, on every path the window has, writes the unkeying line to the
// radio before any command to a sound device, also when each device command is held for a while
// (a device that does not answer, its command bounded by the backend): the radio gets PTT off
// at once, the devices are waited for afterwards, once each, and a close ends within its bound.
TEST_F(Form1Transmit, EveryEndUnkeysTheRadioBeforeAnyCommandToASoundDevice) {
    using Clock = std::chrono::steady_clock;
    enum class End { Click, TuneEnds, CwKey, Close, Signal, OutputFails };
    struct Case {
        const char* name;
        End end;
        int signal;        // End::Signal
        const char* unkey; // the radio's unkeying line
    } cases[] = {
        {"PTT click", End::Click, 0, "AL~RW_PTT00"},
        {"TUNE ends", End::TuneEnds, 0, "AL~RW_RFM00"},
        {"CW key held, PTT click", End::CwKey, 0, "AL~RW_PTT00"},
        {"window closed", End::Close, 0, "AL~RW_PTT00"},
        {"SIGTERM", End::Signal, SIGTERM, "AL~RW_PTT00"},
        {"SIGINT", End::Signal, SIGINT, "AL~RW_PTT00"},
        {"SIGHUP", End::Signal, SIGHUP, "AL~RW_PTT00"},
        {"the I/Q output fails", End::OutputFails, 0, "AL~RW_PTT00"},
    };
    // Each device command after the end is held this long, once per device, as the backend
    // holds the first command to a device that does not answer.
    constexpr auto kHeld = std::chrono::milliseconds(400);
    for (const bool stuck : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (stuck ? ", devices that do not answer" : ""));
            radio = std::make_unique<PumpedRadio>();
            ASSERT_TRUE(radio->sim.Ok()) << radio->sim.Error();
            rec.Calls.clear();
            std::filesystem::remove(folder.Ini()); // what an earlier case's close saved
            Start(c.end == End::CwKey ? "[Radio]\r\nMode=2\r\n" : "");
            TQuitSignals quit([&] { form->close(); });
            ASSERT_TRUE(quit.Installed());
            bool ended = false;
            std::vector<std::string> commands; // "<command>: unkeyed" or "<command>: keyed"
            std::set<bool> heldDevices;        // directions already held once
            Clock::time_point endedAt{};
            Clock::time_point unkeyedAt{}; // when the first command found the line written
            const auto unkeyWritten = [&] {
                const auto& log = form->Link.PortLog;
                return std::find(log.begin(), log.end(), std::string("TX:") + c.unkey) != log.end();
            };
            svc.OnCommand = [&](const char* what) {
                if (!ended)
                    return;
                const bool unkeyed = unkeyWritten();
                if (unkeyed && unkeyedAt == Clock::time_point{})
                    unkeyedAt = Clock::now();
                commands.push_back(std::string(what) + (unkeyed ? ": unkeyed" : ": keyed"));
                const bool capture = std::string(what).starts_with("in");
                if (stuck && heldDevices.insert(capture).second)
                    std::this_thread::sleep_for(kHeld);
            };
            const auto end = [&] {
                ended = true;
                endedAt = Clock::now();
            };
            if (c.end == End::TuneEnds) {
                radio->sim.Script(TSimAction::Reply("OK"));
                radio->sim.Script(TSimAction::Reply("OK"));
                radio->sim.Script(TSimAction::Reply("OK", 40));
                // The tuner's answer ends the run; the end is the last radio wait before it.
                QTimer watch;
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    if (!ended && radio->sim.Model().tunerRuns > 0)
                        end();
                });
                watch.start(1);
                form->SpeedButton2->click();
            } else {
                form->SpeedButton1->click();
                ASSERT_TRUE(form->Transmitting);
                ASSERT_TRUE(radio->sim.Model().ptt);
                if (c.end == End::CwKey) {
                    Mouse(form->Image6, QEvent::MouseButtonPress);
                    ASSERT_EQ(form->KeyLevel, kCwKeyDownLevel);
                }
                end();
                switch (c.end) {
                case End::Click:
                case End::CwKey:
                    form->SpeedButton1->click();
                    break;
                case End::Close:
                    form->close();
                    break;
                case End::Signal:
                    std::raise(c.signal);
                    break;
                case End::OutputFails:
                    svc.FailOutWritesAfter[1] = 0;
                    break;
                case End::TuneEnds:
                    break;
                }
            }
            const bool closes = c.end == End::Close || c.end == End::Signal;
            EXPECT_TRUE(PumpUntil([&] {
                return closes ? form->Closed
                              : !form->Transmitting && !form->Transmit.Running() &&
                                    form->PlaybackDeviceOpen() && form->CaptureDeviceOpen() &&
                                    (c.end != End::OutputFails || !rec.Calls.empty());
            }));
            // The close's own time, before the radio's last lines are awaited below.
            const Clock::duration closeTook = Clock::now() - endedAt;
            EXPECT_TRUE(ended);
            ASSERT_FALSE(commands.empty());
            for (const std::string& command : commands)
                EXPECT_TRUE(command.ends_with(": unkeyed")) << command;
            radio->AwaitLines(RadioLines().size() + 1);
            EXPECT_FALSE(radio->sim.Model().ptt);
            EXPECT_EQ(form->KeyLevel, 0.0);
            if (closes) { // each device waited for once: the bound holds with a margin
                EXPECT_LT(closeTook, std::chrono::seconds(4));
            }
            if (c.end == End::OutputFails) {
                ASSERT_EQ(rec.Texts().size(), 1u);
                EXPECT_TRUE(rec.Texts().front().starts_with(kTxOutputLostText));
            } else {
                EXPECT_EQ(rec.Texts(), std::vector<std::string>{});
            }
            svc.OnCommand = nullptr;
            svc.FailOutWritesAfter.clear();
            clock.stop();
            clock.disconnect();
            form.reset();
            choosers.reset();
            TApplication::ProcessMessages();
            ClearQuitRequest();
        }
    }
}

// A speaker that does not open on the way back to receive (its box said) is not left closed
// for good: once it has been closed for a period it is opened again, every period, until it
// opens; a switch of devices in between is never disturbed.
TEST_F(Form1Transmit, ASpeakerClosedWhileReceivingIsOpenedAgainUntilItWorks) {
    Start();
    form->ShowDeviceStatus(false, "Fake playback 1");
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    svc.FailOutOpen = {0};
    form->SpeedButton1->click();
    ASSERT_FALSE(form->Transmitting);
    EXPECT_FALSE(form->PlaybackDeviceOpen());
    ASSERT_EQ(rec.Texts().size(), 1u);
    EXPECT_TRUE(rec.Texts().front().starts_with("Can not open the play device"));
    PumpUntil([] { return false; }, std::chrono::milliseconds(kReopenPeriodMs + 500));
    EXPECT_FALSE(form->PlaybackDeviceOpen()); // tried, still failing, and said no more
    svc.FailOutOpen.clear();
    EXPECT_TRUE(PumpUntil([&] { return form->PlaybackDeviceOpen(); },
                          std::chrono::milliseconds(3 * kReopenPeriodMs)));
    EXPECT_EQ(svc.LastOut()->Device, 0u);
    EXPECT_EQ(form->StatusText(1), "Out : Fake playback 1");
    EXPECT_EQ(rec.Texts().size(), 1u);
    EXPECT_FALSE(form->DevicesLost());
}

TEST_F(Form1Transmit, ClosingWhileKeyedEndsTheTransmitAudioAndUnkeysLast) {
    Start();
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    EXPECT_TRUE(form->close());
    radio->AwaitLines(4);
    EXPECT_EQ(RadioLines().back(), "AL~RW_PTT00");
    EXPECT_FALSE(radio->sim.Model().ptt);
    EXPECT_FALSE(svc.LastOut()->Open);
    const std::size_t played = svc.LastOut()->Played.size();
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(svc.LastOut()->Played.size(), played);
}

TEST_F(Form1Transmit, ATerminationSignalWhileKeyedUnkeysAndOneWhileKeyingNeverKeys) {
    for (bool duringSequence : {false, true}) {
        SCOPED_TRACE(duringSequence ? "during the PTT sequence" : "while keyed");
        radio = std::make_unique<PumpedRadio>();
        Start();
        TQuitSignals quit([&] { form->close(); });
        ASSERT_TRUE(quit.Installed());
        if (duringSequence) {
            choosers->OnChoose = [](const char* which) {
                if (std::string(which) == "tx in")
                    std::raise(SIGTERM);
            };
        }
        form->SpeedButton1->click();
        choosers->OnChoose = nullptr;
        if (!duringSequence) {
            ASSERT_TRUE(form->Transmitting);
            std::raise(SIGTERM);
        }
        EXPECT_TRUE(PumpUntil([&] { return form->Closed; }));
        radio->AwaitLines(4);
        const std::vector<std::string> lines = RadioLines();
        if (duringSequence) // the sequence goes back to receive without keying the radio
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "AL~RW_PTT01"), 0);
        else
            EXPECT_EQ(lines.back(), "AL~RW_PTT00");
        EXPECT_FALSE(radio->sim.Model().ptt);
        EXPECT_FALSE(form->Transmitting);
        EXPECT_FALSE(svc.LastOut()->Open);
        clock.stop();
        clock.disconnect();
        form.reset();
        ClearQuitRequest(); // the next case, and the next test in this program, start afresh
    }
}

TEST_F(Form1Transmit, APortThatVanishesWhileKeyedEndsTheTransmitAudio) {
    Start();
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    radio->sim.Hangup();
    EXPECT_TRUE(PumpUntil([&] { return !form->Transmitting; }));
    EXPECT_FALSE(form->ComOpen);
    EXPECT_EQ(svc.LastIn()->Device, 0u);
    EXPECT_EQ(svc.LastOut()->Device, 0u);
    EXPECT_EQ(form->PttGlyph, 0);
    EXPECT_TRUE(form->SpeedButton2->isEnabled());
}

// A port lost while a box waits for the user (a pending wait) switches no devices under the box:
// the transmit audio ends once the box has gone.
TEST_F(Form1Transmit, APortLostInsideAPendingWaitSwitchesNoDevicesUntilTheWaitEnds) {
    Start();
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    bool portClosedInside = false, switchedInside = false;
    rec.OnShow = [&](const TRecordingNotifier::Call&) {
        radio->sim.Hangup();
        PumpUntil([&] { return !form->ComOpen; });
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        portClosedInside = !form->ComOpen;
        switchedInside = !form->Transmitting || svc.LastIn()->Device != 1u; // the transmit pair
    };
    form->ShowError("a box while keyed");
    EXPECT_TRUE(portClosedInside);
    EXPECT_FALSE(switchedInside);
    EXPECT_TRUE(PumpUntil([&] { return !form->Transmitting; }));
    EXPECT_EQ(svc.LastIn()->Device, 0u);
}

// The same with blocks coming, as they do while the radio transmits: they poll the link, and
// the link watch still runs at the block rate.
TEST_F(Form1Transmit, APortThatVanishesWhileKeyedAndBlocksComeEndsTheTransmitAudio) {
    Start();
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    radio->sim.Hangup();
    auto nextBlock = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpUntil([&] {
        if (std::chrono::steady_clock::now() >= nextBlock) {
            form->UpdateBlockDisplay();
            nextBlock += std::chrono::milliseconds(50);
        }
        return !form->Transmitting;
    }));
    EXPECT_FALSE(form->ComOpen);
    EXPECT_EQ(form->PttGlyph, 0);
}

// A transmit output that fails while the radio is keyed (a pulled sound card): the window's own
// watch notices it within a second, unkeys the radio, goes back to receive and says so.
TEST_F(Form1Transmit, ATransmitOutputThatFailsWhileKeyedUnkeysTheRadioWithABox) {
    using Clock = std::chrono::steady_clock;
    Start();
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    ASSERT_TRUE(radio->sim.Model().ptt);
    const std::size_t keyedLines = RadioLines().size();
    svc.FailOutWritesAfter[1] = 0; // from the output's next write on
    const auto failed = Clock::now();
    EXPECT_TRUE(PumpUntil([&] { return !form->Transmitting && !rec.Calls.empty(); },
                          std::chrono::seconds(1)));
    EXPECT_LT(Clock::now() - failed, std::chrono::seconds(1));
    ASSERT_GT(LinesFrom(keyedLines, 1).size(), 0u);
    EXPECT_EQ(LinesFrom(keyedLines, 1).front(), "AL~RW_PTT00");
    EXPECT_FALSE(radio->sim.Model().ptt);
    ASSERT_EQ(rec.Texts().size(), 1u);
    EXPECT_EQ(rec.Texts().front().rfind(kTxOutputLostText, 0), 0u) << rec.Texts().front();
    EXPECT_EQ(svc.LastOut()->Device, 0u);
    EXPECT_EQ(form->PttGlyph, 0);
}

// A sound server that stops (its ALSA plugin answering every read and write with an xrun),
// whole or for one direction, while the radio is keyed or while receiving: a keyed radio goes
// back to receive within a look of the failure, a box says it once, the lost devices are marked
// in the status bar, PTT is refused while they are lost, their tries and the opens again are
// few, and once the server is back the receiver runs again by itself and PTT keys again.
TEST_F(Form1Transmit, ASoundServerThatStopsNeverLeavesTheRadioKeyedAndTheReceiverComesBack) {
    struct Case {
        const char* name;
        bool keyed;
        bool capture, playback; // the directions the server stops
        const char* box;
        bool tune = false; // keyed by a tuner run rather than PTT
    } cases[] = {
        {"keyed, the server stops", true, true, true, kTxOutputLostText},
        {"keyed, the microphone's stream stops", true, true, false, kTxInputLostText},
        {"keyed, the I/Q output's stream stops", true, false, true, kTxOutputLostText},
        {"tuning, the server stops", true, true, true, kTxOutputLostText, true},
        {"tuning, the microphone's stream stops", true, true, false, kTxInputLostText, true},
        {"receiving, the server stops", false, true, true, kDeviceLostText},
        {"receiving, the speaker's stream stops", false, false, true, kDeviceLostText},
    };
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    const auto marked = [this](int panel) {
        return form->StatusText(panel).ends_with(kNotOpenMark);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        svc.RestartServer();
        rec.Calls.clear();
        Start();
        form->ShowDeviceStatus(true, "Fake capture 1");
        form->ShowDeviceStatus(false, "Fake playback 1");
        const std::uint64_t triesBefore = svc.XrunTries();
        const int refusedBefore = svc.RefusedOpens();
        std::size_t before = RadioLines().size();
        Clock::time_point stopped{}, failed{};
        const auto stop = [&] {
            svc.StopServerAfter(2 * kFramesPerBlock, c.capture, c.playback);
            stopped = Clock::now();
        };
        // The window's look when the box shows: back on receive behind it.
        bool receivingBehindTheBox = false;
        rec.OnShow = [&](const TRecordingNotifier::Call&) {
            receivingBehindTheBox = !form->Transmitting && form->PttGlyph == kPttReceiving.Glyph &&
                                    form->SpeedButton1->isEnabled() &&
                                    form->SpeedButton2->isEnabled() && form->Panel3->isEnabled();
        };
        if (c.tune) {
            // A tuner that never answers; the server stops while it runs. Inside the run's wait
            // the scripted clock runs at the real block rate, so the device fails later than
            // while keyed; the bound counts from its failure.
            radio->sim.Script(TSimAction::Reply("OK"));
            radio->sim.Script(TSimAction::Reply("OK"));
            radio->sim.Script(TSimAction::Quiet());
            QObject::connect(&clock, &QTimer::timeout, form.get(), [&, armed = true]() mutable {
                const auto& log = form->Link.PortLog;
                if (armed && std::find(log.begin(), log.end(), "TX:AL~RS_TUN") != log.end()) {
                    armed = false;
                    stop();
                }
                if (!armed && failed == Clock::time_point{} &&
                    (form->OutputFailed() || form->InputFailed()))
                    failed = Clock::now();
            });
            form->SpeedButton2->click(); // returns once the run has ended
            ASSERT_NE(stopped, Clock::time_point{});
            radio->AwaitLines(6);
            const Lines& all = RadioLines();
            before = static_cast<std::size_t>(std::find(all.begin(), all.end(), "AL~RS_TUN") -
                                              all.begin()) +
                     1;
        } else if (c.keyed) {
            form->SpeedButton1->click();
            ASSERT_TRUE(form->Transmitting);
            ASSERT_TRUE(radio->sim.Model().ptt);
            before = RadioLines().size();
        }
        if (!c.tune)
            stop();

        // Back on receive, and the box.
        ASSERT_TRUE(PumpUntil([&] { return !rec.Calls.empty(); }));
        const Clock::time_point boxed = Clock::now();
        EXPECT_TRUE(receivingBehindTheBox);
        rec.OnShow = nullptr;
        if (c.keyed) {
            EXPECT_EQ(LinesFrom(before, 3), (Lines{c.tune ? "AL~RW_RFM00" : "AL~RW_PTT00",
                                                   "AL~RW_RFG03", "AL~RW_RXF14212000"}));
            EXPECT_FALSE(radio->sim.Model().ptt);
            EXPECT_FALSE(form->Transmitting);
            EXPECT_LE(ms(boxed - (c.tune ? failed : stopped)), 1000);
        }
        ASSERT_EQ(rec.Calls.size(), 1u);
        EXPECT_TRUE(rec.Calls[0].text.starts_with(c.box)) << rec.Calls[0].text;
        // The receive devices of the stopped directions are lost and marked; the others run.
        EXPECT_TRUE(PumpUntil([&] { return marked(0) == c.capture && marked(1) == c.playback; }))
            << form->StatusText(0) << " | " << form->StatusText(1);
        EXPECT_TRUE(form->DevicesLost());

        // PTT is refused while they are lost: a box, nothing to the radio.
        const std::size_t refusedAt = RadioLines().size();
        form->SpeedButton1->click();
        EXPECT_FALSE(form->Transmitting);
        ASSERT_EQ(rec.Calls.size(), 2u);
        EXPECT_EQ(rec.Calls[1].text, kSoundDevicesLostText);
        PumpUntil([] { return false; }, std::chrono::milliseconds(kReopenPeriodMs + 300));
        EXPECT_EQ(RadioLines().size(), refusedAt);
        // No spinning: each gone device tried a handful of times before it was given up, and
        // the lost ones were opened again about once a period.
        const int directions = (c.capture ? 1 : 0) + (c.playback ? 1 : 0);
        EXPECT_LE(svc.XrunTries() - triesBefore,
                  static_cast<std::uint64_t>(directions * (kMinFailMs / kRetryPauseMs + 3)));
        const auto periods = ms(Clock::now() - stopped) / kReopenPeriodMs;
        EXPECT_GE(svc.RefusedOpens() - refusedBefore, directions);
        EXPECT_LE(svc.RefusedOpens() - refusedBefore, directions * (periods + 2));

        // The server is back: the receiver runs again by itself, within a period or two.
        svc.RestartServer();
        const Clock::time_point back = Clock::now();
        EXPECT_TRUE(PumpUntil([&] { return !marked(0) && !marked(1) && !form->DevicesLost(); }));
        EXPECT_LE(ms(Clock::now() - back), 2 * kReopenPeriodMs + 500);
        EXPECT_EQ(form->StatusText(0), "In : Fake capture 1");
        EXPECT_EQ(form->StatusText(1), "Out : Fake playback 1");
        EXPECT_EQ(svc.LastIn()->Device, 0u);
        EXPECT_TRUE(svc.LastIn()->Started);
        const std::size_t played = svc.LastOut()->Played.size();
        EXPECT_TRUE(PumpUntil([&] { return svc.LastOut()->Played.size() > played; }));
        EXPECT_EQ(rec.Calls.size(), 2u); // no box of a failed open meanwhile
        // And PTT keys again.
        form->SpeedButton1->click();
        EXPECT_TRUE(form->Transmitting);
        EXPECT_TRUE(radio->sim.Model().ptt);
        form->SpeedButton1->click();
        EXPECT_FALSE(radio->sim.Model().ptt);
        clock.stop();
        clock.disconnect();
        form.reset();
        choosers.reset();
        TApplication::ProcessMessages();
        radio = std::make_unique<PumpedRadio>();
        ASSERT_TRUE(radio->sim.Ok()) << radio->sim.Error();
    }
}

// REC and WAV across a lost input: both stop where it was lost, keeping what they wrote, the
// file panel and the loss's one box say so, and once the input is back nothing records again
// by itself (no file joins the pieces before and after the loss).
TEST_F(Form1Transmit, RecordingsStopWhereTheirInputIsLostAndSaySo) {
    Start();
    form->ShowDeviceStatus(true, "Fake capture 1");
    form->ShowDeviceStatus(false, "Fake playback 1");
    form->ToolButton47Click();
    form->ToolButton50Click();
    ASSERT_NE(form->RawRecFile, nullptr);
    ASSERT_NE(form->Shared.WavRecFile, nullptr);
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    svc.StopServerAfter(2 * kFramesPerBlock, true, false);
    ASSERT_TRUE(PumpUntil([&] { return !rec.Calls.empty(); }));
    EXPECT_EQ(form->RawRecFile, nullptr);
    EXPECT_EQ(form->Shared.WavRecFile, nullptr);
    EXPECT_EQ(form->StatusText(kStatusFilePanel), kRecordingLostPanel);
    ASSERT_EQ(rec.Texts().size(), 1u);
    EXPECT_EQ(rec.Texts().front(), std::string(kDeviceLostText) +
                                       "Fake capture 1, Fake playback 1" + kRecordingLostText +
                                       "REC (raw I/Q), WAV");
    svc.RestartServer();
    EXPECT_TRUE(PumpUntil([&] { return !form->DevicesLost(); },
                          std::chrono::milliseconds(3 * kReopenPeriodMs)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(form->RawRecFile, nullptr);
    EXPECT_EQ(form->Shared.WavRecFile, nullptr);
    EXPECT_EQ(rec.Texts().size(), 1u);
}

// A transmit output that answers as a sound server does, while the radio is keyed: slow but
// there (its first frames late, a ring that fills and then takes nothing, -EAGAIN for a
// while) never ends the transmission and says nothing; one that has gone (-EPIPE for ever)
// ends it within the short bound, one that stays slow (-EAGAIN for ever) within the long one,
// and one whose call never returns ends it too, each with PTT off and the output's box. The
// scripted clock is counted in the output's own time since its open.
TEST_F(Form1Transmit, AnOutputThatIsSlowKeepsTheRadioKeyedAndOneThatHasGoneUnkeysIt) {
    using TAnswer = TFakeWaveService::TAnswer;
    constexpr int kRunMs = 5000; // how long a transmission that lasts is watched, clock ms
    struct Case {
        const char* name;
        std::vector<TFakeWaveService::TSpan> script;
        int failsAfterMs; // the clock's ms by which the radio is unkeyed; 0: it stays keyed
        int notBeforeMs;  // and not before
    } cases[] = {
        {"first frames after 0.4 s", {{TAnswer::Again, 0, 400}}, 0, 0},
        {"first frames after 1 s", {{TAnswer::Again, 0, 1000}}, 0, 0},
        {"a ring that fills and then takes nothing for 1.3 s",
         {{TAnswer::RingStall, 0, 1300}},
         0,
         0},
        {"-EAGAIN for 0.1 s in the middle", {{TAnswer::Again, 1500, 100}}, 0, 0},
        {"-EAGAIN for 0.3 s in the middle", {{TAnswer::Again, 1500, 300}}, 0, 0},
        {"-EAGAIN for 1 s in the middle", {{TAnswer::Again, 1500, 1000}}, 0, 0},
        {"-EPIPE for ever", {{TAnswer::Pipe, 1500}}, 1500 + 1000, 1500},
        {"-EAGAIN for ever", {{TAnswer::Again, 1500}}, 1500 + kSlowFailMs + 1000, 1500 + 1000},
        {"a call that never returns", {{TAnswer::Blocked, 1500}}, 1500 + kStuckCallMs + 1000, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        radio = std::make_unique<PumpedRadio>();
        ASSERT_TRUE(radio->sim.Ok()) << radio->sim.Error();
        rec.Calls.clear();
        svc.Script(false, 1, c.script);
        Start();
        int ms = 0; // the clock's ms since the transmit output opened
        QObject::connect(&clock, &QTimer::timeout, form.get(), [&] {
            if (form->Transmitting)
                ms += 50;
        });
        form->SpeedButton1->click();
        ASSERT_TRUE(form->Transmitting);
        ASSERT_TRUE(radio->sim.Model().ptt);
        const std::size_t keyed = RadioLines().size();
        if (c.failsAfterMs == 0) {
            EXPECT_FALSE(PumpUntil([&] { return !form->Transmitting || ms >= kRunMs; },
                                   std::chrono::seconds(30)) &&
                         !form->Transmitting);
            EXPECT_TRUE(form->Transmitting);
            EXPECT_TRUE(radio->sim.Model().ptt);
            EXPECT_EQ(rec.Texts(), std::vector<std::string>{});
            form->SpeedButton1->click();
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !form->Transmitting; }, std::chrono::seconds(30)));
            EXPECT_LE(ms, c.failsAfterMs);
            EXPECT_GE(ms, c.notBeforeMs);
            ASSERT_EQ(LinesFrom(keyed, 1).front(), "AL~RW_PTT00");
            EXPECT_TRUE(PumpUntil([&] { return !rec.Calls.empty(); }));
            ASSERT_EQ(rec.Texts().size(), 1u);
            EXPECT_TRUE(rec.Texts().front().starts_with(kTxOutputLostText)) << rec.Texts().front();
        }
        EXPECT_FALSE(form->Transmitting);
        radio->AwaitLines(RadioLines().size() + 1);
        EXPECT_FALSE(radio->sim.Model().ptt);
        svc.ReleaseBlocked();
        svc.Script(false, 1, {});
        clock.stop();
        clock.disconnect();
        form.reset();
        choosers.reset();
        TApplication::ProcessMessages();
    }
}

// Sends a mouse event of `type` to the widget.
void Mouse(QWidget* w, QEvent::Type type) {
    const QPointF at(2, 2);
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  down ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton),
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(Form1Transmit, TheCwKeyFollowsTheMouseAndLetsGoWhenTheWindowLosesIt) {
    Start("[Radio]\r\nMode=2\r\n");
    ASSERT_EQ(form->RadioMode, MODE_CW);
    EXPECT_EQ(form->KeyImage, kKeyIdleImage);
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    EXPECT_EQ(form->KeyImage, kKeyUpImage);
    Mouse(form->Image6, QEvent::MouseButtonPress);
    EXPECT_EQ(form->KeyImage, kKeyDownImage);
    EXPECT_EQ(form->KeyLevel, kCwKeyDownLevel);
    Mouse(form->Image6, QEvent::MouseButtonRelease);
    EXPECT_EQ(form->KeyImage, kKeyUpImage);
    EXPECT_EQ(form->KeyLevel, 0.0);
    Mouse(form->Image6, QEvent::MouseButtonPress);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(form.get(), &deactivate);
    EXPECT_EQ(form->KeyLevel, 0.0);
    EXPECT_EQ(form->KeyImage, kKeyUpImage);
    // The panel's border keys too.
    Mouse(form->Panel3, QEvent::MouseButtonPress);
    EXPECT_EQ(form->KeyLevel, kCwKeyDownLevel);
    EXPECT_EQ(form->KeyPanelFontColour, kKeyPanelPressed);
    Mouse(form->Panel3, QEvent::MouseButtonRelease);
    EXPECT_EQ(form->KeyLevel, 0.0);
    // A disabled key (as during a tuner run, whose carrier it must not end) takes no mouse.
    form->KeyLevel = kCwKeyDownLevel;
    form->Panel3->setEnabled(false);
    Mouse(form->Image6, QEvent::MouseButtonRelease);
    Mouse(form->Panel3, QEvent::MouseButtonRelease);
    EXPECT_EQ(form->KeyLevel, kCwKeyDownLevel);
    form->Panel3->setEnabled(true);
    form->SpeedButton1->click();
    EXPECT_EQ(form->KeyImage, kKeyIdleImage);
}

// A termination signal while the CW key is held: the carrier ends with the close, the radio is
// unkeyed, and the program is closed within 2 s.
TEST_F(Form1Transmit, ATerminationSignalWhileTheCwKeyIsHeldEndsTheCarrierAndUnkeys) {
    using Clock = std::chrono::steady_clock;
    Start("[Radio]\r\nMode=2\r\n");
    TQuitSignals quit([&] { form->close(); });
    ASSERT_TRUE(quit.Installed());
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    Mouse(form->Image6, QEvent::MouseButtonPress);
    ASSERT_EQ(form->KeyLevel, kCwKeyDownLevel);
    const auto signalled = Clock::now();
    std::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return form->Closed; }));
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(2));
    EXPECT_EQ(form->KeyLevel, 0.0);
    EXPECT_FALSE(svc.LastOut()->Open);
    radio->AwaitLines(4);
    EXPECT_EQ(RadioLines().back(), "AL~RW_PTT00");
    EXPECT_FALSE(radio->sim.Model().ptt);
    ClearQuitRequest();
}

// Sends a wheel event with the vertical angle delta `dy` to the widget.
void Wheel(QWidget* w, int dy, Qt::KeyboardModifiers mods = Qt::NoModifier, int dx = 0) {
    const QPointF at(5, 5);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(dx, dy), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

TEST_F(Form1Transmit, TheWheelTunesOneStepPerNotchOfAHundredAndTwenty) {
    Start("[Radio]\r\nSTEP=4\r\n");
    EXPECT_EQ(form->Shared.StepHz, 1000); // the saved step from the start on
    form->WheelAccs = false;
    const int start = form->FreqIQ;
    Wheel(form->Image2, 120);
    EXPECT_EQ(form->FreqIQ, start + 1000);
    for (int i = 0; i < 4; ++i)
        Wheel(form->TrackBar1, 30); // over a slider too; the slider keeps its value
    EXPECT_EQ(form->FreqIQ, start + 2000);
    EXPECT_EQ(form->TrackBar1->value(), form->GainPos);
    Wheel(form->Image1, -120);
    EXPECT_EQ(form->FreqIQ, start + 1000);
    EXPECT_EQ(form->ReadoutText, FreqToText(form->OperatingFreq()));
    // Ignored: Ctrl or Shift held, horizontal scrolling.
    Wheel(form->Image2, 120, Qt::ControlModifier);
    Wheel(form->Image2, 120, Qt::ShiftModifier);
    Wheel(form->Image2, 0, Qt::NoModifier, 120);
    EXPECT_EQ(form->FreqIQ, start + 1000);
    // While transmitting the wheel does not tune.
    form->SpeedButton1->click();
    ASSERT_TRUE(form->Transmitting);
    Wheel(form->Image2, 120);
    EXPECT_EQ(form->FreqIQ, start + 1000);
    form->SpeedButton1->click();
}

// Sends a key press (and its release) to the widget.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

TEST_F(Form1Transmit, DigitsTypedAnywhereInTheWindowEnterAFrequency) {
    Start();
    for (int k : {Qt::Key_1, Qt::Key_4, Qt::Key_Period, Qt::Key_2, Qt::Key_1, Qt::Key_2})
        Key(form->TrackBar2, k); // a child that does not use the key passes it on
    EXPECT_EQ(form->Shared.KeyEntry, "14.212");
    EXPECT_EQ(form->ReadoutText, FormatFreqText("14.212"));
    for (int k : {Qt::Key_3, Qt::Key_4, Qt::Key_5})
        Key(form.get(), k);
    radio->AwaitLines(1);
    EXPECT_EQ(RadioLines(), Lines{"AL~RW_RXF14224340"});
    EXPECT_EQ(form->OperatingFreq(), 14212345);
    EXPECT_EQ(form->Shared.BeepFreq, kAcceptCue.Freq);
    EXPECT_EQ(form->Shared.BeepCount > 0, true);
    // Keypad digits and point; raw Qt values that look like key codes are not keys.
    Key(form.get(), Qt::Key_7, Qt::KeypadModifier);
    Key(form.get(), Qt::Key_Comma, Qt::KeypadModifier);
    Key(form.get(), Qt::Key_QuoteLeft); // 96, the pad's 0 as a code
    Key(form.get(), Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(form->Shared.KeyEntry, "7.1");
    Key(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->Shared.KeyEntry.empty());
    EXPECT_EQ(form->ReadoutText, FreqToText(form->OperatingFreq()));
}

TEST(Form1KeyTable, EveryKeyTheEntryTakesHasOneCodeAndNoOtherKeyHasOne) {
    struct Case {
        int key;
        bool keypad;
        int code;
    } cases[] = {
        {Qt::Key_0, false, 48},      {Qt::Key_9, false, 57},       {Qt::Key_0, true, 96},
        {Qt::Key_9, true, 105},      {Qt::Key_Period, false, 190}, {Qt::Key_Period, true, 110},
        {Qt::Key_Comma, true, 110},  {Qt::Key_Escape, false, 27},  {Qt::Key_Backspace, false, 8},
        {Qt::Key_Return, false, 13}, {Qt::Key_Enter, true, 13},    {Qt::Key_QuoteLeft, false, -1},
        {Qt::Key_A, false, -1},      {Qt::Key_Space, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TForm1::KeyCodeOf(c.key, c.keypad), c.code) << c.key << " " << c.keypad;
}

} // namespace
