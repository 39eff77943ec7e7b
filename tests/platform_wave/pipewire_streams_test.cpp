// The stream roles on a real PipeWire: a server of the test's own (pipewire and wireplumber under
// a private D-Bus, in a runtime folder of the test's, two null sinks and no device monitor, so
// no sound card is ever touched), reached through ALSA's PipeWire plugin as a desktop's
// `default` device is. Skipped, with the reason, where the server cannot be started here.
#include "platform/wave/alsa_wave_service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/alsa/alsa_test_config.h"
#include "tests/support/temp_folder.h"
#include "wave_test_util.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kServerStartLimit = 15s;
constexpr auto kNodeLimit = 5s;
constexpr auto kPollStep = 100ms;
constexpr double kSpeakerVolume = 0.4; // as the mixer's slider shows it
constexpr double kVolumeTolerance = 0.01;

// Output of a shell command (empty when it cannot run), and its exit status.
std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int s = pclose(p);
    if (status != nullptr)
        *status = s;
    return out;
}

bool OnPath(const char* program) {
    int status = -1;
    Run(std::string("command -v ") + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

template <class F> bool WaitUntil(F ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

// PipeWire and WirePlumber of the test's own, ended with the object.
class TPipeWire {
public:
    TPipeWire() : folder_("rvv-pipewire") {
        for (const char* p :
             {"pipewire", "wireplumber", "dbus-run-session", "pw-dump", "wpctl", "python3"}) {
            if (!OnPath(p)) {
                Why = std::string(p) + " is not installed";
                return;
            }
        }
        const auto dir = folder_.Dir;
        for (const char* sub :
             {"run", "state", "conf/pipewire/pipewire.conf.d", "conf/wireplumber/main.lua.d"})
            std::filesystem::create_directories(dir / sub);
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        std::ofstream(dir / "conf/pipewire/pipewire.conf.d/50-null-sinks.conf")
            << "context.objects = [\n"
            << NullSink("rvv_radio_codec", "Radio codec") << NullSink("rvv_desktop", "Desktop")
            << "]\n";
        std::ofstream(dir / "conf/wireplumber/main.lua.d/51-no-devices.lua")
            << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
               "libcamera_monitor.enabled = false\n";
        Start();
    }
    ~TPipeWire() {
        if (pid_ <= 0)
            return;
        kill(-pid_, SIGTERM);
        int status = 0;
        const bool ended =
            WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 3000ms);
        if (!ended) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    TPipeWire(const TPipeWire&) = delete;
    TPipeWire& operator=(const TPipeWire&) = delete;

    bool Ready() const { return Why.empty(); }
    std::string RuntimeDir() const { return (folder_.Dir / "run").string(); }

    // The stream nodes the server has now: node name -> "media.role volume".
    std::map<std::string, std::string> StreamNodes() const {
        static const char* const kScript =
            "import json,sys\n"
            "for o in json.load(sys.stdin):\n"
            "  i=o.get('info') or {}\n"
            "  p=i.get('props') or {}\n"
            "  if 'Stream/' not in p.get('media.class',''): continue\n"
            "  v=[x['channelVolumes'][0] for x in (i.get('params') or {}).get('Props',[])"
            " if 'channelVolumes' in x]\n"
            "  print(p.get('node.name'), o['id'], p.get('media.role'), v[0] if v else -1)\n";
        std::ofstream(folder_.Dir / "nodes.py") << kScript;
        std::istringstream lines(
            Run(Env() + "pw-dump 2>/dev/null | python3 " + (folder_.Dir / "nodes.py").string()));
        std::map<std::string, std::string> out;
        std::string name, id, role, volume;
        while (lines >> name >> id >> role >> volume)
            out[name] = id + " " + role + " " + volume;
        return out;
    }
    // Sets a node's volume as the desktop's mixer does.
    bool SetVolume(const std::string& id, double volume) const {
        int status = -1;
        Run(Env() + "wpctl set-volume " + id + " " + std::to_string(volume) + " >/dev/null 2>&1",
            &status);
        return status == 0;
    }

    std::string Why; // why the server is not there; empty when it runs

private:
    static std::string NullSink(const char* name, const char* description) {
        return std::string("{ factory = adapter args = { factory.name = support.null-audio-sink"
                           " node.name = \"") +
               name + "\" node.description = \"" + description +
               "\" media.class = \"Audio/Sink\" audio.position = [ FL FR ]"
               " audio.rate = 48000 } }\n";
    }
    std::string Env() const { return "XDG_RUNTIME_DIR='" + RuntimeDir() + "' "; }
    void Start() {
        const auto dir = folder_.Dir;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + RuntimeDir());
        env.push_back("XDG_CONFIG_HOME=" + (dir / "conf").string());
        env.push_back("XDG_STATE_HOME=" + (dir / "state").string());
        env.push_back("DISPLAY=");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = (dir / "server.log").string();
        std::string script =
            "pipewire >>'" + log + "' 2>&1 & sleep 0.3; wireplumber >>'" + log + "' 2>&1 & wait";
        const char* argv[] = {"dbus-run-session", "--", "sh", "-c", script.c_str(), nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            execvpe(argv[0], const_cast<char* const*>(argv), envp.data());
            _exit(127);
        }
        if (pid_ < 0) {
            Why = "the server could not be started";
            return;
        }
        const std::string probe = Env() + "wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null";
        if (!WaitUntil([&] { return Run(probe).find("rvv_radio_codec") != std::string::npos; },
                       kServerStartLimit))
            Why = "PipeWire with WirePlumber did not come up within 15 s: " +
                  Run("tail -n 5 '" + log + "'");
    }

    TTempFolder folder_;
    pid_t pid_ = -1;
};

// One open stream of a role on ALSA's default device, with a few buffers of a tone queued or
// capture running.
struct TStream {
    TStream(IWaveService& svc, TWaveStreamRole role, bool capture)
        : svc_(svc), capture_(capture), buffers_(4, kBytes) {
        const WAVEFORMATEX f = StereoPcm16Format();
        Opened = (capture ? svc.waveInOpenAs(role, &h_, WAVE_MAPPER, f, Returned::Proc,
                                             returned_.Instance())
                          : svc.waveOutOpenAs(role, &h_, WAVE_MAPPER, f, Returned::Proc,
                                              returned_.Instance())) == MMSYSERR_NOERROR;
        if (!Opened)
            return;
        for (int i = 0; i < 4; ++i) {
            if (capture) {
                svc.waveInPrepareHeader(h_, buffers_[i]);
                svc.waveInAddBuffer(h_, buffers_[i]);
            } else {
                auto* s = reinterpret_cast<std::int16_t*>(buffers_[i]->lpData);
                for (std::uint32_t j = 0; j < kBytes / 2; ++j)
                    s[j] = static_cast<std::int16_t>((j / 2) % 48 < 24 ? 8000 : -8000);
                svc.waveOutPrepareHeader(h_, buffers_[i]);
                svc.waveOutWrite(h_, buffers_[i]);
            }
        }
        if (capture)
            svc.waveInStart(h_);
    }
    ~TStream() {
        if (!Opened)
            return;
        if (capture_) {
            svc_.waveInStop(h_);
            svc_.waveInReset(h_);
        } else {
            svc_.waveOutReset(h_);
        }
        for (int i = 0; i < 4; ++i)
            capture_ ? svc_.waveInUnprepareHeader(h_, buffers_[i])
                     : svc_.waveOutUnprepareHeader(h_, buffers_[i]);
        capture_ ? svc_.waveInClose(h_) : svc_.waveOutClose(h_);
    }
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    static constexpr std::uint32_t kBytes = 19200; // 100 ms
    bool Opened = false;

private:
    IWaveService& svc_;
    bool capture_;
    TWaveDevice* h_ = nullptr;
    Returned returned_;
    Buffers buffers_;
};

struct TNode {
    std::string Id, Role;
    double Volume = -1.0;
};

TNode NodeOf(const std::map<std::string, std::string>& nodes, const std::string& name) {
    TNode n;
    const auto it = nodes.find(name);
    if (it != nodes.end()) {
        std::istringstream in(it->second);
        in >> n.Id >> n.Role >> n.Volume;
    }
    return n;
}

// The mixer's slider is cubic: the node carries the cube of the volume shown.
constexpr double kSpeakerNodeVolume = kSpeakerVolume * kSpeakerVolume * kSpeakerVolume;

TEST(PipeWireStreams, EachRoleIsANodeOfItsOwnAndTheSpeakerVolumeLeavesTheIqOutput) {
    TPipeWire server;
    if (!server.Ready())
        GTEST_SKIP() << server.Why;
    setenv("XDG_RUNTIME_DIR", server.RuntimeDir().c_str(), 1);
    AlsaTestConfig cfg("pcm.!default { type pipewire playback_node \"-1\" capture_node \"-1\" }\n");
    TAlsaWaveService svc;

    struct Role {
        TWaveStreamRole role;
        bool capture;
        const char* node;
        const char* mediaRole;
    };
    const Role roles[] = {
        {TWaveStreamRole::IqInput, true, "rvvesk.iq_input", "rvvesk-iq-input"},
        {TWaveStreamRole::Speaker, false, "rvvesk.speaker", "rvvesk-speaker"},
        {TWaveStreamRole::Microphone, true, "rvvesk.microphone", "rvvesk-microphone"},
        {TWaveStreamRole::IqOutput, false, "rvvesk.iq_output", "rvvesk-iq-output"},
    };
    {
        std::vector<std::unique_ptr<TStream>> open;
        for (const Role& r : roles) {
            open.push_back(std::make_unique<TStream>(svc, r.role, r.capture));
            if (!open.back()->Opened)
                GTEST_SKIP() << "ALSA's PipeWire plugin (pipewire-alsa) cannot open a stream";
        }
        std::map<std::string, std::string> nodes;
        WaitUntil(
            [&] {
                nodes = server.StreamNodes();
                return nodes.size() >= std::size(roles);
            },
            kNodeLimit);
        EXPECT_EQ(nodes.size(), std::size(roles));
        for (const Role& r : roles)
            EXPECT_EQ(NodeOf(nodes, r.node).Role, r.mediaRole) << r.node;
    }

    // Each stream below opens once the nodes of those closed before are gone, so that no old
    // node is taken for the new one's.
    auto noStreams = [&] {
        return WaitUntil([&] { return server.StreamNodes().empty(); }, kNodeLimit);
    };
    // The speaker turned down in the mixer: the session manager keeps that for the speaker.
    auto nodeOnceThere = [&](const char* name) {
        TNode n;
        WaitUntil(
            [&] {
                n = NodeOf(server.StreamNodes(), name);
                return !n.Id.empty();
            },
            kNodeLimit);
        return n;
    };
    auto volumeWithin = [&](const char* name, double volume, std::chrono::milliseconds limit) {
        return WaitUntil(
            [&] {
                return std::abs(NodeOf(server.StreamNodes(), name).Volume - volume) <
                       kVolumeTolerance;
            },
            limit);
    };
    ASSERT_TRUE(noStreams());
    {
        TStream speaker(svc, TWaveStreamRole::Speaker, false);
        const TNode n = nodeOnceThere("rvvesk.speaker");
        ASSERT_FALSE(n.Id.empty());
        ASSERT_TRUE(server.SetVolume(n.Id, kSpeakerVolume));
        ASSERT_TRUE(volumeWithin("rvvesk.speaker", kSpeakerNodeVolume, kNodeLimit));
    }
    ASSERT_TRUE(noStreams());
    {
        // Reopened, the speaker gets its volume back: the manager does remember.
        TStream speaker(svc, TWaveStreamRole::Speaker, false);
        ASSERT_FALSE(nodeOnceThere("rvvesk.speaker").Id.empty());
        ASSERT_TRUE(volumeWithin("rvvesk.speaker", kSpeakerNodeVolume, kNodeLimit));
    }
    ASSERT_TRUE(noStreams());
    {
        // The next transmission's I/Q keeps its full level.
        TStream iq(svc, TWaveStreamRole::IqOutput, false);
        ASSERT_FALSE(nodeOnceThere("rvvesk.iq_output").Id.empty());
        EXPECT_FALSE(volumeWithin("rvvesk.iq_output", kSpeakerNodeVolume, 1500ms));
        EXPECT_NEAR(NodeOf(server.StreamNodes(), "rvvesk.iq_output").Volume, 1.0, kVolumeTolerance);
    }
}

} // namespace
