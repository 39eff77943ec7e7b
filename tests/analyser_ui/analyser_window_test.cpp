// The analyser window over the fake sound service: start-up with its device choice and boxes,
// buffers through AnalyzeBuffer to the display, the tabs and their controls, the scan list, the
// DTMF key string and the settings saved on close.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include <sys/stat.h>

#include <csignal>

#include "analyser/core/analyser_ini.h"
#include "common/center_on_form.h"
#include "platform/app/dialog_placement.h"
#include "platform/app/ini_file.h"
#include "platform/app/quit_signals.h"
#include "platform/wave/device_watch.h"
#include "tests/analyser_ui/lumet_rig.h"

namespace {

using namespace lumet;

std::string Text(const QString& s) {
    return s.toStdString();
}

TEST(AnalyserWindow, StartsOnTheDefaultDeviceWithItsListsAndNoBox) {
    LumetRig rig;
    rig.Start();
    TForm1& f = *rig.form;
    EXPECT_TRUE(rig.rec.Calls.empty());
    ASSERT_NE(rig.wave.LastIn(), nullptr);
    EXPECT_EQ(rig.wave.LastIn()->Device, WAVE_MAPPER);
    EXPECT_TRUE(rig.wave.LastIn()->Started);
    ASSERT_NE(rig.wave.LastOut(), nullptr);
    EXPECT_EQ(rig.wave.LastOut()->Device, WAVE_MAPPER);
    // Each a stream of its own on a sound server.
    EXPECT_EQ(rig.wave.LastIn()->Role, TWaveStreamRole::AnalyserInput);
    EXPECT_EQ(rig.wave.LastOut()->Role, TWaveStreamRole::AnalyserMonitor);
    EXPECT_TRUE(f.CaptureDeviceOpen());
    EXPECT_TRUE(f.MonitorDeviceOpen());
    EXPECT_EQ(Text(f.windowTitle()), "RV-Lumet");
    // 50 tones and "Combo", 104 codes and "Combo", both on their first item.
    ASSERT_EQ(f.ComboBox1->count(), 51);
    EXPECT_EQ(Text(f.ComboBox1->itemText(0)), "67.0Hz");
    EXPECT_EQ(Text(f.ComboBox1->itemText(12)), "100.0Hz");
    EXPECT_EQ(Text(f.ComboBox1->itemText(49)), "254.1Hz");
    EXPECT_EQ(Text(f.ComboBox1->itemText(50)), "Combo");
    ASSERT_EQ(f.ComboBox2->count(), 105);
    EXPECT_EQ(Text(f.ComboBox2->itemText(0)), "023");
    EXPECT_EQ(Text(f.ComboBox2->itemText(103)), "754");
    EXPECT_EQ(Text(f.ComboBox2->itemText(104)), "Combo");
    EXPECT_EQ(f.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(f.ComboBox2->currentIndex(), 0);
    // The short window, "A" not offered, "Rev" off, the TRAIN tone at 2280 Hz.
    EXPECT_EQ(f.width(), kClientWidth);
    EXPECT_EQ(f.ClientHeight(), kClientHeightShort);
    EXPECT_TRUE(f.CheckBox1->isHidden());
    EXPECT_FALSE(f.SpeedButton8->isEnabled());
    EXPECT_EQ(Text(f.Label3->text()), "2280Hz");
    EXPECT_EQ(f.TrackBar2->value(), 20);
    EXPECT_EQ(f.TrackBar3->value(), 15);
    // The display is blank with the placeholder label.
    EXPECT_EQ(f.Display.LastResultText, "");
    EXPECT_EQ(f.Display.LastResultKind, kResultBlank);
    EXPECT_EQ(f.Image1->Picture(), f.Display.Bitmap.Image());
}

TEST(AnalyserWindow, SavedDeviceNameIsMatchedAgainstTheListing) {
    struct Row {
        const char* saved;
        std::vector<std::string> boxes;
        unsigned device; // opened
        int index;
        const char* nameAfter;
    } rows[] = {
        {"Fake capture 2", {}, 1, 2, "Fake capture 2"},
        {"Default input device", {}, WAVE_MAPPER, 0, "Default input device"},
        // A device that is not there: the default one for this run, and its name is kept so
        // it is used again once it is back.
        {"Gone", {"Open default input device.\nNot found: Gone"}, WAVE_MAPPER, 0, "Gone"},
        {"fake capture 2",
         {"Open default input device.\nNot found: fake capture 2"},
         WAVE_MAPPER,
         0,
         "fake capture 2"},
        {"/dev/snd/pcmC0D0c",
         {"Open default input device.\nNot found: /dev/snd/pcmC0D0c"},
         WAVE_MAPPER,
         0,
         "/dev/snd/pcmC0D0c"},
    };
    for (const Row& row : rows) {
        LumetRig rig;
        rig.folder.WriteIni(std::string("[Wave]\r\nWaveInName=") + row.saved + "\r\n");
        rig.Start();
        EXPECT_EQ(rig.rec.Texts(), row.boxes) << row.saved;
        for (const auto& c : rig.rec.Calls)
            EXPECT_EQ(c.kind, TRecordingNotifier::Kind::Information) << row.saved;
        ASSERT_NE(rig.wave.LastIn(), nullptr) << row.saved;
        EXPECT_EQ(rig.wave.LastIn()->Device, row.device) << row.saved;
        EXPECT_EQ(rig.form->Settings().WaveInIndex, row.index) << row.saved;
        EXPECT_EQ(rig.form->Settings().WaveInName, row.nameAfter) << row.saved;
        EXPECT_EQ(rig.dlg->ComboBox1->currentIndex(), row.index) << row.saved;
        // The name the save writes is the saved one.
        rig.form->close();
        TAnalyserSettings back;
        LoadAnalyzerIni(back, rig.folder.Ini());
        EXPECT_EQ(back.WaveInName, row.nameAfter) << row.saved;
    }
}

TEST(AnalyserWindow, DeviceFailuresShowTheirBoxesAndTheWindowRunsOn) {
    struct Row {
        const char* name;
        const char* saved;
        std::function<void(TFakeWaveService&)> script;
        std::vector<std::string> errors;
        bool captureOpen, monitorOpen;
    } rows[] = {
        {"default capture does not open",
         "",
         [](TFakeWaveService& w) { w.FailInOpen = {WAVE_MAPPER}; },
         {"Can not open the recoding device"},
         false,
         true},
        // The monitor output takes prepare calls 1 .. 32, capture 33 ..; queueing is capture's.
        {"default capture cannot queue",
         "",
         [](TFakeWaveService& w) { w.FailAddAt = 5; },
         {"Can not get the buffer"},
         false,
         true},
        {"named capture fails silently",
         "Fake capture 1",
         [](TFakeWaveService& w) { w.FailInOpen = {0}; },
         {},
         false,
         true},
        {"monitor does not open",
         "",
         [](TFakeWaveService& w) { w.FailOutOpen = {WAVE_MAPPER}; },
         {"Can not open the play device"},
         true,
         false},
        {"monitor cannot prepare",
         "",
         [](TFakeWaveService& w) { w.FailPrepareAt = 3; },
         {"Can not get the buffer"},
         true,
         false},
    };
    for (const Row& row : rows) {
        LumetRig rig;
        rig.folder.WriteIni(std::string("[Wave]\r\nWaveInName=") + row.saved + "\r\n");
        row.script(rig.wave);
        rig.Start();
        EXPECT_EQ(rig.rec.Texts(), row.errors) << row.name;
        for (const auto& c : rig.rec.Calls)
            EXPECT_EQ(c.kind, TRecordingNotifier::Kind::Error) << row.name;
        EXPECT_EQ(rig.form->CaptureDeviceOpen(), row.captureOpen) << row.name;
        EXPECT_EQ(rig.form->MonitorDeviceOpen(), row.monitorOpen) << row.name;
        // A half-built ring was released: nothing of it is left with the service.
        if (!row.captureOpen) {
            EXPECT_EQ(rig.wave.QueuedIn(), 0u) << row.name;
        }
        if (row.captureOpen) {
            // Buffers go on being analysed; monitor audio without an output is skipped.
            rig.form->SpeedButton4->click(); // "Monitor": every buffer is written
            rig.Feed(3);
            EXPECT_EQ(rig.form->SkippedMonitorBuffers() > 0, !row.monitorOpen) << row.name;
        }
    }
}

// The settings dialog's OK with the same device opens the input when it is not open.
TEST(AnalyserWindow, SettingsOkWithTheSameDeviceOpensTheInputThatIsNotOpen) {
    LumetRig rig;
    rig.wave.FailInOpen = {WAVE_MAPPER};
    rig.Start();
    ASSERT_FALSE(rig.form->CaptureDeviceOpen());
    rig.wave.FailInOpen.clear();
    rig.dlg->show();
    rig.dlg->Button1Click();
    EXPECT_TRUE(rig.form->CaptureDeviceOpen());
    rig.Feed(1);
}

// A sound server that stops (its plugin answering every read and write with an xrun), whole or
// for one stream: the box says it once, the devices of the stopped streams are closed, their
// tries and the opens again are few, and once the server is back the analyser runs again.
TEST(AnalyserWindow, ASoundServerThatStopsIsSaidOnceAndTheAnalyserComesBack) {
    struct Row {
        const char* name;
        bool capture, playback;
    } rows[] = {
        {"the server stops", true, true},
        {"the input's stream stops", true, false},
        {"the monitor's stream stops", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LumetRig rig;
        rig.Start();
        rig.form->SpeedButton4->click(); // "Monitor": every buffer is written
        rig.Feed(3);
        ASSERT_TRUE(rig.rec.Calls.empty());
        // The sound service's clock runs on its own while events are pumped.
        auto next = std::chrono::steady_clock::now();
        const auto run = [&](const std::function<bool()>& done, std::chrono::milliseconds bound) {
            return PumpUntil(
                [&] {
                    if (std::chrono::steady_clock::now() >= next) {
                        rig.wave.Advance(kAnaFrames / 10);
                        next += std::chrono::milliseconds(10);
                    }
                    return done();
                },
                bound);
        };
        const std::uint64_t triesBefore = rig.wave.XrunTries();
        rig.wave.StopServerAfter(kAnaFrames, row.capture, row.playback);
        ASSERT_TRUE(run([&] { return !rig.rec.Calls.empty(); }, std::chrono::seconds(3)));
        ASSERT_EQ(rig.rec.Calls.size(), 1u);
        EXPECT_TRUE(rig.rec.Calls[0].text.starts_with(lumet::kLumetDeviceLostText))
            << rig.rec.Calls[0].text;
        EXPECT_TRUE(run(
            [&] {
                return rig.form->CaptureDeviceOpen() != row.capture &&
                       rig.form->MonitorDeviceOpen() != row.playback;
            },
            std::chrono::seconds(2)));
        run([] { return false; }, std::chrono::milliseconds(kReopenPeriodMs + 600));
        const int directions = (row.capture ? 1 : 0) + (row.playback ? 1 : 0);
        EXPECT_LE(rig.wave.XrunTries() - triesBefore,
                  static_cast<std::uint64_t>(directions * (kMinFailMs / kRetryPauseMs + 3)));
        EXPECT_GE(rig.wave.RefusedOpens(), directions);
        EXPECT_LE(rig.wave.RefusedOpens(), directions * 3);

        rig.wave.RestartServer();
        EXPECT_TRUE(
            run([&] { return rig.form->CaptureDeviceOpen() && rig.form->MonitorDeviceOpen(); },
                std::chrono::milliseconds(2 * kReopenPeriodMs + 1000)));
        const std::uint64_t analysed = rig.form->AnalysedBuffers;
        const std::size_t played = rig.MonitorBytes();
        EXPECT_TRUE(run(
            [&] { return rig.form->AnalysedBuffers > analysed + 2 && rig.MonitorBytes() > played; },
            std::chrono::seconds(3)));
        EXPECT_EQ(rig.rec.Calls.size(), 1u);
    }
}

TEST(AnalyserWindow, BufferReachesTheResultDisplayStatusStripAndLevelBar) {
    LumetRig rig;
    rig.signal = Sum(Tone(88.5, 3000), Tone(1000, 6000));
    rig.Start();
    TForm1& f = *rig.form;
    rig.Feed(25);
    EXPECT_EQ(f.Display.LastResultText, "88.5");
    EXPECT_EQ(f.Display.LastResultKind, kResultCtcss);
    EXPECT_EQ(f.ComboBox1->currentIndex(), 8); // "CTCSS" up: the list follows the tone
    EXPECT_EQ(f.Image1->Picture(), f.Display.Bitmap.Image());
    const Bitmap24& b = f.Display.Bitmap;
    EXPECT_EQ(b.Pixel(kOpenLabelX + 1, kStripY + 4), kLitColor); // squelch open
    EXPECT_EQ(b.Pixel(kOverLabelX + 1, kStripY + 4), kDimColor);
    EXPECT_EQ(b.Pixel(kLevelBarLeft + 1, kLevelBarTop + 2), kLitColor);
    EXPECT_GT(f.Core->InputLevel.Level, 10.0);
    EXPECT_GT(rig.MonitorBytes(), 0u); // no tone squelch: the audio is heard
}

TEST(AnalyserWindow, ToneSquelchLetsTheChosenToneThroughOnly) {
    struct Row {
        int choice;
        bool rev;
        bool audible;
    } rows[] = {{8, false, true}, {12, false, false}, {8, true, false}, {12, true, true}};
    for (const Row& row : rows) {
        LumetRig rig;
        rig.signal = Sum(Tone(88.5, 3000), Tone(1000, 6000));
        rig.Start();
        TForm1& f = *rig.form;
        f.ComboBox1->setCurrentIndex(row.choice);
        f.SpeedButton5->click(); // "CTCSS"
        if (row.rev)
            f.SpeedButton8->click();
        rig.Feed(20);
        const std::size_t before = rig.MonitorBytes();
        rig.Feed(10);
        EXPECT_EQ(rig.MonitorBytes() > before, row.audible)
            << "choice " << row.choice << " rev " << row.rev;
        EXPECT_EQ(f.ComboBox1->currentIndex(), row.choice); // a chosen tone stays chosen
    }
}

TEST(AnalyserWindow, SelectTabSetsPanelsStreamAndReleasesButtons) {
    LumetRig rig;
    rig.Start();
    TForm1& f = *rig.form;
    struct Step {
        int tab;
        QToolButton* pressBefore; // pressed on the tab shown before the change
        QWidget* panel;
        int decimation;
        int fftSize;
    } steps[] = {
        {1, f.SpeedButton5, f.Panel4, 8, 2048}, // "CTCSS" comes up
        {2, f.SpeedButton10, f.Panel6, 8, 128}, // "TRAIN" comes up
        {1, nullptr, f.Panel4, 8, 2048},
        {0, f.SpeedButton11, f.Panel3, 48, 2048}, // "MSK" comes up
        {2, f.SpeedButton6, f.Panel6, 8, 128},    // "DCS" comes up
    };
    for (const Step& step : steps) {
        if (step.pressBefore != nullptr) {
            step.pressBefore->click();
            ASSERT_TRUE(step.pressBefore->isChecked());
        }
        f.ShowResult("123", kResultDcs);
        f.TabControl1->setCurrentIndex(step.tab);
        EXPECT_EQ(f.Panel3->isVisibleTo(&f), step.panel == f.Panel3) << step.tab;
        EXPECT_EQ(f.Panel4->isVisibleTo(&f), step.panel == f.Panel4) << step.tab;
        EXPECT_EQ(f.Panel6->isVisibleTo(&f), step.panel == f.Panel6) << step.tab;
        EXPECT_EQ(f.Core->Shared.DecimationFactor, step.decimation) << step.tab;
        EXPECT_EQ(f.Core->Shared.DecimatedCount, 4800 / step.decimation) << step.tab;
        EXPECT_EQ(f.Core->Shared.Fft.Size, step.fftSize) << step.tab;
        if (step.pressBefore != nullptr) {
            EXPECT_FALSE(step.pressBefore->isChecked()) << step.tab;
        }
        const TAnalyserControls& c = f.Controls();
        EXPECT_FALSE(c.CtcssDown || c.DcsDown || c.TrainDown || c.MskDown) << step.tab;
        EXPECT_EQ(f.Display.LastResultText, "") << step.tab; // the display is blanked
        EXPECT_EQ(f.Image1->Picture(), f.Display.Bitmap.Image()) << step.tab;
    }
    // The scan list: open on tab 0 while a list is on "Combo", closed on the other tabs.
    f.TabControl1->setCurrentIndex(0);
    f.ComboBox2->setCurrentIndex(104);
    EXPECT_EQ(f.ClientHeight(), kClientHeightTall);
    f.TabControl1->setCurrentIndex(2);
    EXPECT_EQ(f.ClientHeight(), kClientHeightShort);
    EXPECT_FALSE(f.Controls().ScanListOpen);
    f.TabControl1->setCurrentIndex(0);
    EXPECT_EQ(f.ClientHeight(), kClientHeightTall);
    EXPECT_TRUE(f.Controls().ScanListOpen);
}

TEST(AnalyserWindow, ButtonInterlocks) {
    struct Row {
        const char* clicks; // C "CTCSS", R "Rev", D "DCS", T "TRAIN", M "MSK"
        bool revEnabled, dcsEnabled, dcsDown, trainDown, mskDown;
    } rows[] = {
        {"", false, true, false, false, false},     {"C", true, true, false, false, false},
        {"CR", true, false, false, false, false},   {"DCR", true, false, false, false, false},
        {"CD", true, true, true, false, false},     {"CRC", false, true, false, false, false},
        {"CRCC", true, false, false, false, false}, {"CRR", true, true, false, false, false},
        {"T", false, true, false, true, false},     {"TM", false, true, false, false, true},
        {"MT", false, true, false, true, false},    {"TT", false, true, false, false, false},
    };
    for (const Row& row : rows) {
        LumetRig rig;
        rig.Start();
        TForm1& f = *rig.form;
        for (const char* c = row.clicks; *c != '\0'; ++c) {
            QToolButton* b = *c == 'C'   ? f.SpeedButton5
                             : *c == 'R' ? f.SpeedButton8
                             : *c == 'D' ? f.SpeedButton6
                             : *c == 'T' ? f.SpeedButton10
                                         : f.SpeedButton11;
            b->click();
        }
        EXPECT_EQ(f.SpeedButton8->isEnabled(), row.revEnabled) << row.clicks;
        EXPECT_EQ(f.SpeedButton6->isEnabled(), row.dcsEnabled) << row.clicks;
        EXPECT_EQ(f.SpeedButton6->isChecked(), row.dcsDown) << row.clicks;
        EXPECT_EQ(f.Controls().DcsDown, row.dcsDown) << row.clicks;
        EXPECT_EQ(f.Controls().TrainDown, row.trainDown) << row.clicks;
        EXPECT_EQ(f.Controls().MskDown, row.mskDown) << row.clicks;
        EXPECT_EQ(f.SpeedButton10->isChecked(), row.trainDown) << row.clicks;
        EXPECT_EQ(f.SpeedButton11->isChecked(), row.mskDown) << row.clicks;
    }
}

void ClickScanList(TForm1& f, int x, int y) {
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Image2, &up);
}

TEST(AnalyserWindow, ScanListMarksByMouseAndKeepsThemWhenClosed) {
    LumetRig rig;
    rig.Start();
    TForm1& f = *rig.form;
    f.ComboBox1->setCurrentIndex(50); // "Combo"
    EXPECT_EQ(f.ClientHeight(), kClientHeightTall);
    EXPECT_TRUE(f.Controls().ScanListOpen);
    EXPECT_FALSE(f.Controls().ScanListKind);
    ClickScanList(f, 50 * 3 + 30, 12 * 0 + 10); // tone 3
    EXPECT_TRUE(f.IsToneMarked(3));
    EXPECT_FALSE(f.IsToneMarked(4));
    EXPECT_FALSE(f.IsToneMarked(-1));
    EXPECT_FALSE(f.IsCodeMarked(104));
    EXPECT_EQ(f.Image2->Picture(), f.Scan.Bitmap.Image());
    ClickScanList(f, 230, 130); // "CLOSE"
    EXPECT_EQ(f.ClientHeight(), kClientHeightShort);
    EXPECT_TRUE(f.IsToneMarked(3));
    // The code list on "Combo" of the other box; leaving "Combo" in one list keeps it open.
    f.ComboBox2->setCurrentIndex(104);
    EXPECT_TRUE(f.Controls().ScanListKind);
    f.ComboBox1->setCurrentIndex(4);
    EXPECT_EQ(f.ClientHeight(), kClientHeightTall);
    ClickScanList(f, 25 * 7 + 17, 12 * 2 + 10); // code 27
    EXPECT_TRUE(f.IsCodeMarked(27));
    f.ComboBox2->setCurrentIndex(0);
    EXPECT_EQ(f.ClientHeight(), kClientHeightShort);
    // "Combo" again shows the marks as they were.
    f.ComboBox1->setCurrentIndex(50);
    EXPECT_EQ(f.Scan.Bitmap.Pixel(50 * 3 + 10, 12 * 0 + 7), kLitColor);
    EXPECT_TRUE(f.IsCodeMarked(27));
}

// The user's choice in a combo's open list, made with the keyboard as a click would: the item
// becomes the list's current one and Return takes it (also when it is the item already shown).
void ChooseInList(QComboBox* box, int item) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->setCurrentIndex(box->model()->index(item, 0));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    box->hidePopup();
}

// "Combo" chosen again after "CLOSE", or while the other box's list shows, opens its list again,
// in either box; choosing the item the box already shows counts as a choice.
TEST(AnalyserWindow, ComboChosenAgainAfterCloseReopensTheScanList) {
    LumetRig rig;
    rig.Start();
    TForm1& f = *rig.form;
    f.show();
    const struct {
        const char* name;
        QComboBox* box;
        int combo;
        bool codes;
    } boxes[] = {{"tones", f.ComboBox1, kToneCombo, false},
                 {"codes", f.ComboBox2, kCodeCombo, true}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        ChooseInList(b.box, b.combo);
        ASSERT_EQ(b.box->currentIndex(), b.combo);
        EXPECT_EQ(f.ClientHeight(), kClientHeightTall);
        ClickScanList(f, 230, 130); // "CLOSE"
        ASSERT_EQ(f.ClientHeight(), kClientHeightShort);
        ChooseInList(b.box, b.combo);
        EXPECT_EQ(f.ClientHeight(), kClientHeightTall);
        EXPECT_EQ(f.Controls().ScanListKind, b.codes);
        ClickScanList(f, 230, 130);
        b.box->setCurrentIndex(0);
    }
    // Both boxes on "Combo": choosing it again in one box shows that box's list.
    ChooseInList(f.ComboBox1, kToneCombo);
    ChooseInList(f.ComboBox2, kCodeCombo);
    ASSERT_TRUE(f.Controls().ScanListKind);
    for (const auto& b : {boxes[0], boxes[1], boxes[0]}) {
        SCOPED_TRACE(std::string(b.name) + " chosen again while the other list shows");
        ChooseInList(b.box, b.combo);
        EXPECT_EQ(f.ClientHeight(), kClientHeightTall);
        EXPECT_EQ(f.Controls().ScanListKind, b.codes);
    }
}

TEST(AnalyserWindow, MouseOverTheScanListMovesTheHoverFrame) {
    LumetRig rig;
    rig.Start();
    TForm1& f = *rig.form;
    f.ComboBox1->setCurrentIndex(50);
    const QPointF at(50 * 1 + 30, 12 * 2 + 10); // tone 11
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Image2, &move);
    EXPECT_EQ(f.Scan.HoverCell, 11);
    EXPECT_EQ(f.Image2->Picture().pixelColor(55, 30), ToQColor(kLitColor)); // the frame
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.Image2, &leave);
    EXPECT_EQ(f.Scan.HoverCell, -1);
    EXPECT_EQ(f.Image2->Picture().pixelColor(55, 30), ToQColor(kDimColor));
}

