// Closing the main window: the radio is never left keyed, closing never hangs, the files are
// closed and forgotten, the settings are saved; close requests inside waits and termination
// signals take the same path.
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QSplitter>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainwindow/settings_file.h"
#include "platform/app/ini_file.h"
#include "platform/app/quit_signals.h"
#include "platform/wave/fake_wave_service.h"
#include "radio/radio_commands.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/support/test_application.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Form1Close : ::testing::Test {
    TempProgramFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    void SetUp() override { TestApp(); }
    // A termination signal raised by a test leaves its quit request behind; the next test in
    // this program starts without one.
    void TearDown() override { ClearQuitRequest(); }
};

TEST_F(Form1Close, WhileTransmittingThePttOffLineGoesOutBeforeThePortClosesWithinTheBound) {
    struct Case {
        const char* name;
        bool stuck; // ComBusy set with no exchange at all, rather than an unanswered command
    } cases[] = {{"unanswered command", false}, {"stuck busy flag", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpedRadio radio;
        ASSERT_TRUE(radio.sim.Ok()) << radio.sim.Error();
        TForm1 form(nullptr, svc, rec);
        ASSERT_TRUE(radio.Connect(form));
        form.Transmitting = true;
        if (c.stuck) {
            form.ComBusy = true;
        } else {
            radio.sim.Script(TSimAction::Quiet()); // the radio never answers the dial line
            ASSERT_TRUE(SendDialFreq(form, form.Shared, form.Link, 14212000));
            radio.AwaitLines(1);
        }
        ASSERT_TRUE(form.ComBusy);
        form.show();
        const auto start = Clock::now();
        EXPECT_TRUE(form.close()); // no capture device: no block polls the link
        const auto took = Clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(2500));
        EXPECT_FALSE(form.ComOpen);
        EXPECT_FALSE(form.Link.ComHandle);
        EXPECT_FALSE(form.Transmitting);
        radio.AwaitLines(c.stuck ? 1 : 2);
        ASSERT_FALSE(radio.sim.Lines().empty());
        EXPECT_EQ(radio.sim.Lines().back(), "AL~RW_PTT00");
        EXPECT_FALSE(radio.sim.Model().ptt);
    }
}

TEST_F(Form1Close, ClosingWhileReceivingLeavesTheRadioAloneAndSavesTheSettings) {
    PumpedRadio radio;
    ASSERT_TRUE(radio.sim.Ok());
    {
        TForm1 form(nullptr, svc, rec);
        ASSERT_TRUE(radio.Connect(form));
        form.ApplySampleRate();
        ASSERT_TRUE(form.OpenWaveOut(0));
        ASSERT_TRUE(form.OpenWaveIn(0));
        form.RawRecFile = std::tmpfile();
        form.Shared.WavRecFile = std::tmpfile();
        form.FreqVesk = 7050000;
        form.TrackBar1->setValue(20);
        form.show();
        EXPECT_TRUE(form.close());
        EXPECT_TRUE(form.Closed);
        EXPECT_EQ(form.RawRecFile, nullptr);
        EXPECT_EQ(form.Shared.WavRecFile, nullptr);
        EXPECT_FALSE(form.ComOpen);
        EXPECT_FALSE(svc.LastIn()->Open); // both closed by the close, once each
        EXPECT_FALSE(svc.LastOut()->Open);
        form.ProcessBuffer(); // a late block finds no file
    }
    for (const auto& d : svc.Log())
        EXPECT_FALSE(d.Open);
    radio.AwaitLines(1);
    EXPECT_TRUE(radio.sim.Lines().empty());
    const std::string ini = folder.ReadIni();
    EXPECT_NE(ini.find("FreqVesk=7050000\r\n"), std::string::npos);
    EXPECT_NE(ini.find("GainPos=20\r\n"), std::string::npos);
    EXPECT_TRUE(rec.Calls.empty());
}

TEST_F(Form1Close, AFailedSaveShowsItsBoxAndTheCloseCompletes) {
    // The settings file is a link into a folder that is not there: the start finds no file, and
    // the save cannot write through it.
    std::filesystem::create_symlink(folder.Dir / "missing" / "rvvesk.ini", folder.Ini());
    TForm1 form(nullptr, svc, rec);
    form.show();
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(form.Closed);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0].kind, TRecordingNotifier::Kind::Error);
    EXPECT_EQ(rec.Calls[0].text,
              SaveSettingsFailedText(folder.Ini(),
                                     "cannot create a file beside it: No such file or directory"));
}

