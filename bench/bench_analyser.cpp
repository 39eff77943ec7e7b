// One 100 ms capture buffer through the tone analyser's core: input path, the analysers of a
// tab and the squelch and monitor chain (voice inversion on: the longest chain), for each tab
// and each input kind, on a busy signal and on the exact zeros that follow it; the CTCSS/DCS
// tab on a DCS transmission; and the DTMF decoder alone on a buffer of its 6 kHz stream with
// keys coming and going over a sub-audible tone and mains hum (rises, confirmations and the
// talk-off guard with its background all at work). The counter "RealTime%" is the time of one
// buffer as a percentage of the 100 ms it lasts, "Goal%" the most it may take (0.6 %, that is
// 600 us per buffer). Run with repetitions to see the minimum and the
// median, for example
//     bench_analyser --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "analyser/core/analyser_core.h"
#include "analyser/core/dcs_code.h"
#include "analyser/core/dtmf_decoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kGoalPercent = 0.6;

class CountingOutput : public IMonitorOutput {
public:
    void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples> samples) override {
        written += samples[0] != 0 ? 1 : 0;
    }
    long written = 0;
};

// Counts the DCS codes shown.
class CountingShows : public IAnalyserResultSink {
public:
    void ShowResult(std::string_view, int kind) override { Dcs += kind == kResultDcs ? 1 : 0; }
    long Dcs = 0;
};

// A second of capture: an FM-detect style mix (CTCSS tone, voice band, DTMF pair, noise) on the
// left, and a 12 kHz I/Q carrier frequency modulated by the same mix on the right and left.
std::vector<std::vector<std::int16_t>> MakeBuffers(bool iq) {
    constexpr double kPi = std::numbers::pi;
    std::vector<std::vector<std::int16_t>> buffers(10,
                                                   std::vector<std::int16_t>(kAnaBufferSamples));
    double phase = 0.0;
    unsigned noise = 12345;
    for (int b = 0; b < 10; ++b) {
        for (int j = 0; j < kAnaFrames; ++j) {
            const double t = (b * kAnaFrames + j) / static_cast<double>(kAnaRate);
            noise = noise * 1103515245u + 12345u;
            const double mix = 600 * std::sin(2 * kPi * 100.0 * t) +
                               3000 * std::sin(2 * kPi * 770 * t) +
                               3000 * std::sin(2 * kPi * 1336 * t) + ((noise >> 16) % 400) - 200.0;
            auto& buf = buffers[b];
            if (iq) {
                phase += 2 * kPi * (12000.0 + mix / 4.0) / kAnaRate;
                buf[2 * j + 1] = static_cast<std::int16_t>(12000 * std::cos(phase));
                buf[2 * j] = static_cast<std::int16_t>(-12000 * std::sin(phase));
            } else {
                buf[2 * j] = static_cast<std::int16_t>(mix);
                buf[2 * j + 1] = 0;
            }
        }
    }
    return buffers;
}

// A core started on a tab and an input kind, voice inversion on, the CTCSS squelch on tab 0.
std::unique_ptr<TAnalyserCore> MakeCore(int tab, int input) {
    auto core = std::make_unique<TAnalyserCore>();
    core->Shared.Settings.InpSigType = input;
    core->Start();
    core->SelectTab(tab);
    TAnalyserControls& c = core->Shared.Controls;
    c.InversionDown = true;
    core->SetInversion();
    if (tab == kTabCtcssDcs) {
        c.CtcssDown = true;
        c.ToneChoice = 12;
    }
    return core;
}

void Analyze(TAnalyserCore& core, const std::vector<std::int16_t>& b, CountingOutput& out) {
    core.AnalyzeBuffer(std::span<const std::int16_t, kAnaBufferSamples>(b.data(), b.size()), out);
}