TEST(AnalyserWindow, ComboMarksTheFoundToneInTheOpenList) {
    LumetRig rig;
    rig.signal = Sum(Tone(88.5, 3000), Tone(1000, 6000));
    rig.Start();
    TForm1& f = *rig.form;
    f.ComboBox1->setCurrentIndex(50);
    rig.Feed(25);
    EXPECT_TRUE(f.IsToneMarked(8));
    EXPECT_EQ(f.ComboBox1->currentIndex(), 50);
    EXPECT_EQ(f.Image2->Picture().pixelColor(50 * 3 + 10, 12 * 1 + 7), ToQColor(kLitColor));
}

TEST(AnalyserWindow, DtmfKeyStringGrowsAndResetEmptiesIt) {
    LumetRig rig;
    rig.folder.WriteIni("[Wave]\r\nInpSigType=1\r\n"); // discriminator input: no voice high-pass
    // Key "5" (770 + 1336 Hz) for 150 ms in every 500 ms.
    const TSignal five = Sum(Tone(770, 6000), Tone(1336, 6000));
    rig.signal = [five](std::uint64_t n) {
        return (n % 24000) >= 9600 && (n % 24000) < 16800 ? five(n) : 0.0;
    };
    rig.Start();
    TForm1& f = *rig.form;
    f.TabControl1->setCurrentIndex(2);
    rig.Feed(10); // two key presses
    EXPECT_EQ(Text(f.Edit1->text()), "55");
    rig.Feed(1);
    f.SpeedButton12->click(); // "Reset"
    EXPECT_EQ(Text(f.Edit1->text()), "");
    EXPECT_EQ(f.Display.LastResultText, "");
    EXPECT_EQ(f.Display.LastResultKind, kResultBlank);
    rig.Feed(5);
    EXPECT_EQ(Text(f.Edit1->text()), "5");
}

