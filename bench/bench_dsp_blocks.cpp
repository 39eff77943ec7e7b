// Timings of the DSP building blocks per 50 ms block: the spectrum, the noise reduction and
// auto-notch predictors, the IF cascade, and the designers (which run only on option changes).
// "rt_pct" is the share of the block's 50 ms of real time that one call takes, in percent (the
// library prints it with a time suffix: read "0.07s" as 0.07 %).
#include "engine/dsp/fft.h"
#include "engine/dsp/filter_design.h"
#include "engine/dsp/noise_reduction.h"
#include "state/block_geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kBlockSeconds = 0.05;

std::vector<double> Noise(int n, double sd, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sd);
    std::vector<double> v(n);
    for (double& x : v) {
        x = g(rng);
    }
    return v;
}

void SetRealTime(benchmark::State& state) {
    // Inverted rate: elapsed / (iterations * 50 ms / 100).
    state.counters["rt_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ComputeSpectrum(benchmark::State& state) {
    auto fft = std::make_unique<TSpectrumFft>();
    SetupFft(*fft);
    const auto ch0 = Noise(kSpectrumSize, 3000, 1);
    const auto ch1 = Noise(kSpectrumSize, 3000, 2);
    std::vector<double> levels(kSpectrumSize);
    for (auto _ : state) {
        ComputeSpectrum(*fft, ch0.data(), ch1.data(), levels.data());
        benchmark::DoNotOptimize(levels.data());
    }
    SetRealTime(state);
}
BENCHMARK(BM_ComputeSpectrum);

// One block of demodulated audio at the demodulators' level through a predictor.
void RunPredictor(benchmark::State& state, void (*init)(TLmsFilter&),
                  void (*process)(TLmsFilter&, double*, int)) {
    TLmsFilter f;
    init(f);
    const auto in = Noise(kAudioPerBlock, 50, 3);
    std::vector<double> audio(kAudioPerBlock);
    for (auto _ : state) {
        audio = in;
        process(f, audio.data(), kAudioPerBlock);
        benchmark::DoNotOptimize(audio.data());
    }
    SetRealTime(state);
}

void BM_ProcessNrBlock(benchmark::State& state) {
    RunPredictor(state, InitNrFilter, ProcessNr);
}
BENCHMARK(BM_ProcessNrBlock);

void BM_ProcessAnBlock(benchmark::State& state) {
    RunPredictor(state, InitAnFilter, ProcessAn);
}
BENCHMARK(BM_ProcessAnBlock);

// Both I/Q channels of a block through the sharpest IF low-pass (10 sections).
struct IfCascadeBench {
    BiquadSection s[10];
    TBiquadState st[2];
    std::vector<double> in0 = Noise(kFramesPerBlock, 3000, 5);
    std::vector<double> in1 = Noise(kFramesPerBlock, 3000, 6);
    IfCascadeBench() { DesignIirFilter(1.35, 48.0, 20, kLowPass, kChebyshev, 0.1, s); }
};

// Each channel as a whole block.
void BM_IfCascadeBlock(benchmark::State& state) {
    IfCascadeBench b;
    std::vector<double> x0(kFramesPerBlock), x1(kFramesPerBlock);
    for (auto _ : state) {
        x0 = b.in0;
        x1 = b.in1;
        RunBiquadCascadeBlock(b.s, 10, b.st[0], x0.data(), kFramesPerBlock);
        RunBiquadCascadeBlock(b.s, 10, b.st[1], x1.data(), kFramesPerBlock);
        benchmark::DoNotOptimize(x0.data());
        benchmark::DoNotOptimize(x1.data());
    }
    SetRealTime(state);
}
BENCHMARK(BM_IfCascadeBlock);

// Sample by sample with the channels interleaved, as a chain that mixes per sample runs it.
void BM_IfCascadePerSample(benchmark::State& state) {
    IfCascadeBench b;
    for (auto _ : state) {
        double acc = 0.0;
        for (int i = 0; i < kFramesPerBlock; ++i) {
            acc += RunBiquadCascade(b.s, 10, b.st[0], b.in0[i]);
            acc += RunBiquadCascade(b.s, 10, b.st[1], b.in1[i]);
        }
        benchmark::DoNotOptimize(acc);
    }
    SetRealTime(state);
}
BENCHMARK(BM_IfCascadePerSample);

void BM_DesignIfFilter(benchmark::State& state) {
    BiquadSection s[10];
    for (auto _ : state) {
        DesignIirFilter(1.35, 48.0, 20, kLowPass, kChebyshev, 0.1, s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DesignIfFilter);

void BM_DesignAfFilter(benchmark::State& state) {
    double taps[51];
    for (auto _ : state) {
        DesignFirFilter(60.0, 50, 0.3, 3.0, kFirBandPass, 24.0, taps);
        benchmark::DoNotOptimize(taps);
    }
}
BENCHMARK(BM_DesignAfFilter);

} // namespace

BENCHMARK_MAIN();
