// The recorders and the player on the scripted host (a fixed clock, a temporary data folder, a
// recording notifier) with the real receiver behind its apply and block steps, so a played file
// goes through the same DSP as the live input.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "recording/raw_player.h"
#include "recording/raw_recorder.h"
#include "recording/wav_recorder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scripted_recording_host.h"
#include "tests/support/temp_folder.h"

// The chains' host while a test plays a file: the speaker gate follows the player.
struct TPlayDspHost : TNullDspHost {
    const MainWindowState* Form = nullptr;
    bool PlaybackDeviceOpen() const override { return true; }
    bool RawFilePlaying() const override { return Form->RawPlayFile != nullptr; }
};

// The reason of a write past a file-size limit, which stands for a full disk here.
inline const std::string kFileTooLarge = std::strerror(EFBIG);

// The real receiver behind the host's two DSP steps: the apply operations of a playback, and,
// when RunReceiver is set, the receive chain on every played block.
struct TPlayReceiver {
    TPlayReceiver(MainWindowState& form, TSharedState& shared, TScriptedRecordingHost& host) {
        DspHost.Form = &form;
        Ctx = std::make_unique<TDspContext>(TDspContext{form, shared, *Rx, *Tx, DspHost});
        ApplyInGain(*Ctx);
        ApplyReceiverSetup(*Ctx);
        host.Apply = [this] {
            ApplyIfBandwidth(*Ctx);
            ApplyAfFilter(*Ctx);
            ApplyAgc(*Ctx);
        };
        host.OnBlock = [this] {
            if (OnBlock)
                OnBlock();
            if (!RunReceiver)
                return;
            ProcessRxBlock(*Ctx);
            Speaker.insert(Speaker.end(), Rx->OutLeft.begin(), Rx->OutLeft.end());
        };
    }
    TPlayReceiver(const TPlayReceiver&) = delete;
    TPlayReceiver& operator=(const TPlayReceiver&) = delete;

    std::unique_ptr<TReceiverDsp> Rx = std::make_unique<TReceiverDsp>();
    std::unique_ptr<TTransmitDsp> Tx = std::make_unique<TTransmitDsp>();
    TPlayDspHost DspHost;
    std::unique_ptr<TDspContext> Ctx;
    bool RunReceiver = false;      // run the receive chain on each block
    std::vector<double> Speaker;   // its left speaker output, when it runs
    std::function<void()> OnBlock; // runs inside each block first, when set
};

// The local time 2014-03-05 08:09:10 as a clock reading.
inline std::chrono::system_clock::time_point LocalClock(int year, int month, int day, int hour,
                                                        int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

struct TRecordingRig {
    TTempFolder Temp{"rvv-recording"};
    MainWindowState Form;
    std::unique_ptr<TSharedState> Shared = std::make_unique<TSharedState>();
    TScriptedRecordingHost Host{Form, *Shared};
    TPlayReceiver Receiver{Form, *Shared, Host};
    TRawRecorder Recorder{Form, Host};
    TRawPlayer Player{Form, *Shared, Host};
    TWavRecorder Wav{Form, *Shared, Host};

    TRecordingRig() {
        Host.Folder = Temp.Dir;
        Host.Clock = LocalClock(2014, 3, 5, 8, 9, 10);
    }
    ~TRecordingRig() {
        Player.CloseForExit();
        Recorder.StopRawRecord();
        Wav.StopWavRecord();
    }

    std::string RawPath(const std::string& name) const {
        return (Temp.Dir / "Raw" / name).string();
    }
};

// A block whose frames count up from `seed`, so blocks can be told apart.
inline std::vector<std::int16_t> NumberedBlock(int seed) {
    std::vector<std::int16_t> b(kBlockSamples);
    for (int i = 0; i < kBlockSamples; ++i)
        b[i] = static_cast<std::int16_t>(seed * 1000 + i);
    return b;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The bytes of a block of 16-bit samples, little-endian.
inline std::vector<std::uint8_t> BlockBytes(const std::vector<std::int16_t>& block) {
    std::vector<std::uint8_t> out;
    for (std::int16_t s : block) {
        const auto u = static_cast<std::uint16_t>(s);
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}
