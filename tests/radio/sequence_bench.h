// A bench for the transmit and tune sequences: the simulated radio on a pseudo-terminal, the
// scripted wave service under the sound devices, choosers that open the receive pair (list
// entry 1) or the transmit pair (entry 2), and a host that records what the window would show.
// Device steps, host calls and the radio lines the link writes go into one log, in the order
// they happen. Every pump of a wait services the radio, moves the devices' clock by one block
// and, while a capture device is open, processes one block (one poll of the link); while
// transmitting, that block is queued on the transmit output (not logged), as the transmit chain
// would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/app/notifier.h"
#include "platform/wave/fake_wave_service.h"
#include "radio/transmit_sequence.h"
#include "tests/support/scripted_serial_host.h"
#include "tools/simradio/sim_radio.h"

inline constexpr int kRxEntry = 1; // list entry of both receive devices (service device 0)
inline constexpr int kTxEntry = 2; // list entry of both transmit devices (service device 1)

// The scripted service, noting the device calls the sequences make.
class TNotingWave : public TFakeWaveService {
public:
    std::function<void(const std::string&)> Note;
    bool Quiet = false; // writes are not noted

    MMRESULT waveInOpen(HWAVEIN* h, unsigned device, const WAVEFORMATEX& f, TWaveCallback cb,
                        std::uintptr_t inst) override {
        Note("in open " + std::to_string(device));
        return TFakeWaveService::waveInOpen(h, device, f, cb, inst);
    }
    MMRESULT waveInClose(HWAVEIN h) override {
        Note("in close");
        return TFakeWaveService::waveInClose(h);
    }
    MMRESULT waveOutOpen(HWAVEOUT* h, unsigned device, const WAVEFORMATEX& f, TWaveCallback cb,
                         std::uintptr_t inst) override {
        Note("out open " + std::to_string(device));
        return TFakeWaveService::waveOutOpen(h, device, f, cb, inst);
    }
    MMRESULT waveOutPause(HWAVEOUT h) override {
        Note("out pause");
        return TFakeWaveService::waveOutPause(h);
    }
    MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr) override {
        if (!Quiet)
            Note("out write");
        return TFakeWaveService::waveOutWrite(h, hdr);
    }
    MMRESULT waveOutClose(HWAVEOUT h) override {
        Note("out close");
        return TFakeWaveService::waveOutClose(h);
    }
};

// The sound devices without a window: notifications go nowhere (the bench makes its blocks).
class TBenchDevices : public TSoundDevices {
public:
    using TSoundDevices::TSoundDevices;
    void PostWaveMessage(unsigned, std::uint32_t) override {}
    void OnCaptureBlock() override {}
    void OnPlaybackDone() override {}
};

inline const char* ControlName(TSequenceControl c) {
    static const char* const names[kSequenceControlCount] = {
        "Ptt", "RawRecord", "RawPlay", "Tune", "Recentre", "SpeakerReset", "CwKey"};
    return names[static_cast<int>(c)];
}

struct SequenceBench : ITransmitHost, IDeviceChoosers {
    std::vector<std::string> events;
    TSimRadio sim;
    MainWindowState state;
    TSharedState shared;
    TSerialLink link;
    TScriptedSerialHost serialHost;
    TNotingWave wave;
    TRecordingNotifier notifier;
    TBenchDevices devices{wave, notifier, state, shared};
    TTransmitSequence seq{state, shared, link, devices, *this};

    bool haveChoosers = true;
    bool closing = false;
    bool clockStands = false;       // the devices' clock no longer moves: no block, nothing played
    int polls = 0;                  // blocks processed
    std::vector<int> pollsAtLine;   // polls when each radio line was first seen
    std::vector<std::string> lines; // radio lines written, in order
    std::function<void()> onPump;   // runs inside every pump of a wait
    std::function<void(const char*)> onChoose; // runs inside every chooser call
    std::size_t logSeen = 0;
    std::array<bool, kSequenceControlCount> enabled{};

    SequenceBench() {
        enabled.fill(true);
        wave.Note = [this](const std::string& e) { Note(e); };
        serialHost.Opener = OpenTermiosPort;
        serialHost.Pump = [this] { Pump(); };
        link.Host = &serialHost;
        state.ComNoStr = sim.SlavePath();
        state.ComOpen = OpenSerial(state, link, state.ComNoStr);
        devices.ApplySampleRate();
        ChooseRxOutput(true);
        ChooseRxInput(true);
        events.clear();
    }

    // The radio lines written since the last look, then the event.
    void DrainLines() {
        for (; logSeen < link.PortLog.size(); ++logSeen) {
            const std::string& l = link.PortLog[logSeen];
            if (l.rfind("TX:", 0) == 0) {
                events.push_back(l);
                lines.push_back(l.substr(3));
                pollsAtLine.push_back(polls);
            }
        }
    }
    void Note(const std::string& e) {
        DrainLines();
        events.push_back(e);
    }
    void Pump() {
        DrainLines();
        sim.Service(0);
        if (clockStands) {
            if (onPump)
                onPump();
            return;
        }
        wave.Advance(kFramesPerBlock);
        if (devices.WaveIn.IsOpen()) {
            ++polls;
            if (state.Transmitting && devices.WaveOut.IsOpen()) {
                static const std::array<std::int16_t, kBlockSamples> block{};
                wave.Quiet = true;
                devices.WriteOutBuffer(block.data());
                wave.Quiet = false;
            }
            PollSerial(state, link);
        }
        if (onPump)
            onPump();
    }
    // The events from the first one equal to `from` on.
    std::vector<std::string> EventsFrom(const std::string& from) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i] == from)
                return {events.begin() + static_cast<long>(i), events.end()};
        return {};
    }

    // ITransmitHost.
    IDeviceChoosers* Choosers() override { return haveChoosers ? this : nullptr; }
    void SetPttGlyph(int image) override { Note("glyph " + std::to_string(image)); }
    void SetPttFont(TColor, int size) override { Note("font " + std::to_string(size)); }
    void SetKeyImage(int image) override { Note("key " + std::to_string(image)); }
    void SetKeyPanelFont(TColor c) override {
        Note(c == kKeyPanelPressed ? "panel red" : "panel white");
    }
    void SetControlEnabled(TSequenceControl c, bool on) override {
        enabled[static_cast<std::size_t>(c)] = on;
        Note(std::string(on ? "on " : "off ") + ControlName(c));
    }
    void ProcessMessages() override {
        Note("pump");
        Pump();
    }
    void ShowError(const std::string& text) override { Note("box " + text); }
    bool ProgramClosing() const override { return closing; }

    // IDeviceChoosers: the receive pair at entry 1, the transmit pair at entry 2.
    void Chosen(const char* which) {
        if (onChoose)
            onChoose(which);
    }
    void ChooseRxInput(bool apply) override {
        Chosen("rx in");
        if (apply)
            devices.OpenWaveIn(kRxEntry);
    }
    void ChooseRxOutput(bool apply) override {
        Chosen("rx out");
        if (apply)
            devices.OpenWaveOut(kRxEntry);
    }
    void ChooseTxInput(bool apply) override {
        Chosen("tx in");
        if (apply)
            devices.OpenWaveIn(kTxEntry);
    }
    void ChooseTxOutput(bool apply) override {
        Chosen("tx out");
        if (apply)
            devices.OpenWaveOut(kTxEntry);
    }
};
