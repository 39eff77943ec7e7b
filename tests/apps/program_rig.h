// What the whole-program tests share: a home of folders for a started copy of a program, its
// start as a user would (the test's environment: Qt offscreen, the test's ALSA configuration, the
// terminal guard; and, when asked, a folder seen read-only by the program alone), and bounded
// waits that serve the simulated radio meanwhile.
// Every rvvesk started here gets a port of the test's own (ComNoStr: the simulated radio's
// pseudo-terminal, or a port that is not there), never one of the machine's.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/machine_pace.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_ports.h"
#include "tools/measure-exit/copy_started.h"
#include "tools/simradio/sim_radio.h"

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

// What a start changes beyond home's folders.
struct TStartOptions {
    bool unsetXdgConfig = false; // the settings go to HOME/.config
    fs::path stderrLog{};        // the program's stderr, appended; empty: the test's own
    fs::path guardLog{};         // the terminal guard's refusals; empty: the suite's log
    int stderrFd = -1;           // the program's stderr (a pipe's write end), in place of the log
    rlim_t fileSizeLimit = RLIM_INFINITY;                   // RLIMIT_FSIZE of the program, bytes
    std::vector<std::pair<std::string, std::string>> env{}; // further variables
    const TReadOnlyFolder* readOnly = nullptr;              // a folder the program sees read-only
    const TTestPorts* ports = nullptr; // the ports it lists: the test's own alone
};

// In a child before it runs the program's code: SIGPIPE and SIGXFSZ as a shell leaves them (at
// their default, ending the process) and the file-size limit a shell's `ulimit -f` sets.
inline void StartAsAShellWould(rlim_t fileSizeLimit) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (fileSizeLimit != RLIM_INFINITY) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeLimit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(125);
    }
}

// Starts a copy of the program in home.Bin() (copied there once), with the test's environment
// (Qt offscreen, the test's ALSA configuration, the terminal guard) and home's user folders.
inline pid_t StartCopy(const fs::path& program, const TProgramHome& home,
                       const TStartOptions& options = {}) {
    const fs::path copy = home.Bin() / program.filename();
    if (!fs::exists(copy))
        fs::copy_file(program, copy);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.Home().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Config().c_str(), 1);
        setenv("XDG_DATA_HOME", home.Data().c_str(), 1);
        if (options.unsetXdgConfig)
            unsetenv("XDG_CONFIG_HOME");
        if (!options.guardLog.empty())
            setenv("RVV_TTY_GUARD_LOG", options.guardLog.c_str(), 1);
        for (const auto& [name, value] : options.env)
            setenv(name.c_str(), value.c_str(), 1);
        if (!options.stderrLog.empty()) {
            const int fd = open(options.stderrLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0 || dup2(fd, 2) < 0)
                _exit(126);
        }
        if (options.stderrFd >= 0 && dup2(options.stderrFd, 2) < 0)
            _exit(126);
        if (options.readOnly != nullptr && !options.readOnly->EnterInChild())
            _exit(125);
        if (options.ports != nullptr && !options.ports->EnterInChild())
            _exit(125);
        StartAsAShellWould(options.fileSizeLimit);
        execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// A started copy that a failed check would leave running is ended with the test (SIGKILL), so
// no program outlives it; one that has been waited for is left alone.
struct TEndWithTest {
    pid_t pid;
    ~TEndWithTest() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

// What the started programs promise on their release build on a quiet machine; every wait below
// stretches its promise to this build and this machine's present load (TPacedDeadline).
// In step with the radio, or waiting in its first box or its event loop, after the start.
constexpr std::chrono::milliseconds kStartPromise{5000};
// Ended by its own exit after a termination signal.
constexpr std::chrono::milliseconds kExitPromise{2000};

// One turn of a wait: `idle` when set (a pipe drained, say), then the radio served for 10 ms, or
// a rest as long.
inline void Turn(TSimRadio* radio, const std::function<void()>& idle) {
    if (idle)
        idle();
    if (radio != nullptr)
        radio->Service(10);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Waits for done() until the deadline, a Turn at a time.
inline bool WaitUntil(const std::function<bool()>& done, TPacedDeadline& deadline, TSimRadio* radio,
                      const std::function<void()>& idle = {}) {
    while (!done()) {
        if (deadline.Passed())
            return false;
        Turn(radio, idle);
    }
    return true;
}

// Waits for done(), up to `promise` as this build and machine stretch it (TPacedDeadline).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds promise,
                      TSimRadio* radio, const std::function<void()>& idle = {}) {
    TPacedDeadline deadline(promise);
    return WaitUntil(done, deadline, radio, idle);
}

// Turns for `hold` of wall time: time the program runs on its own, neither a bound nor
// stretched.
inline void Serve(std::chrono::milliseconds hold, TSimRadio* radio,
                  const std::function<void()>& idle = {}) {
    const auto end = Clock::now() + hold;
    while (Clock::now() < end)
        Turn(radio, idle);
}

// Waits for the child, up to `promise` as stretched, serving the radio meanwhile; true when it
// ended (its status in `status`).
inline bool WaitFor(pid_t pid, std::chrono::milliseconds promise, int& status, TSimRadio* radio,
                    const std::function<void()>& idle = {}) {
    return WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, promise, radio, idle);
}