// Runs one buffer of `buffers` per iteration, in turn, and sets the counters.
void TimeBuffers(benchmark::State& state, TAnalyserCore& core,
                 const std::vector<std::vector<std::int16_t>>& buffers, CountingOutput& out) {
    std::size_t i = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Analyze(core, buffers[i++ % buffers.size()], out);
        benchmark::DoNotOptimize(core.InputLevel.Level);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    const double perBuffer = spent.count() / static_cast<double>(state.iterations());
    state.counters["RealTime%"] = 100.0 * perBuffer / (kAnaFrames / double(kAnaRate));
    state.counters["Goal%"] = kGoalPercent;
}

// state.range(0): the tab; state.range(1): the input kind.
void BM_AnalyserBuffer(benchmark::State& state) {
    const int input = static_cast<int>(state.range(1));
    auto core = MakeCore(static_cast<int>(state.range(0)), input);
    const auto buffers = MakeBuffers(input == kInputIq);
    CountingOutput out;
    TimeBuffers(state, *core, buffers, out);
}

// Buffers of zeros after a second of the signal, as an idle or muted source delivers them: the
// filters' delay values decay towards zero. Timed from 3 s into the zeros, when they have
// settled (without care they would be subnormal numbers by then, and each buffer slow).
void BM_AnalyserZerosAfterSignal(benchmark::State& state) {
    constexpr int kSettleBuffers = 30;
    const int input = static_cast<int>(state.range(1));
    auto core = MakeCore(static_cast<int>(state.range(0)), input);
    CountingOutput out;
    for (const auto& b : MakeBuffers(input == kInputIq)) {
        Analyze(*core, b, out);
    }
    const std::vector<std::vector<std::int16_t>> zeros(
        1, std::vector<std::int16_t>(kAnaBufferSamples, 0));
    for (int i = 0; i < kSettleBuffers; ++i) {
        Analyze(*core, zeros[0], out);
    }
    TimeBuffers(state, *core, zeros, out);
}

// The CTCSS/DCS tab on a DCS transmission (code 245, 134.4 bit/s NRZ under noise, then on the
// I/Q input frequency modulated): the DCS decoder completes its words, corrects them, weighs
// their corrections and shows the code, the CTCSS analysis runs until the code holds the tab.
// state.range(0): the input kind.
void BM_CtcssDcsTabOnDcs(benchmark::State& state) {
    constexpr double kPi = std::numbers::pi;
    constexpr int kCode245 = 40;
    constexpr int kSeconds = 3; // whole words: 3 s = 403.2 bits, repeated after that
    const int input = static_cast<int>(state.range(0));
    auto core = std::make_unique<TAnalyserCore>();
    core->Shared.Settings.InpSigType = input;
    core->Start();
    CountingShows shows;
    core->Shared.AttachSink(&shows);
    const TDcsWord word = MakeDcsWord(kCode245);
    std::vector<std::vector<std::int16_t>> buffers(10 * kSeconds,
                                                   std::vector<std::int16_t>(kAnaBufferSamples));
    double phase = 0.0;
    unsigned noise = 12345;
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        for (int j = 0; j < kAnaFrames; ++j) {
            const long n = static_cast<long>(b) * kAnaFrames + j;
            const auto bit = static_cast<std::size_t>(n * 134.4 / kAnaRate) % kDcsWordBits;
            noise = noise * 1103515245u + 12345u;
            const double mix = (word[bit] ? -1500.0 : 1500.0) + ((noise >> 16) % 2000) - 1000.0;
            if (input == kInputIq) {
                phase += 2 * kPi * (12000.0 - mix / 1.047) / kAnaRate;
                buffers[b][2 * j + 1] = static_cast<std::int16_t>(12000 * std::cos(phase));
                buffers[b][2 * j] = static_cast<std::int16_t>(-12000 * std::sin(phase));
            } else {
                buffers[b][2 * j] = static_cast<std::int16_t>(mix);
            }
        }
    }
    CountingOutput out;
    std::size_t i = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto& b = buffers[i++ % buffers.size()];
        core->AnalyzeBuffer(std::span<const std::int16_t, kAnaBufferSamples>(b.data(), b.size()),
                            out);
        benchmark::DoNotOptimize(core->Dcs.DcsCodeIndex);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    const double perBuffer = spent.count() / static_cast<double>(state.iterations());
    state.counters["RealTime%"] = 100.0 * perBuffer / (kAnaFrames / double(kAnaRate));
    state.counters["Goal%"] = kGoalPercent;
    state.counters["Shown%"] = 100.0 * shows.Dcs / static_cast<double>(state.iterations());
}

