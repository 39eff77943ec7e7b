// The cost of recording per 50 ms block, next to the receive block it rides on: the receive
// chain alone, the raw I/Q recorder (one 9600-byte append and the count patch), the WAV
// recorder (the 4 kHz low-pass over 1200 samples, 800 bytes appended, both sizes patched), and
// the receive block with each recording running. "us_per_block" is the mean time of one block,
// "rt_factor" that time over the block's 50 ms. The files are written to a temporary folder and
// started afresh every few thousand blocks (outside the timed part), so the page cache takes
// them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "recording/raw_recorder.h"
#include "recording/wav_recorder.h"
#include "tests/support/dsp_block_rig.h"

namespace {

constexpr double kBlockSeconds = 0.05;
constexpr std::int64_t kBlocksPerFile = 4000; // 200 s of recording, 38 MB of raw I/Q

// A playback device that takes every block.
struct TBenchDspHost : TNullDspHost {
    bool PlaybackDeviceOpen() const override { return true; }
};

// The recorders' host: a temporary data folder, no boxes, no buttons.
struct TBenchRecordingHost : IRecordingHost {
    std::filesystem::path Folder;
    TRecordingNotifier Boxes;

    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::now();
    }
    std::filesystem::path DataFolder() override { return Folder; }
    INotifier& Notifier() override { return Boxes; }
    void PostError(const std::string& text) override { Boxes.Error(text); }
    void SetRecordingStatus(const std::string&) override {}
    void ShowRecorderButtons() override {}
    void StopCapture() override {}
    void StartCapture() override {}
    void ResetPlayback() override {}
    void ApplyPlaybackOptions() override {}
    void ClampToTuneArea() override {}
    void ShowOperatingFreq() override {}
    void ProcessPlayBlock() override {}
    void DropPendingDial() override {}
    void SyncRadioAfterPlay() override {}
    void ClearKeyEntry() override {}
    bool ChooseRawFile(const std::filesystem::path&, std::string&) override { return false; }
};

struct TBenchRig : TDspBlockRig<TBenchDspHost> {
    TBenchRecordingHost RecHost;
    TRawRecorder Raw{Form, RecHost};
    TWavRecorder Wav{Form, *Shared, RecHost};

    TBenchRig() {
        RecHost.Folder = std::filesystem::temp_directory_path() /
                         ("rvv-bench-recording-" + std::to_string(::getpid()));
        Form.GainPos = 0;
        SetUpForBusyBand();
        ProcessRxBlock(Ctx); // RecordBlock holds a received block from here on
    }
    ~TBenchRig() {
        Raw.StopRawRecord();
        Wav.StopWavRecord();
        std::error_code ec;
        std::filesystem::remove_all(RecHost.Folder, ec);
    }

    // Starts the recordings afresh, so no file grows without bound; false when one did not.
    bool RestartFiles(bool raw, bool wav) {
        Raw.StopRawRecord();
        Wav.StopWavRecord();
        std::error_code ec;
        std::filesystem::remove_all(RecHost.Folder, ec);
        std::filesystem::create_directories(RecHost.Folder, ec);
        return (!raw || Raw.StartRawRecord()) && (!wav || Wav.StartWavRecord());
    }
};

// Runs one block per iteration with the chosen parts and reports the mean time of a block in
// microseconds and as a fraction of the block's 50 ms.
void RunBlocks(benchmark::State& state, bool receive, bool raw, bool wav) {
    TBenchRig rig;
    std::int64_t n = 0;
    std::chrono::steady_clock::duration timed{};
    for (auto _ : state) {
        if (n++ % kBlocksPerFile == 0 && !rig.RestartFiles(raw, wav)) {
            state.SkipWithError("a recording did not start");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        if (raw)
            rig.Raw.WriteRawBlock(rig.Block.data());
        if (receive)
            ProcessRxBlock(rig.Ctx);
        if (wav)
            rig.Wav.RecordAudioBlock(true);
        timed += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(rig.Rx->OutBlock.data());
    }
    const double perBlock = std::chrono::duration<double>(timed).count() /
                            static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["us_per_block"] = perBlock * 1e6;
    state.counters["rt_factor"] = perBlock / kBlockSeconds;
}

void BM_ReceiveBlock(benchmark::State& state) {
    RunBlocks(state, true, false, false);
}
void BM_RawRecordBlock(benchmark::State& state) {
    RunBlocks(state, false, true, false);
}
void BM_WavRecordBlock(benchmark::State& state) {
    RunBlocks(state, false, false, true);
}
void BM_ReceiveBlockRecordingRaw(benchmark::State& state) {
    RunBlocks(state, true, true, false);
}
void BM_ReceiveBlockRecordingWav(benchmark::State& state) {
    RunBlocks(state, true, false, true);
}
BENCHMARK(BM_ReceiveBlock);
BENCHMARK(BM_RawRecordBlock);
BENCHMARK(BM_WavRecordBlock);
BENCHMARK(BM_ReceiveBlockRecordingRaw);
BENCHMARK(BM_ReceiveBlockRecordingWav);

} // namespace

BENCHMARK_MAIN();
