// Test benches for the radio link: one over the in-memory port with a hand-driven clock, one
// over a pseudo-terminal with the simulated radio and a block loop running at a fixed period.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/fake_serial_port.h"
#include "radio/serial_link.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"
#include "tests/support/scripted_serial_host.h"
#include "tools/simradio/sim_radio.h"

inline constexpr const char* kFakePath = "/dev/ttyUSB0";

struct MemoryBench {
    MainWindowState s;
    TSharedState shared;
    TSerialLink link;
    TScriptedSerialHost host;
    std::shared_ptr<TFakeLine> line = std::make_shared<TFakeLine>();
    std::int64_t now = 0; // ms
    std::vector<std::string> status;

    MemoryBench() {
        host.Opener = FakePortOpener(line, kFakePath);
        host.Now = [this] { return now; };
        host.Rest = [this](int ms) { now += ms; };
        host.Status = [this](const std::string& t) { status.push_back(t); };
        link.Host = &host;
        s.ComNoStr = kFakePath;
        s.ComOpen = OpenSerial(s, link, kFakePath);
    }
    // One processed block: bytes the radio sent arrive, then the block's poll.
    void Block(const std::string& bytes = "") {
        line->incoming += bytes;
        PollSerial(s, link);
    }
    std::vector<std::string> Log() const { return {link.PortLog.begin(), link.PortLog.end()}; }
};

struct PtyBench {
    static constexpr int kBlockMs = 20; // a faster block loop than the real 50 ms
    using Clock = std::chrono::steady_clock;

    TSimRadio sim;
    MainWindowState s;
    TSharedState shared;
    TSerialLink link;
    TScriptedSerialHost host;
    std::vector<std::string> status;
    int blocks = 0;
    bool blocksFlow = true; // false: capture stopped, only the radio is serviced
    Clock::time_point lastBlock = Clock::now();

    // Without a path the simulator's pseudo-terminal, opened directly (it is not a listed
    // port); with one, the program's own opener, which opens listed ports only.
    explicit PtyBench(std::string path = "") {
        if (path.empty())
            host.Opener = OpenTermiosPort;
        host.Pump = [this] { Pump(); };
        host.Status = [this](const std::string& t) { status.push_back(t); };
        link.Host = &host;
        s.ComNoStr = path.empty() ? sim.SlavePath() : path;
    }
    bool Open() {
        s.ComOpen = OpenSerial(s, link, s.ComNoStr);
        return s.ComOpen;
    }
    // The event pump of a waiting handler: the radio runs, and a block is processed whenever
    // a block period has passed.
    void Pump() {
        sim.Service(2);
        if (blocksFlow && Clock::now() - lastBlock >= std::chrono::milliseconds(kBlockMs)) {
            lastBlock = Clock::now();
            ++blocks;
            PollSerial(s, link);
        }
    }
    std::vector<std::string> Log() const { return {link.PortLog.begin(), link.PortLog.end()}; }
};