TEST(AnalyserWindow, UpDownSetsTheTrainTone) {
    LumetRig rig;
    rig.Start();
    TForm1& f = *rig.form;
    f.TabControl1->setCurrentIndex(1);
    f.UpDown1->StepUp();
    EXPECT_EQ(Text(f.Label3->text()), "2290Hz");
    EXPECT_EQ(f.Core->Shared.TrainSetFreq, 2290);
    f.UpDown1->SetPosition(30);
    f.UpDown1->StepDown(); // at the bottom: nothing moves
    f.UpDown1Click();
    EXPECT_EQ(Text(f.Label3->text()), "300Hz");
    f.UpDown1->SetPosition(279);
    f.UpDown1->StepUp();
    f.UpDown1->StepUp(); // at the top: nothing moves
    EXPECT_EQ(Text(f.Label3->text()), "2800Hz");
    EXPECT_EQ(f.Core->Shared.TrainSetFreq, 2800);
}

TEST(AnalyserWindow, AnalysisViewIsDrawnWhileAIsChecked) {
    LumetRig rig;
    rig.folder.WriteIni("[Form]\r\nAnaMode=1\r\n");
    rig.signal = Sum(Tone(88.5, 3000), Tone(1000, 6000));
    rig.Start();
    TForm1& f = *rig.form;
    EXPECT_FALSE(f.CheckBox1->isHidden());
    f.CheckBox1->click();
    rig.Feed(25);
    const Bitmap24& b = f.Display.Bitmap;
    // The gap between the wave and the spectrum is panel, the peak line lit at bin 181 / 7.
    EXPECT_EQ(b.Pixel(98, 20), kPanelColor);
    EXPECT_EQ(b.Pixel(100 + 181 / 7, 10), kLitColor);
    EXPECT_EQ(b.Pixel(5, 4), kPanelColor);
    const int before = f.Display.Drawings;
    f.CheckBox1->click(); // off: the blank display is drawn over the view
    EXPECT_EQ(f.Display.Drawings, before + 1);
    EXPECT_EQ(f.Image1->Picture(), f.Display.Bitmap.Image());
}

