// A PipeWire server of a test's own: a runtime folder of its own, a configuration with the null
// sinks and sources the test asks for, and WirePlumber as session manager with its ALSA, video
// and Bluetooth monitors off, so no sound card of the machine is ever opened. Each of the two runs
// under a D-Bus session of its own (never the desktop's bus) in a process group of its own. While
// the object lives, this process's XDG_RUNTIME_DIR and PIPEWIRE_RUNTIME_DIR name the server's
// runtime folder (so ALSA's PipeWire plugin and the PipeWire tools reach it); the destructor ends
// every process it started and gives the variables their old values back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

// Looks at `done` every 50 ms, sleeping in between (no events are run), until it holds or
// `limit` has passed; returns whether it holds.
template <class F> bool SleepUntil(F done, std::chrono::milliseconds limit) {
    constexpr auto kPollStep = std::chrono::milliseconds(50);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

// A null device of the server: a sink that drops what it is given, or a source of silence.
struct TNullDevice {
    std::string Name;        // node.name
    std::string Description; // node.description
    bool Source = false;     // a source (Audio/Source/Virtual) in place of a sink (Audio/Sink)
};

class TPrivatePipeWire {
public:
    // `devices`: the null sinks and sources the server has; `tools`: further programs the test
    // runs against the server (their absence is a reason not to start).
    explicit TPrivatePipeWire(std::vector<TNullDevice> devices, std::vector<std::string> tools = {})
        : dir_("rvv-pipewire"), devices_(std::move(devices)), tools_(std::move(tools)) {
        namespace fs = std::filesystem;
        const fs::path conf = dir_.Dir / "conf";
        fs::create_directories(RuntimeDir());
        fs::permissions(RuntimeDir(), fs::perms::owner_all);
        fs::create_directories(conf / "pipewire/pipewire.conf.d");
        fs::create_directories(conf / "wireplumber/main.lua.d");
        fs::create_directories(conf / "wireplumber/bluetooth.lua.d");
        fs::create_directories(dir_.Dir / "state");
        std::ofstream nodes(conf / "pipewire/pipewire.conf.d/50-rvv-null.conf");
        nodes << "context.objects = [\n";
        for (const TNullDevice& d : devices_)
            nodes << "  { factory = adapter args = { factory.name = support.null-audio-sink"
                     " node.name = \""
                  << d.Name << "\" node.description = \"" << d.Description
                  << "\" media.class = " << (d.Source ? "Audio/Source/Virtual" : "Audio/Sink")
                  << " audio.position = [ FL FR ] audio.rate = " << kRateHz
                  << " object.linger = true } }\n";
        nodes << "]\n";
        std::ofstream(conf / "wireplumber/main.lua.d/51-rvv-no-devices.lua")
            << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
               "libcamera_monitor.enabled = false\n";
        std::ofstream(conf / "wireplumber/bluetooth.lua.d/51-rvv-no-bluez.lua")
            << "bluez_monitor.enabled = false\n";

        for (Saved& s : saved_) {
            const char* value = std::getenv(s.Name);
            s.Value = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
            setenv(s.Name, RuntimeDir().c_str(), 1);
        }
        // The server's processes: this environment, without the desktop's session bus and
        // display, with the configuration and state of the test's folder.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            if (!v.starts_with("XDG_CONFIG_HOME=") && !v.starts_with("XDG_STATE_HOME=") &&
                !v.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !v.starts_with("DISPLAY=") &&
                !v.starts_with("WAYLAND_DISPLAY="))
                env_.push_back(v);
        }
        env_.push_back("XDG_CONFIG_HOME=" + conf.string());
        env_.push_back("XDG_STATE_HOME=" + (dir_.Dir / "state").string());
    }
    ~TPrivatePipeWire() {
        End(manager_, SIGTERM);
        End(server_, SIGTERM);
        for (const Saved& s : saved_) {
            if (s.Value)
                setenv(s.Name, s.Value->c_str(), 1);
            else
                unsetenv(s.Name);
        }
    }
    TPrivatePipeWire(const TPrivatePipeWire&) = delete;
    TPrivatePipeWire& operator=(const TPrivatePipeWire&) = delete;

    // Starts the server and its session manager afresh (so again after Kill) and waits,
    // bounded, until the manager has chosen default devices among the null ones. Empty when
    // they run, else why not, with the end of the processes' logs.
    std::string Start() {
        std::vector<std::string> programs = {"pipewire", "wireplumber", "dbus-run-session", "wpctl",
                                             "timeout"};
        programs.insert(programs.end(), tools_.begin(), tools_.end());
        for (const std::string& program : programs)
            if (!OnPath(program))
                return program + " is not installed";
        End(manager_, SIGTERM);
        End(server_, SIGTERM);
        // A killed server leaves its socket and lock behind.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(RuntimeDir(), ec))
            if (entry.path().filename().string().starts_with("pipewire-"))
                std::filesystem::remove(entry.path(), ec);
        const auto socket = RuntimeDir() / "pipewire-0";
        server_ = Spawn({"dbus-run-session", "--", "pipewire"});
        if (server_ <= 0 ||
            !SleepUntil([&] { return std::filesystem::exists(socket); }, kSocketLimit))
            return "the PipeWire server did not start: " + LogTail();
        manager_ = Spawn({"dbus-run-session", "--", "wireplumber"});
        if (manager_ <= 0 || !SleepUntil([&] { return DefaultsChosen(); }, kManagerLimit))
            return "WirePlumber did not choose the null devices within " +
                   std::to_string(kManagerLimit.count()) + " s: " + LogTail();
        return "";
    }
    // The server ends at once (as in a crash or a kill); its session manager follows.
    void Kill() {
        End(server_, SIGKILL);
        End(manager_, SIGTERM);
    }

    // Output of a shell command run against the server (empty when it cannot run), ended after
    // kCommandLimit; its exit status in `status`.
    std::string Output(const std::string& command, int* status = nullptr) const {
        std::string quoted = "'";
        for (const char c : command)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const std::string bounded =
            "timeout -k 1 " + std::to_string(kCommandLimit.count()) + " sh -c " + quoted;
        std::string out;
        FILE* p = popen(bounded.c_str(), "r");
        if (p == nullptr)
            return out;
        char buf[kReadChunk];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        const int s = pclose(p);
        if (status != nullptr)
            *status = s;
        return out;
    }

    // The folder of the server's own files, where a test may keep a script of its own.
    const std::filesystem::path& Folder() const { return dir_.Dir; }

