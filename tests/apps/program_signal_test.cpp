// The whole programs under a service manager: a termination signal ends them promptly, whatever
// box they show, and the settings are saved on the way out, in the folder the program chose.
// Every rvvesk started here gets a port of the test's own (ComNoStr: the simulated radio's
// pseudo-terminal, or a port that is not there), never one of the machine's.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/program_rig.h"
#include "tools/simradio/sim_radio.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramSignals, RvveskEndsWithinTwoSecondsOfSigtermWhileItsStartBoxIsOpen) {
    TSimRadio radio;
    ASSERT_TRUE(radio.Ok()) << radio.Error();
    struct Case {
        const char* name;
        std::string comNoStr;
        bool radioGetsLines;
    } cases[] = {
        // An unknown saved capture device: the start shows its information box and waits there.
        {"the simulated radio as the port", radio.SlavePath(), false},
        // An adapter unplugged for this start: no port opens, and its name is kept.
        {"a saved port that is not there", "/dev/ttyUSB7-rvv-missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProgramHome home;
        const fs::path ini = home.Bin() / "rvvesk.ini"; // beside the program: a portable copy
        Write(ini, "[Wave]\r\nRxInput=no such device\r\n[Form]\r\nMainWidth=700\r\n[Set]\r\n"
                   "ComNoStr=" +
                       c.comNoStr + "\r\n");
        RunAndTerminate(RVV_RVVESK, home, &radio);
        ExpectSavedSettings(ini, c.comNoStr);
        EXPECT_FALSE(fs::exists(home.Config() / "rvvesk"));
    }
}

TEST(ProgramSignals, RvveskKeepsItsFilesInTheUserFoldersUnlessASettingsFileIsBesideIt) {
    TSimRadio radio;
    ASSERT_TRUE(radio.Ok()) << radio.Error();
    TProgramHome home;
    const fs::path ini = home.Config() / "rvvesk" / "rvvesk.ini";
    Write(ini, "[Set]\r\nComNoStr=" + radio.SlavePath() + "\r\n");
    RunAndTerminate(RVV_RVVESK, home, &radio);
    ExpectSavedSettings(ini, radio.SlavePath());
    // Nothing but the program in its own folder; the radio on the saved pseudo-terminal was
    // brought in step.
    std::vector<fs::path> beside;
    for (const auto& e : fs::directory_iterator(home.Bin()))
        beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<fs::path>{"rvvesk"});
    EXPECT_NE(radio.Model().dial, -1);
    EXPECT_FALSE(fs::exists(home.Data() / "rvvesk")) << "nothing was recorded";
}

TEST(ProgramSignals, RvlumetEndsWithinTwoSecondsOfSigtermAndSavesInItsUserFolder) {
    TProgramHome home;
    RunAndTerminate(RVV_RVLUMET, home, nullptr);
    EXPECT_TRUE(fs::exists(home.Config() / "rvlumet" / "rvlumet.ini"));
    EXPECT_FALSE(fs::exists(home.Bin() / "rvlumet.ini"));
    EXPECT_FALSE(fs::exists(home.Data() / "rvlumet")) << "it never records";
}

// A settings file that is there but cannot be read (here a folder in its place, beside the
// program) shows its box in the main window's constructor; a termination signal then ends the
// program at once: no port opened, no sound device, nothing written over.
TEST(ProgramSignals, ASignalDuringTheUnreadableSettingsBoxEndsTheProgram) {
    for (const fs::path& program : {fs::path(RVV_RVVESK), fs::path(RVV_RVLUMET)}) {
        SCOPED_TRACE(program.filename().string());
        TProgramHome home;
        const fs::path ini = home.Bin() / (program.filename().string() + ".ini");
        fs::create_directories(ini);
        const TStartOptions options{.stderrLog = home.dir.Dir / "stderr.log",
                                    .guardLog = home.dir.Dir / "guard.log"};
        RunAndTerminate(program, home, nullptr, options);
        EXPECT_TRUE(fs::is_directory(ini));
        EXPECT_FALSE(fs::exists(options.guardLog)) << ReadAll(options.guardLog);
        EXPECT_NE(ReadAll(options.stderrLog).find("cannot read the settings file"),
                  std::string::npos)
            << ReadAll(options.stderrLog);
        // The other program's start-up after the box never ran: no port, no device.
        EXPECT_EQ(ReadAll(options.stderrLog).find("serial port"), std::string::npos);
    }
}