// Serves for `hold` and says whether the child still runs after it (its status in `status`
// once it has ended).
inline bool RunsFor(pid_t pid, std::chrono::milliseconds hold, int& status, TSimRadio* radio,
                    const std::function<void()>& idle = {}) {
    bool ended = false;
    Serve(hold, radio, [&] {
        if (!ended)
            ended = waitpid(pid, &status, WNOHANG) == pid;
        if (idle)
            idle();
    });
    return !ended && waitpid(pid, &status, WNOHANG) == 0;
}

// Waits (kStartPromise, stretched) until the copy has started (CopyStarted) and has then been
// seen so twice 50 ms apart, serving the radio; false, a failure said, when it ended or did not.
inline bool AwaitStart(pid_t pid, TSimRadio* radio, const std::function<void()>& idle = {}) {
    int status = 0;
    bool ended = false;
    const bool started = WaitUntil(
        [&] {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (ended || !CopyStarted(pid))
                return ended;
            Serve(std::chrono::milliseconds(50), radio, idle);
            return CopyStarted(pid);
        },
        kStartPromise, radio, idle);
    if (ended) {
        ADD_FAILURE() << "the copy ended at its start, "
                      << (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                              : "exit " + std::to_string(WEXITSTATUS(status)));
        return false;
    }
    if (!started)
        ADD_FAILURE() << "the copy did not come to its event loop";
    return started;
}

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Sends SIGTERM to a running program and expects it to end by its own exit within
// kExitPromise, stretched to this build and machine.
inline void Terminate(pid_t pid, TSimRadio* radio, int& status,
                      const std::function<void()>& idle = {}) {
    kill(pid, SIGTERM);
    TPacedDeadline deadline(kExitPromise);
    const bool ended =
        WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, deadline, radio, idle);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running "
                       << std::chrono::duration<double>(deadline.Elapsed()).count()
                       << " s after SIGTERM (" << kExitPromise.count()
                       << " ms promised, stretched by " << kBuildFactor << " for the build and "
                       << deadline.Load() << " for the load)";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
}

// The settings file of a started copy: rvvesk's names the simulated radio as its port.
inline std::string SettingsWithPort(const fs::path& program, const TSimRadio& radio) {
    return program.filename() == "rvvesk" ? "[Set]\r\nComNoStr=" + radio.SlavePath() + "\r\n"
                                          : "[Wave]\r\nSqlLevPos=7\r\n";
}

// Starts a copy and waits until it runs: rvvesk has brought the radio in step (PTT off, dial, RF
// gain and mode), rvlumet waits in its event loop. The copy's pid, or -1 (a failure said) when
// it did not.
inline pid_t StartRunningCopy(const fs::path& program, const TProgramHome& home,
                              const TStartOptions& options, TSimRadio& radio) {
    const pid_t pid = StartCopy(program, home, options);
    if (pid <= 0) {
        ADD_FAILURE() << "cannot start " << program;
        return -1;
    }
    int status = 0;
    const bool running =
        program.filename() == "rvvesk"
            ? WaitUntil([&] { return radio.Lines().size() >= 4; }, kStartPromise, &radio)
            : AwaitStart(pid, nullptr);
    if (!running) {
        ADD_FAILURE() << "the copy never brought the radio in step, or ended";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return pid;
}

// Starts a second copy with the same settings: it says on stderr (options.stderrLog) that the
// first is running, and is ended while its box waits for the user; it never reaches the radio.
inline void ExpectSecondCopyEnds(const fs::path& program, const TProgramHome& home,
                                 const TStartOptions& options, TSimRadio& radio) {
    const std::size_t lines = radio.Lines().size();
    const pid_t second = StartCopy(program, home, options);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadAll(options.stderrLog).find("already running") != std::string::npos; },
        kStartPromise, &radio))
        << ReadAll(options.stderrLog);
    int status = 0;
    Terminate(second, &radio, status); // its box waits for the user
    EXPECT_EQ(radio.Lines().size(), lines) << "the second copy reached the radio";
}

// Starts the program, waits for its start (AwaitStart), lets it run 2.5 s more, sends SIGTERM
// and expects it to end promptly by its own exit.
inline void RunAndTerminate(const fs::path& program, const TProgramHome& home, TSimRadio* radio,
                            const TStartOptions& options = {}) {
    const pid_t pid = StartCopy(program, home, options);
    ASSERT_GT(pid, 0);
    const TEndWithTest end{pid};
    ASSERT_TRUE(AwaitStart(pid, radio));
    int status = 0;
    ASSERT_TRUE(RunsFor(pid, std::chrono::milliseconds(2500), status, radio)) << "ended by itself";
    Terminate(pid, radio, status);
}

// The names in a folder.
inline std::vector<fs::path> Names(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The normal close ran: the settings file was written again, with every key.
inline void ExpectSavedSettings(const fs::path& ini, const std::string& comNoStr) {
    const std::string text = ReadAll(ini);
    EXPECT_NE(text.find("MainWidth="), std::string::npos) << ini;
    EXPECT_NE(text.find("RxInput="), std::string::npos) << ini;
    EXPECT_NE(text.find("[Radio]"), std::string::npos) << ini;
    const std::string key = "\r\nComNoStr=" + comNoStr + "\r\n";
    EXPECT_NE(text.find(key), std::string::npos) << text;
    EXPECT_EQ(text.find("ComNoStr=", text.find(key) + key.size()), std::string::npos) << text;
}
