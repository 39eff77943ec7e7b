// The stream roles on a real PipeWire: a server of the test's own (pipewire and wireplumber under
// a private D-Bus, in a runtime folder of the test's, two null sinks and no device monitor, so
// no sound card is ever touched), reached through ALSA's PipeWire plugin as a desktop's
// `default` device is. Skipped, with the reason, where the server cannot be started here.
#include "platform/wave/alsa_wave_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/alsa/alsa_test_config.h"
#include "tests/support/private_pipewire.h"
#include "wave_test_util.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kNodeLimit = 5s;
constexpr double kSpeakerVolume = 0.4; // as the mixer's slider shows it
constexpr double kVolumeTolerance = 0.01;

// The stream nodes the server has now: node name -> "id media.role volume".
std::map<std::string, std::string> StreamNodes(const TPrivatePipeWire& server) {
    static const char* const kScript =
        "import json,sys\n"
        "for o in json.load(sys.stdin):\n"
        "  i=o.get('info') or {}\n"
        "  p=i.get('props') or {}\n"
        "  if 'Stream/' not in p.get('media.class',''): continue\n"
        "  v=[x['channelVolumes'][0] for x in (i.get('params') or {}).get('Props',[])"
        " if 'channelVolumes' in x]\n"
        "  print(p.get('node.name'), o['id'], p.get('media.role'), v[0] if v else -1)\n";
    const auto script = server.Folder() / "nodes.py";
    std::ofstream(script) << kScript;
    std::istringstream lines(server.Output("pw-dump 2>/dev/null | python3 " + script.string()));
    std::map<std::string, std::string> out;
    std::string name, id, role, volume;
    while (lines >> name >> id >> role >> volume)
        out[name] = id + " " + role + " " + volume;
    return out;
}

// Sets a node's volume as the desktop's mixer does.
bool SetVolume(const TPrivatePipeWire& server, const std::string& id, double volume) {
    int status = -1;
    server.Output("wpctl set-volume " + id + " " + std::to_string(volume) + " >/dev/null 2>&1",
                  &status);
    return status == 0;
}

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
    // Two null sinks, and the tools that show and set the server's nodes.
    TPrivatePipeWire server(
        {{"rvv_radio_codec", "Radio codec", false}, {"rvv_desktop", "Desktop", false}},
        {"pw-dump", "python3"});
    if (const std::string why = server.Start(); !why.empty())
        GTEST_SKIP() << why;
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
        SleepUntil(
            [&] {
                nodes = StreamNodes(server);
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
        return SleepUntil([&] { return StreamNodes(server).empty(); }, kNodeLimit);
    };
    // The speaker turned down in the mixer: the session manager keeps that for the speaker.
    auto nodeOnceThere = [&](const char* name) {
        TNode n;
        SleepUntil(
            [&] {
                n = NodeOf(StreamNodes(server), name);
                return !n.Id.empty();
            },
            kNodeLimit);
        return n;
    };
    auto volumeWithin = [&](const char* name, double volume, std::chrono::milliseconds limit) {
        return SleepUntil(
            [&] {
                return std::abs(NodeOf(StreamNodes(server), name).Volume - volume) <
                       kVolumeTolerance;
            },
            limit);
    };
    ASSERT_TRUE(noStreams());
    {
        TStream speaker(svc, TWaveStreamRole::Speaker, false);
        const TNode n = nodeOnceThere("rvvesk.speaker");
        ASSERT_FALSE(n.Id.empty());
        ASSERT_TRUE(SetVolume(server, n.Id, kSpeakerVolume));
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
        EXPECT_NEAR(NodeOf(StreamNodes(server), "rvvesk.iq_output").Volume, 1.0, kVolumeTolerance);
    }
}

} // namespace