private:
    static constexpr int kRateHz = 48000; // the null devices' rate, the program's own
    static constexpr auto kSocketLimit = std::chrono::seconds(5);
    static constexpr auto kManagerLimit = std::chrono::seconds(15);
    static constexpr auto kEndLimit = std::chrono::seconds(3);
    static constexpr auto kCommandLimit = std::chrono::seconds(10);
    static constexpr std::size_t kReadChunk = 4096;
    static constexpr std::size_t kLogLines = 5;

    struct Saved {
        const char* Name;
        std::optional<std::string> Value;
    };

    std::filesystem::path RuntimeDir() const { return dir_.Dir / "run"; }

    static bool OnPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
        for (std::size_t at = 0; at <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', at), dirs.size());
            if (access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0)
                return true;
            at = end + 1;
        }
        return false;
    }
    // The session manager has made a null sink the default sink and, where the server has a
    // null source, a null source the default source.
    bool DefaultsChosen() const {
        for (const bool source : {false, true}) {
            bool wanted = false, chosen = false;
            const std::string shown = Output(
                std::string("wpctl inspect ") +
                (source ? "@DEFAULT_AUDIO_SOURCE@" : "@DEFAULT_AUDIO_SINK@") + " 2>/dev/null");
            for (const TNullDevice& d : devices_) {
                if (d.Source != source)
                    continue;
                wanted = true;
                chosen = chosen || shown.find("\"" + d.Name + "\"") != std::string::npos;
            }
            if (wanted && !chosen)
                return false;
        }
        return true;
    }
    // The last lines of the server's and the manager's logs.
    std::string LogTail() const {
        std::string out;
        for (const char* name : {"pipewire.log", "wireplumber.log"}) {
            std::ifstream in(dir_.Dir / name);
            std::deque<std::string> last;
            for (std::string line; std::getline(in, line);) {
                last.push_back(line);
                if (last.size() > kLogLines)
                    last.pop_front();
            }
            for (const std::string& line : last)
                out += "\n" + std::string(name) + ": " + line;
        }
        return out;
    }
    // In a process group of its own, so its children end with it; output into the folder.
    pid_t Spawn(const std::vector<std::string>& argv) const {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string log = (dir_.Dir / (argv.back() + ".log")).string();
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env_)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, args[0], &files, &attr, args.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        return pid;
    }
    // Ends a process group: `sig` to all of it, then, once its leader has ended or kEndLimit
    // has passed, SIGKILL to what is left while the leader, not yet reaped, still holds its id
    // (so the id names no other group); then the leader is reaped.
    static void End(pid_t& pid, int sig) {
        if (pid <= 0)
            return;
        kill(-pid, sig);
        siginfo_t info{};
        const auto ended = [&] {
            info.si_pid = 0;
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
        };
        SleepUntil(ended, kEndLimit);
        kill(-pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

    TTempFolder dir_;
    std::vector<TNullDevice> devices_;
    std::vector<std::string> tools_;
    std::vector<std::string> env_;
    Saved saved_[2] = {{"XDG_RUNTIME_DIR", std::nullopt}, {"PIPEWIRE_RUNTIME_DIR", std::nullopt}};
    pid_t server_ = -1, manager_ = -1;
};