// A settings folder that cannot be used is no first start: the program says so and opens no
// port, and nothing is written there. rvvesk names no port here, so the one it lists is the
// simulated radio (TTestPorts): with the fault it would open it and send it its lines. A
// termination signal during that box ends the program.
TEST(ProgramStart, AnUnusableSettingsFolderOpensNoPortAndWritesNothing) {
    const struct {
        const char* name;
        fs::path program;
        bool viaHome; // ~/.config/<program> is a file, XDG_CONFIG_HOME unset
    } cases[] = {
        {"rvvesk, XDG_CONFIG_HOME is a file", RVV_RVVESK, false},
        {"rvvesk, ~/.config/rvvesk is a file", RVV_RVVESK, true},
        {"rvlumet, XDG_CONFIG_HOME is a file", RVV_RVLUMET, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProgramHome home;
        const fs::path blocker =
            c.viaHome ? home.Home() / ".config" / c.program.filename() : home.Config();
        fs::remove_all(blocker);
        Write(blocker, "not a folder\n");
        TSimRadio radio;
        ASSERT_TRUE(radio.Ok()) << radio.Error();
        const TTestPorts ports(home.dir.Dir, radio.SlavePath());
        const bool vesk = c.program.filename() == "rvvesk";
        if (vesk && !ports.Usable())
            GTEST_SKIP() << ports.WhyNot();
        const TStartOptions options{.unsetXdgConfig = c.viaHome,
                                    .stderrLog = home.dir.Dir / "stderr.log",
                                    .guardLog = home.dir.Dir / "guard.log",
                                    .ports = vesk ? &ports : nullptr};
        RunAndTerminate(c.program, home, &radio, options);
        EXPECT_TRUE(radio.Lines().empty()) << "the radio was told " << radio.Lines().front();
        const std::string err = ReadAll(options.stderrLog);
        EXPECT_NE(err.find("cannot use the settings folder"), std::string::npos) << err;
        EXPECT_NE(err.find(blocker.string()), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(options.guardLog)) << ReadAll(options.guardLog);
        EXPECT_EQ(ReadAll(blocker), "not a folder\n");
        EXPECT_EQ(Names(home.Bin()), std::vector<fs::path>{c.program.filename()});
        EXPECT_FALSE(fs::exists(home.Data() / c.program.filename())) << "nothing was recorded";
    }
}

// A second copy that would use the same settings folder says so and ends before it opens a
// device or a port, writing nothing; the first copy runs on and saves at its own close. A copy
// with settings of its own runs beside them.
TEST(ProgramStart, ASecondCopyWithTheSameSettingsEndsAndTheFirstRunsOn) {
    TSimRadio radio;
    ASSERT_TRUE(radio.Ok()) << radio.Error();
    for (const fs::path& program : {fs::path(RVV_RVVESK), fs::path(RVV_RVLUMET)}) {
        SCOPED_TRACE(program.filename().string());
        const bool vesk = program.filename() == "rvvesk";
        TProgramHome home;
        const fs::path config = home.Config() / program.filename();
        const fs::path ini = config / (program.filename().string() + ".ini");
        const std::string text = SettingsWithPort(program, radio);
        Write(ini, text);
        const fs::path list = config / "MemoryList.txt";
        const std::string memories = "Vesk SDR MEMORY DATA V000\r\nNet,7.100000,3,-12000,1,30,0,"
                                     "3,60,1,1\r\n";
        if (vesk)
            Write(list, memories);

        const pid_t first = StartRunningCopy(program, home, {}, radio);
        ASSERT_GT(first, 0);
        ExpectSecondCopyEnds(program, home, {.stderrLog = home.dir.Dir / "second.log"}, radio);
        int status = 0;
        EXPECT_EQ(ReadAll(ini), text);
        if (vesk) {
            EXPECT_EQ(ReadAll(list), memories);
        }

        TProgramHome other; // a portable copy with settings of its own
        Write(other.Bin() / (program.filename().string() + ".ini"),
              "[Set]\r\nComNoStr=/dev/ttyUSB7-rvv-missing\r\n");
        RunAndTerminate(program, other, &radio);

        EXPECT_TRUE(RunsFor(first, std::chrono::milliseconds(10), status, &radio))
            << "the first copy ended";
        Terminate(first, &radio, status);
        if (vesk) {
            ExpectSavedSettings(ini, radio.SlavePath());
            EXPECT_EQ(ReadAll(list), memories);
        } else {
            EXPECT_NE(ReadAll(ini).find("SqlLevPos=7"), std::string::npos) << ReadAll(ini);
        }
    }
}

} // namespace