// A settings file that is there but cannot be read whole is said once, at the start, and the
// close leaves it as it is.
TEST_F(Form1Close, AnUnreadableSettingsFileIsNeverWrittenOver) {
    struct Case {
        const char* name;
        bool folderInItsPlace; // else a file over the size limit
    } cases[] = {{"a folder in its place", true}, {"a file over 4 MiB", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.Ini());
        const std::string big = "[Radio]\r\nMode=2\r\n" + std::string(kMaxReadBytes, ';');
        if (c.folderInItsPlace)
            std::filesystem::create_directory(folder.Ini());
        else
            std::ofstream(folder.Ini(), std::ios::binary) << big;
        rec.Calls.clear();
        {
            TForm1 form(nullptr, svc, rec);
            EXPECT_TRUE(form.SettingsUnreadable);
            EXPECT_EQ(form.Mode, MODE_USB); // start values
            form.show();
            EXPECT_TRUE(form.close());
            EXPECT_TRUE(form.Closed);
        }
        EXPECT_EQ(rec.Calls,
                  (std::vector<TRecordingNotifier::Call>{
                      {TRecordingNotifier::Kind::Error, std::string(kSettingsUnreadableText)}}));
        if (c.folderInItsPlace)
            EXPECT_TRUE(std::filesystem::is_directory(folder.Ini()));
        else
            EXPECT_TRUE(folder.ReadIni() == big);
    }
}

// A settings folder that cannot be used is no first start: one box names the folder and the
// reason, nothing in it is read (so no port is taken from it or chosen for the user) and the
// close writes nothing there.
TEST_F(Form1Close, AnUnusableSettingsFolderIsSaidAndNeitherReadNorWritten) {
    const std::string text = "[Radio]\r\nMode=2\r\n[Set]\r\nComNoStr=/dev/ttyUSB7-rvv\r\n";
    folder.WriteIni(text);
    const std::string problem = folder.Dir.string() + ": Permission denied";
    SetProgramFolders({folder.Dir, folder.Dir, problem});
    {
        TForm1 form(nullptr, svc, rec);
        EXPECT_TRUE(form.SettingsUnreadable);
        EXPECT_EQ(form.Mode, MODE_USB); // start values
        EXPECT_TRUE(form.ComNoStr.empty());
        form.show();
        EXPECT_TRUE(form.close());
        EXPECT_TRUE(form.Closed);
    }
    EXPECT_EQ(rec.Calls,
              (std::vector<TRecordingNotifier::Call>{
                  {TRecordingNotifier::Kind::Error, SettingsFolderUnusableText(problem)}}));
    EXPECT_NE(SettingsFolderUnusableText(problem).find(problem), std::string::npos);
    EXPECT_EQ(folder.ReadIni(), text);
}

TEST_F(Form1Close, ACloseInsideAWaitIsCarriedOutWhenTheOutermostWaitEnds) {
    TForm1 form(nullptr, svc, rec);
    form.show();
    int closedSignals = 0;
    QObject::connect(&form, &TForm1::WindowClosed, [&] { ++closedSignals; });
    {
        TForm1::TNestedWait outer(form);
        {
            TForm1::TNestedWait inner(form);
            EXPECT_FALSE(form.close());
            TApplication::ProcessMessages();
        }
        TApplication::ProcessMessages();
        EXPECT_TRUE(form.isVisible()); // the outer wait still runs: nothing closed, no save
        EXPECT_FALSE(form.Closed);
        EXPECT_FALSE(std::filesystem::exists(folder.Ini()));
    }
    EXPECT_TRUE(PumpUntil([&] { return form.Closed; }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closedSignals, 1);
    EXPECT_TRUE(std::filesystem::exists(folder.Ini()));
}

TEST_F(Form1Close, ACloseWhileWaitingForTheRadioWaitsForTheExchangeToEnd) {
    PumpedRadio radio;
    ASSERT_TRUE(radio.sim.Ok());
    TForm1 form(nullptr, svc, rec);
    ASSERT_TRUE(radio.Connect(form));
    form.show();
    radio.sim.Script(TSimAction::Reply("OK", 20)); // a slow answer
    ASSERT_TRUE(SendRfGain(form, form.Link, 2));
    QTimer::singleShot(10, &form, [&] { form.close(); });
    WaitComIdle(form, form.Link); // no blocks: the link's own fallback polls end it
    EXPECT_TRUE(form.Link.Acknowledged);
    EXPECT_FALSE(form.Closed); // the port stayed open for the whole exchange
    EXPECT_TRUE(form.ComOpen);
    EXPECT_TRUE(PumpUntil([&] { return form.Closed; }));
    EXPECT_FALSE(form.ComOpen);
}

TEST_F(Form1Close, TerminationSignalsCloseTheWindowTheNormalWay) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::filesystem::remove(folder.Ini());
        TForm1 form(nullptr, svc, rec);
        TQuitSignals quit([&] { form.close(); });
        ASSERT_TRUE(quit.Installed());
        form.show();
        std::raise(sig);
        EXPECT_TRUE(PumpUntil([&] { return form.Closed; }));
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(std::filesystem::exists(folder.Ini()));
    }
}