TEST(AnalyserWindow, SettingsSavedOnCloseReadBackEqual) {
    LumetRig rig;
    rig.folder.WriteIni("; kept\r\n[Form]\r\nAnaMode=1\r\n[Wave]\r\nWaveInName=Fake capture 3\r\n");
    rig.Start();
    TForm1& f = *rig.form;
    f.TrackBar1->setValue(12);
    f.TrackBar2->setValue(5);
    f.TrackBar3->setValue(30);
    f.move(40, 30);
    rig.dlg->show();
    rig.dlg->RadioButton2->click();
    rig.dlg->RadioButton4->click();
    rig.dlg->RadioButton6->click();
    rig.dlg->CheckBox1->click();
    rig.dlg->TrackBar1->setValue(-7);
    rig.dlg->hide();
    bool closed = false;
    QObject::connect(&f, &TForm1::WindowClosed, [&] { closed = true; });
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(closed);
    TAnalyserSettings back;
    ASSERT_TRUE(LoadAnalyzerIni(back, rig.folder.Ini()));
    EXPECT_EQ(back.OutLevPos, 12);
    EXPECT_EQ(back.SqlLevPos, 5);
    EXPECT_EQ(back.InvFreqPos, 30);
    EXPECT_EQ(back.WaveInName, "Fake capture 3");
    EXPECT_EQ(back.InpSigType, kInputIq);
    EXPECT_TRUE(back.FmDetCh);
    EXPECT_TRUE(back.IqBandWidth);
    EXPECT_TRUE(back.IqSwap);
    EXPECT_EQ(back.InpGainPos, -7);
    EXPECT_EQ(back.MainLeft, f.x());
    EXPECT_EQ(back.MainTop, f.y());
    EXPECT_TRUE(back.AnaMode); // only ever read, never written over
    EXPECT_EQ(rig.folder.ReadIni().rfind("; kept\r\n", 0), 0u);
    EXPECT_TRUE(rig.rec.Calls.empty());
}

