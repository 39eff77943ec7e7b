// measure-exit: measures the whole-program promises of rvvesk and rvlumet on the build it is
// given (the release build, for the figures the README quotes): how long a start takes, and how
// soon a copy ends after SIGTERM, SIGINT or SIGHUP, by its own exit.
//
//   measure-exit [--build DIR] [--runs N]
//
// DIR is a build folder (default build/run) holding apps/rvvesk/rvvesk and apps/rvlumet/rvlumet.
// Every run starts a fresh copy with folders of its own (HOME, the XDG folders, the runtime
// folder), Qt's offscreen platform and the tests' ALSA configuration (no sound card of the
// machine is used); rvvesk's saved port is a simulated radio on a pseudo-terminal. A start ends
// when the copy takes signals and waits in its event loop (and, for rvvesk, has brought the radio
// in step: PTT off, dial, RF gain, mode); the copy then runs for a second and is signalled.
// Prints the least, the median and the most of N runs (default 5) per program and signal, and
// ends with status 1 when any exit took 2 s or longer, or was not the program's own.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/measure-exit/copy_started.h"
#include "tools/simradio/sim_radio.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kExitPromiseSeconds = 2.0;
constexpr auto kStartBound = std::chrono::seconds(120); // a start that never ends is a failure
constexpr auto kExitBound = std::chrono::seconds(30);
constexpr auto kRunning =
    std::chrono::seconds(1); // how long a started copy runs before it is signalled

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One run's figures, in seconds; empty when that step failed.
struct TRun {
    std::optional<double> eventLoop; // from the start to its event loop
    std::optional<double> inStep;    // rvvesk: to the radio brought in step
    std::optional<double> exit;      // from the signal to the end by the program's own exit
    std::string failure;
};

// A folder of its own for one run, removed with it.
struct TRunFolder {
    fs::path dir;
    TRunFolder() {
        char name[] = "/tmp/rvv-measure-exit.XXXXXX";
        if (mkdtemp(name) != nullptr)
            dir = name;
    }
    ~TRunFolder() {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

pid_t Start(const fs::path& program, const fs::path& dir) {
    for (const char* sub : {"home", "config", "data", "runtime"})
        fs::create_directories(dir / sub);
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ALSA_CONFIG_PATH", RVV_SOURCE_DIR "/tests/alsa/test.conf", 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
        signal(SIGPIPE, SIG_DFL);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Serves the radio (or rests) until done() or the bound; false at the bound.
template <class Done> bool Await(Done done, Clock::duration bound, TSimRadio* radio) {
    const auto end = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        if (radio != nullptr)
            radio->Service(2);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TRun MeasureOnce(const fs::path& program, int signal) {
    TRun run;
    TRunFolder folder;
    if (folder.dir.empty()) {
        run.failure = "no temporary folder";
        return run;
    }
    const bool vesk = program.filename() == "rvvesk";
    std::optional<TSimRadio> radio;
    if (vesk) {
        radio.emplace();
        if (!radio->Ok()) {
            run.failure = "no simulated radio: " + radio->Error();
            return run;
        }
        const fs::path ini = folder.dir / "config" / "rvvesk" / "rvvesk.ini";
        fs::create_directories(ini.parent_path());
        std::ofstream(ini, std::ios::binary)
            << "[Set]\r\nComNoStr=" << radio->SlavePath() << "\r\n";
    }
    TSimRadio* sim = radio ? &*radio : nullptr;
    const auto started = Clock::now();
    const pid_t pid = Start(program, folder.dir);
    if (pid <= 0) {
        run.failure = "cannot start";
        return run;
    }
    int status = 0;
    bool ended = false;
    const auto gone = [&] { return ended || (ended = waitpid(pid, &status, WNOHANG) == pid); };
    const auto end = [&](const std::string& why) {
        if (!gone()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        run.failure = why;
        return run;
    };
    const bool inLoop = Await(
        [&] {
            if (gone())
                return true;
            if (vesk && !run.inStep && sim->Lines().size() >= 4)
                run.inStep = Seconds(Clock::now() - started);
            return CopyStarted(pid) && (!vesk || run.inStep.has_value());
        },
        kStartBound, sim);
    if (!inLoop || gone())
        return end(gone() ? "ended at its start" : "did not start within the bound");
    run.eventLoop = Seconds(Clock::now() - started);
    if (Await(gone, kRunning, sim))
        return end("ended by itself");
    const auto signalled = Clock::now();
    kill(pid, signal);
    if (!Await(gone, kExitBound, sim))
        return end("still running " + std::to_string(kExitBound.count()) + " s after the signal");
    run.exit = Seconds(Clock::now() - signalled);
    if (!WIFEXITED(status))
        run.failure = "ended by signal " + std::to_string(WTERMSIG(status));
    return run;
}

struct TSpread {
    double least, median, most;
};

std::optional<TSpread> Spread(std::vector<double> v) {
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    return TSpread{v.front(), v[v.size() / 2], v.back()};
}

void Print(const char* what, const std::vector<double>& v) {
    const std::optional<TSpread> s = Spread(v);
    if (!s)
        return;
    std::printf("  %-34s least %.3f s, median %.3f s, most %.3f s\n", what, s->least, s->median,
                s->most);
}

int Usage() {
    std::fprintf(stderr, "usage: measure-exit [--build DIR] [--runs N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path build = "build/run";
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--build" && i + 1 < argc) {
            build = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            char* rest = nullptr;
            const long n = std::strtol(argv[++i], &rest, 10);
            if (*rest != '\0' || n < 1 || n > 100)
                return Usage();
            runs = static_cast<int>(n);
        } else {
            return Usage();
        }
    }
    bool kept = true;
    for (const char* name : {"rvvesk", "rvlumet"}) {
        const fs::path program = build / "apps" / name / name;
        if (access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "measure-exit: no program at %s (build it first)\n",
                         program.c_str());
            return 1;
        }
        std::printf("%s (%s), %d runs per signal\n", name, program.c_str(), runs);
        std::vector<double> loops, steps;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            std::vector<double> exits;
            for (int r = 0; r < runs; ++r) {
                const TRun run = MeasureOnce(program, signal);
                if (run.eventLoop)
                    loops.push_back(*run.eventLoop);
                if (run.inStep)
                    steps.push_back(*run.inStep);
                if (run.exit)
                    exits.push_back(*run.exit);
                if (!run.failure.empty()) {
                    std::printf("  %s run %d: %s\n", strsignal(signal), r + 1, run.failure.c_str());
                    kept = false;
                }
                if (run.exit && *run.exit >= kExitPromiseSeconds)
                    kept = false;
            }
            Print((std::string("exit after ") + sigabbrev_np(signal)).c_str(), exits);
        }
        Print("start to the event loop", loops);
        Print("start to the radio in step", steps);
    }
    double load[1] = {};
    if (getloadavg(load, 1) == 1)
        std::printf("load average at the end: %.1f on %u cores\n", load[0],
                    std::thread::hardware_concurrency());
    std::printf(kept ? "every exit came within 2 s of its signal\n"
                     : "an exit took 2 s or more, or failed\n");
    return kept ? 0 : 1;
}