// A termination signal that comes while a real box waits for the user (here the box of a
// failed settings save) dismisses it: the close completes at once, and the boxes that would
// follow only print their text.
TEST_F(Form1Close, ATerminationSignalDismissesTheBoxOfAFailedSave) {
    // The settings file is a link into a folder that is not there: it cannot be written.
    std::filesystem::create_symlink(folder.Dir / "missing" / "rvvesk.ini", folder.Ini());
    TForm1 form(nullptr, svc, DefaultNotifier());
    TQuitSignals quit([&] { form.close(); });
    ASSERT_TRUE(quit.Installed());
    form.show();
    QTimer::singleShot(300, [] { std::raise(SIGTERM); });
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    form.close(); // shows the save box until the signal comes
    EXPECT_TRUE(form.Closed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(QuitRequested());
    DefaultNotifier().Error("after the signal"); // returns at once
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("after the signal"), std::string::npos);
    ClearQuitRequest();
}

// Where the window was left is where it comes back: top and left each to its own key, and the
// maximised state.
TEST_F(Form1Close, ThePlaceAndTheMaximisedStateGoThroughTheSettingsFile) {
    folder.WriteIni("[Form]\r\nMainTop=40\r\nMainLeft=30\r\n");
    {
        TForm1 form(nullptr, svc, rec);
        form.show();
        form.move(70, 90);
        form.close();
    }
    std::string ini = folder.ReadIni();
    EXPECT_NE(ini.find("MainTop=90\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MainLeft=70\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MainMaxmum=0\r\n"), std::string::npos) << ini;
    {
        TForm1 form(nullptr, svc, rec);
        EXPECT_EQ(form.MainTop, 90);
        EXPECT_EQ(form.MainLeft, 70);
        form.show();
        form.showMaximized();
        form.close();
    }
    ini = folder.ReadIni();
    EXPECT_NE(ini.find("MainMaxmum=1\r\n"), std::string::npos) << ini;
    TForm1 form(nullptr, svc, rec);
    EXPECT_TRUE(form.MainMaxmum);
}

// Where the window was left is where it comes back, start after start: the corner saved is the
// one the next start restores (under a window manager, the frame's corner both times).
TEST_F(Form1Close, TheWindowComesBackWhereItWasLeftStartAfterStart) {
    folder.WriteIni("[Form]\r\nMainTop=100\r\nMainLeft=120\r\n");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        {
            TForm1 form(nullptr, svc, rec);
            form.show();
            WaitForTheFrame(form);
            EXPECT_EQ(form.pos(), QPoint(120, 100));
            form.close();
        }
        const std::string ini = folder.ReadIni();
        EXPECT_NE(ini.find("MainTop=100\r\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find("MainLeft=120\r\n"), std::string::npos) << ini;
    }
}

// A spectrum pane squeezed by a low window is not the height the user gave it: the height saved
// is the one the splitter was last dragged to (or the one the start gave it).
TEST_F(Form1Close, TheSpectrumHeightSavedIsTheOneTheUserGaveTheSplitter) {
    const auto closeAtTheMinimumHeight = [&](int dragBy) {
        folder.WriteIni("[Form]\r\nSpecHeight=80\r\n");
        TForm1 form(nullptr, svc, rec);
        form.show();
        EXPECT_TRUE(PumpUntil([&] { return form.Image2->height() == form.SpecHeight; }));
        if (dragBy != 0) {
            // What a drag of the handle does: the new sizes, then the signal of the move.
            const QList<int> sizes = form.Splitter1->sizes();
            form.Splitter1->setSizes({sizes[0] + dragBy, sizes[1] - dragBy});
            emit form.Splitter1->splitterMoved(sizes[0] + dragBy, 1);
            EXPECT_TRUE(PumpUntil([&] { return form.Image2->height() == form.SpecHeight; }));
        }
        const int given = form.Image2->height();
        form.resize(form.width(), form.MinHeight);
        EXPECT_TRUE(PumpUntil([&] { return form.Image2->height() < given; }));
        form.close();
        return given;
    };
    EXPECT_EQ(closeAtTheMinimumHeight(0), 80);
    EXPECT_NE(folder.ReadIni().find("SpecHeight=80\r\n"), std::string::npos);
    EXPECT_EQ(closeAtTheMinimumHeight(30), 110);
    EXPECT_NE(folder.ReadIni().find("SpecHeight=110\r\n"), std::string::npos) << folder.ReadIni();
}

} // namespace
