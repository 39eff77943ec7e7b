// The recorders and the player on a scripted host: a fixed clock, a temporary data folder, a
// recording notifier, and the real receiver behind the host's apply and block steps, so a played
// file goes through the same DSP as the live input.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <cstdint>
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
#include "tests/support/temp_folder.h"

// The chains' host while a test plays a file: the speaker gate follows the player.
struct TPlayDspHost : TNullDspHost {
    const MainWindowState* Form = nullptr;
    bool PlaybackDeviceOpen() const override { return true; }
    bool RawFilePlaying() const override { return Form->RawPlayFile != nullptr; }
};

// Counts and records every call; the DSP steps run the real receiver.
struct TScriptedRecordingHost : IRecordingHost {
    TScriptedRecordingHost(MainWindowState& form, TSharedState& shared) : Form(form) {
        DspHost.Form = &form;
        Ctx = std::make_unique<TDspContext>(TDspContext{form, shared, *Rx, *Tx, DspHost});
        ApplyInGain(*Ctx);
        ApplyReceiverSetup(*Ctx);
    }

    MainWindowState& Form;
    std::chrono::system_clock::time_point Clock;
    std::filesystem::path Folder;
    TRecordingNotifier Boxes;
    std::string Status;
    std::vector<std::string> StatusLog;
    int ButtonUpdates = 0;
    int CaptureStops = 0, CaptureStarts = 0, PlaybackResets = 0, Applies = 0, Clamps = 0,
        FreqShows = 0, DialDrops = 0, KeyClears = 0;
    bool CaptureRunning = true;
    std::string ChosenFile;                        // what the file dialog answers; empty: cancelled
    std::vector<std::vector<std::int16_t>> Blocks; // every block handed to the receiver
    std::vector<int> BlockDials;                   // FreqVesk while each block played
    bool RunReceiver = false;                      // run the real receive chain on each block
    std::vector<double> Speaker;                   // its left speaker output, when it runs
    std::function<void()> OnBlock;                 // runs inside each block, when set

    std::unique_ptr<TReceiverDsp> Rx = std::make_unique<TReceiverDsp>();
    std::unique_ptr<TTransmitDsp> Tx = std::make_unique<TTransmitDsp>();
    TPlayDspHost DspHost;
    std::unique_ptr<TDspContext> Ctx;

    std::chrono::system_clock::time_point Now() override { return Clock; }
    std::filesystem::path DataFolder() override { return Folder; }
    INotifier& Notifier() override { return Boxes; }
    void SetRecordingStatus(const std::string& text) override {
        Status = text;
        StatusLog.push_back(text);
    }
    void ShowRecorderButtons() override { ++ButtonUpdates; }
    void StopCapture() override {
        ++CaptureStops;
        CaptureRunning = false;
    }
    void StartCapture() override {
        ++CaptureStarts;
        CaptureRunning = true;
    }
    void ResetPlayback() override { ++PlaybackResets; }
    void ApplyPlaybackOptions() override {
        ++Applies;
        ApplyIfBandwidth(*Ctx);
        ApplyAfFilter(*Ctx);
        ApplyAgc(*Ctx);
    }
    void ClampToTuneArea() override { ++Clamps; }
    void ShowOperatingFreq() override { ++FreqShows; }
    void ProcessPlayBlock() override {
        const std::int16_t* b = Ctx->Shared.BlockData;
        Blocks.emplace_back(b, b + kBlockSamples);
        BlockDials.push_back(Form.FreqVesk);
        if (OnBlock)
            OnBlock();
        if (RunReceiver) {
            ProcessRxBlock(*Ctx);
            Speaker.insert(Speaker.end(), Rx->OutLeft.begin(), Rx->OutLeft.end());
        }
    }
    void DropPendingDial() override { ++DialDrops; }
    void ClearKeyEntry() override { ++KeyClears; }
    bool ChooseRawFile(const std::filesystem::path&, std::string& path) override {
        path = ChosenFile;
        return !path.empty();
    }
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

// A file-size limit stands for a full disk: writes beyond it fail as on a full file system.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};
