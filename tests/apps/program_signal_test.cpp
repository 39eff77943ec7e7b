// The whole programs under a service manager: a termination signal ends them promptly, whatever
// box they show, and the settings are saved on the way out, in the folder the program chose.
// Every rvvesk started here gets a port of the test's own (ComNoStr: the simulated radio's
// pseudo-terminal, or a port that is not there), never one of the machine's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/simradio/sim_radio.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where a started program keeps its files: its own folder (a copy of the program is put there)
// and the user folders it is given through HOME and the XDG variables.
struct TProgramHome {
    TTempFolder dir{"rvv-program"};
    fs::path Bin() const { return dir.Dir / "bin"; }
    fs::path Home() const { return dir.Dir / "home"; }
    fs::path Config() const { return dir.Dir / "config"; }
    fs::path Data() const { return dir.Dir / "data"; }
    TProgramHome() {
        for (const fs::path& p : {Bin(), Home(), Config(), Data()})
            fs::create_directories(p);
    }
};

// Starts a copy of the program in home.Bin(), with the test's environment (Qt offscreen, the
// test's ALSA configuration, the terminal guard) and home's user folders.
pid_t StartCopy(const fs::path& program, const TProgramHome& home) {
    const fs::path copy = home.Bin() / program.filename();
    fs::copy_file(program, copy);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.Home().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Config().c_str(), 1);
        setenv("XDG_DATA_HOME", home.Data().c_str(), 1);
        execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits up to `bound` for the child, serving the radio meanwhile; true when it ended (its status
// in `status`).
bool WaitFor(pid_t pid, std::chrono::milliseconds bound, int& status, TSimRadio* radio) {
    const auto end = Clock::now() + bound;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        if (radio != nullptr)
            radio->Service(10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Runs the program for 2.5 s, sends SIGTERM and expects it to end within 2 s by itself.
void RunAndTerminate(const fs::path& program, const TProgramHome& home, TSimRadio* radio) {
    const pid_t pid = StartCopy(program, home);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_FALSE(WaitFor(pid, std::chrono::milliseconds(2500), status, radio)) << "ended by itself";
    const auto signalled = Clock::now();
    kill(pid, SIGTERM);
    const bool ended = WaitFor(pid, std::chrono::milliseconds(2000), status, radio);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 2 s after SIGTERM";
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(2));
    EXPECT_TRUE(WIFEXITED(status));
}

// The normal close ran: the settings file was written again, with every key.
void ExpectSavedSettings(const fs::path& ini, const std::string& comNoStr) {
    const std::string text = ReadAll(ini);
    EXPECT_NE(text.find("MainWidth="), std::string::npos) << ini;
    EXPECT_NE(text.find("RxInput="), std::string::npos) << ini;
    EXPECT_NE(text.find("[Radio]"), std::string::npos) << ini;
    const std::string key = "\r\nComNoStr=" + comNoStr + "\r\n";
    EXPECT_NE(text.find(key), std::string::npos) << text;
    EXPECT_EQ(text.find("ComNoStr=", text.find(key) + key.size()), std::string::npos) << text;
}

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
}

TEST(ProgramSignals, RvlumetEndsWithinTwoSecondsOfSigtermAndSavesInItsUserFolder) {
    TProgramHome home;
    RunAndTerminate(RVV_RVLUMET, home, nullptr);
    EXPECT_TRUE(fs::exists(home.Config() / "rvlumet" / "rvlumet.ini"));
    EXPECT_FALSE(fs::exists(home.Bin() / "rvlumet.ini"));
}

} // namespace