// A second of the DTMF tab's 6 kHz stream: keys of 50 ms with 50 ms between them, over an
// 88.5 Hz tone 6 dB under one key tone, 50 Hz hum with its 450 Hz harmonic, and noise.
std::vector<std::vector<double>> MakeDtmfStream() {
    constexpr double kPi = std::numbers::pi;
    constexpr double kStreamRate = 6000.0;
    constexpr double kRowHz[4] = {697.0, 770.0, 852.0, 941.0};
    constexpr double kColumnHz[4] = {1209.0, 1336.0, 1477.0, 1633.0};
    std::vector<std::vector<double>> buffers(10, std::vector<double>(kAnaMaxDecimated));
    unsigned noise = 12345;
    for (int b = 0; b < 10; ++b) {
        for (int j = 0; j < kAnaMaxDecimated; ++j) {
            const int n = b * kAnaMaxDecimated + j;
            const double t = n / kStreamRate;
            const int key = n / 600 % 16; // 100 ms per key: 50 on, 50 off
            const bool on = n % 600 < 300;
            noise = noise * 1103515245u + 12345u;
            buffers[b][j] = (on ? 3000 * std::sin(2 * kPi * kRowHz[key / 4] * t) +
                                      3000 * std::sin(2 * kPi * kColumnHz[key % 4] * t)
                                : 0.0) +
                            1500 * std::sin(2 * kPi * 88.5 * t) +
                            1000 * std::sin(2 * kPi * 50 * t) + 100 * std::sin(2 * kPi * 450 * t) +
                            ((noise >> 16) % 400) - 200.0;
        }
    }
    return buffers;
}

// state.range(0): the input kind (the FM-voice input adds the decoder's high-pass).
void BM_DtmfDecoder(benchmark::State& state) {
    auto core = std::make_unique<TAnalyserCore>();
    core->Shared.Settings.InpSigType = static_cast<int>(state.range(0));
    core->Start();
    core->SelectTab(kTabDtmf);
    TDtmfDecoder dtmf;
    InitDtmfDecoder(dtmf);
    const auto buffers = MakeDtmfStream();
    TAnalyserShared& shared = core->Shared;
    std::size_t i = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto& b = buffers[i++ % buffers.size()];
        std::copy(b.begin(), b.end(), shared.DecimatedBlock.begin());
        DecodeDtmf(dtmf, shared);
        benchmark::DoNotOptimize(dtmf.A);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    const double perBuffer = spent.count() / static_cast<double>(state.iterations());
    state.counters["RealTime%"] = 100.0 * perBuffer / (kAnaFrames / double(kAnaRate));
    state.counters["Keys"] = static_cast<double>(dtmf.DtmfTextLength);
}

double Smallest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_AnalyserBuffer)
    ->ArgNames({"tab", "input"})
    ->ArgsProduct({{kTabCtcssDcs, kTabTrain, kTabDtmf}, {kInputFmVoice, kInputFmDetect, kInputIq}})
    ->ComputeStatistics("min", Smallest)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_AnalyserZerosAfterSignal)
    ->ArgNames({"tab", "input"})
    ->ArgsProduct({{kTabCtcssDcs, kTabTrain, kTabDtmf}, {kInputFmVoice, kInputFmDetect, kInputIq}})
    ->ComputeStatistics("min", Smallest)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_CtcssDcsTabOnDcs)
    ->ArgNames({"input"})
    ->Args({kInputFmDetect})
    ->Args({kInputIq})
    ->ComputeStatistics("min", Smallest)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DtmfDecoder)
    ->ArgNames({"input"})
    ->Args({kInputFmVoice})
    ->Args({kInputFmDetect})
    ->ComputeStatistics("min", Smallest)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