// A settings file that is there but cannot be read (a folder, a FIFO, a link to /dev/zero, one
// over the size limit), or a settings folder that cannot be used, is said in one box at the
// start; the run goes on the start values and the close leaves the file as it was.
TEST(AnalyserWindow, UnreadableSettingsAreSaidAtTheStartAndNeverWrittenOver) {
    namespace fs = std::filesystem;
    const std::string big = "[Wave]\r\nSqlLevPos=3\r\n" + std::string(kMaxReadBytes, ';');
    const struct {
        const char* name;
        std::function<void(const LumetFolder&)> make;
        bool folderProblem;
    } cases[] = {
        {"a folder", [](const LumetFolder& f) { fs::create_directory(f.Ini()); }, false},
        {"a FIFO", [](const LumetFolder& f) { ASSERT_EQ(mkfifo(f.Ini().c_str(), 0600), 0); },
         false},
        {"a link to /dev/zero",
         [](const LumetFolder& f) { fs::create_symlink("/dev/zero", f.Ini()); }, false},
        {"over the size limit", [&](const LumetFolder& f) { f.WriteIni(big); }, false},
        {"a folder that cannot be used",
         [](const LumetFolder& f) { f.WriteIni("[Wave]\r\nSqlLevPos=3\r\n"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LumetRig rig;
        c.make(rig.folder);
        const std::string problem = rig.folder.Dir.string() + ": Not a directory";
        if (c.folderProblem)
            SetProgramFolders({rig.folder.Dir, rig.folder.Dir, problem});
        const fs::file_status before = fs::symlink_status(rig.folder.Ini());
        const std::string bytes = fs::is_regular_file(before) ? rig.folder.ReadIni() : "";
        rig.Start();
        EXPECT_TRUE(rig.form->SettingsUnreadable);
        EXPECT_EQ(rig.form->TrackBar2->value(), 20); // the start value, not the file's 3
        const std::string text =
            c.folderProblem ? AnalyzerFolderUnusableText(problem) : kAnalyzerIniUnreadableText;
        EXPECT_EQ(rig.rec.Calls,
                  (std::vector<TRecordingNotifier::Call>{{TRecordingNotifier::Kind::Error, text}}));
        rig.rec.Calls.clear();
        rig.form->TrackBar2->setValue(7);
        EXPECT_TRUE(rig.form->close());
        EXPECT_TRUE(rig.rec.Calls.empty()); // no box of a refused save at the close
        EXPECT_EQ(fs::symlink_status(rig.folder.Ini()).type(), before.type());
        if (fs::is_regular_file(before)) {
            EXPECT_TRUE(rig.folder.ReadIni() == bytes);
        }
    }
}

// A termination signal while a start box shows (here the box of an unreadable settings file):
// the program is to end, so its monitor output is never opened.
TEST(AnalyserWindow, ATerminationSignalDuringAStartBoxOpensNoMonitorOutput) {
    LumetRig rig;
    std::filesystem::create_directory(rig.folder.Ini());
    TQuitSignals quit([] {});
    ASSERT_TRUE(quit.Installed());
    // The signal comes while the box runs its own event loop.
    rig.rec.OnShow = [](const TRecordingNotifier::Call&) {
        std::raise(SIGTERM);
        PumpUntil([] { return QuitRequested(); });
    };
    rig.Start();
    const bool quitAsked = QuitRequested();
    ClearQuitRequest(); // the next test starts afresh
    ASSERT_TRUE(quitAsked);
    EXPECT_EQ(rig.rec.Texts(), std::vector<std::string>{kAnalyzerIniUnreadableText});
    EXPECT_FALSE(rig.form->MonitorDeviceOpen());
    EXPECT_EQ(rig.wave.LastOut(), nullptr);
}

// A position from the file that would put the window off the screens is brought onto them, the
// whole frame inside the available area; as the user did not move the window, the file keeps
// the position it held. A position that fits, even flush with the area's bottom right corner,
// is where the window comes up, start after start.
TEST(AnalyserWindow, ASavedPositionOffTheScreenIsBroughtOntoIt) {
    const auto start = [](LumetRig& rig, const std::string& top, const std::string& left) {
        rig.folder.WriteIni("[Form]\r\nMainTop=" + top + "\r\nMainLeft=" + left + "\r\n");
        rig.Start();
        TForm1& f = *rig.form;
        f.show();
        WaitForTheFrame(f);
        EXPECT_TRUE(PumpUntil([&] { return FrameKnown(f) && !PlacementPending(f); },
                              std::chrono::seconds(15)));
    };
    const struct {
        const char* top;
        const char* left;
    } rows[] = {{"5000", "5000"},
                {"-3000", "300"},
                {"300", "-3000"},
                {"5000", "-3000"},
                {"2147483647", "2147483647"},
                {"-2147483647", "-99999"}};
    QMargins m;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.top) + "," + row.left);
        LumetRig rig;
        start(rig, row.top, row.left);
        TForm1& f = *rig.form;
        const QRect frame = OuterGeometry(f);
        EXPECT_TRUE(AvailableDesktopRect().contains(frame)) << frame.x() << "," << frame.y();
        m = FrameMargins(f);
        ASSERT_TRUE(f.close());
        TAnalyserSettings back;
        ASSERT_TRUE(LoadAnalyzerIni(back, rig.folder.Ini()));
        EXPECT_EQ(std::to_string(back.MainTop), row.top);
        EXPECT_EQ(std::to_string(back.MainLeft), row.left);
    }
    const QRect area = AvailableDesktopRect();
    const int left = area.right() + 1 - kClientWidth - m.left() - m.right();
    const int top = area.bottom() + 1 - kClientHeightShort - m.top() - m.bottom();
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        LumetRig rig;
        start(rig, std::to_string(top), std::to_string(left));
        EXPECT_EQ(OuterGeometry(*rig.form).topLeft(), QPoint(left, top));
        ASSERT_TRUE(rig.form->close());
        TAnalyserSettings back;
        ASSERT_TRUE(LoadAnalyzerIni(back, rig.folder.Ini()));
        EXPECT_EQ(back.MainTop, top);
        EXPECT_EQ(back.MainLeft, left);
    }
}

} // namespace
