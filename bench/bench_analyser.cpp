// One 100 ms capture buffer through the tone analyser's core: input path, the analysers of a
// tab and the squelch and monitor chain. The counter "RealTime%" is the time of one buffer as a
// percentage of the 100 ms it lasts (goal: below 1, that is under 1 ms per buffer).
#include "analyser/core/analyser_core.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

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

void RunTab(benchmark::State& state, int tab, bool iq) {
    auto core = std::make_unique<TAnalyserCore>();
    core->Shared.Settings.InpSigType = iq ? kInputIq : kInputFmVoice;
    core->Start();
    core->SelectTab(tab);
    TAnalyserControls& c = core->Shared.Controls;
    c.InversionDown = true; // the longest monitor chain
    core->SetInversion();
    if (tab == kTabCtcssDcs) {
        c.CtcssDown = true;
        c.ToneChoice = 12;
    }
    const auto buffers = MakeBuffers(iq);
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
}

void BM_CtcssDcsTab(benchmark::State& s) {
    RunTab(s, kTabCtcssDcs, false);
}
void BM_CtcssDcsTabIq(benchmark::State& s) {
    RunTab(s, kTabCtcssDcs, true);
}
void BM_TrainTab(benchmark::State& s) {
    RunTab(s, kTabTrain, false);
}
void BM_DtmfTab(benchmark::State& s) {
    RunTab(s, kTabDtmf, false);
}
void BM_DtmfTabIq(benchmark::State& s) {
    RunTab(s, kTabDtmf, true);
}

} // namespace

BENCHMARK(BM_CtcssDcsTab)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CtcssDcsTabIq)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrainTab)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DtmfTab)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DtmfTabIq)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
