// The whole program under a service manager: a termination signal ends it promptly, whatever
// box it shows, and the settings are saved on the way out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts a copy of the program in its own folder (so its settings live there), with the
// test's environment: Qt offscreen and the test's ALSA configuration.
pid_t StartCopy(const fs::path& program, const fs::path& dir) {
    const fs::path copy = dir / program.filename();
    fs::copy_file(program, copy);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits up to `bound` for the child; true when it ended (its status in `status`).
bool WaitFor(pid_t pid, std::chrono::milliseconds bound, int& status) {
    const auto end = Clock::now() + bound;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramSignals, RvveskEndsWithinTwoSecondsOfSigtermWhileItsStartBoxIsOpen) {
    TTempFolder dir("rvv-program");
    // An unknown saved capture device: the start shows its information box and waits there.
    std::ofstream(dir.Dir / "rvvesk.ini", std::ios::binary)
        << "[Wave]\r\nRxInput=no such device\r\n[Form]\r\nMainWidth=700\r\n";
    const pid_t pid = StartCopy(RVV_RVVESK, dir.Dir);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_FALSE(WaitFor(pid, std::chrono::milliseconds(2500), status)) << "ended by itself";
    const auto signalled = Clock::now();
    kill(pid, SIGTERM);
    const bool ended = WaitFor(pid, std::chrono::milliseconds(2000), status);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 2 s after SIGTERM";
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(2));
    EXPECT_TRUE(WIFEXITED(status));
    // The normal close ran: the settings file was written again, with every key.
    const std::string ini = ReadAll(dir.Dir / "rvvesk.ini");
    EXPECT_NE(ini.find("MainWidth="), std::string::npos);
    EXPECT_NE(ini.find("RxInput="), std::string::npos);
    EXPECT_NE(ini.find("[Radio]"), std::string::npos);
}

} // namespace
