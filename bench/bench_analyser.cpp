// One 100 ms capture buffer through the tone analyser's core: input path, the analysers of a
// tab and the squelch and monitor chain (voice inversion on: the longest chain), for each tab
// and each input kind; and the DTMF decoder alone on a buffer of its 6 kHz stream with keys
// coming and going over a sub-audible tone and mains hum (rises, confirmations and the talk-off
// guard with its background all at work). The counter "RealTime%" is the time of one buffer as
// a percentage of the 100 ms it lasts, "Goal%" the most it may take (0.6 %, that is 600 us per
// buffer). Run with repetitions to see the minimum and the
// median, for example
//     bench_analyser --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "analyser/core/analyser_core.h"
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

// state.range(0): the tab; state.range(1): the input kind.
void BM_AnalyserBuffer(benchmark::State& state) {
    const int tab = static_cast<int>(state.range(0));
    const int input = static_cast<int>(state.range(1));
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
    const auto buffers = MakeBuffers(input == kInputIq);
    CountingOutput out;
    std::size_t i = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto& b = buffers[i++ % buffers.size()];
        core->AnalyzeBuffer(std::span<const std::int16_t, kAnaBufferSamples>(b.data(), b.size()),
                            out);
        benchmark::DoNotOptimize(core->InputLevel.Level);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    const double perBuffer = spent.count() / static_cast<double>(state.iterations());
    state.counters["RealTime%"] = 100.0 * perBuffer / (kAnaFrames / double(kAnaRate));
    state.counters["Goal%"] = kGoalPercent;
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

BENCHMARK(BM_DtmfDecoder)
    ->ArgNames({"input"})
    ->Args({kInputFmVoice})
    ->Args({kInputFmDetect})
    ->ComputeStatistics("min", Smallest)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
