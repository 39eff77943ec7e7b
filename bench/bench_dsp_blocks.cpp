// Timings of the DSP building blocks per 50 ms block: the 2048-point FFT and the spectrum (each
// beside FFTW doing the same work, when FFTW is there), the noise reduction and auto-notch
// predictors, the IF cascade, and the designers (which run only on option changes). "rt_pct" is
// the share of the block's 50 ms of real time that one call takes, in percent (the library
// prints it with a time suffix: read "0.07s" as 0.07 %). The closing table sets the FFT and the
// spectrum beside FFTW.
#include "bench/bench_dsp_summary.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/filter_design.h"
#include "engine/dsp/noise_reduction.h"
#include "state/block_geometry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#ifdef RVV_HAVE_FFTW
#include <fftw3.h>
#endif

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

// A 2048-point complex transform with its input copied in first and both outputs put into
// natural order, as a caller that needs natural order does.
void BM_Fft2048(benchmark::State& state) {
    auto t = std::make_unique<TFftTables>();
    InitFftTables(*t, kSpectrumSize);
    const auto inRe = Noise(kSpectrumSize, 3000, 1);
    const auto inIm = Noise(kSpectrumSize, 3000, 2);
    std::vector<double> re(kSpectrumSize), im(kSpectrumSize);
    for (auto _ : state) {
        std::copy(inRe.begin(), inRe.end(), re.begin());
        std::copy(inIm.begin(), inIm.end(), im.begin());
        TransformFft(*t, re.data(), im.data());
        ReorderBitReversed(*t, re.data());
        ReorderBitReversed(*t, im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
    SetRealTime(state);
}
BENCHMARK(BM_Fft2048)->Apply(Repeated);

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
BENCHMARK(BM_ComputeSpectrum)->Apply(Repeated);

#ifdef RVV_HAVE_FFTW
// FFTW's best plan (measured, double precision) for the same transform, in place on interleaved
// values, the input copied in first as above; its output is in natural order already.
struct TFftwRig {
    fftw_complex* Data = fftw_alloc_complex(kSpectrumSize);
    fftw_plan Plan = fftw_plan_dft_1d(kSpectrumSize, Data, Data, FFTW_FORWARD, FFTW_MEASURE);
    std::vector<double> InRe = Noise(kSpectrumSize, 3000, 1);
    std::vector<double> InIm = Noise(kSpectrumSize, 3000, 2);

    TFftwRig() = default;
    TFftwRig(const TFftwRig&) = delete;
    TFftwRig& operator=(const TFftwRig&) = delete;
    ~TFftwRig() {
        fftw_destroy_plan(Plan);
        fftw_free(Data);
    }
};

void BM_Fft2048Fftw(benchmark::State& state) {
    TFftwRig rig;
    for (auto _ : state) {
        for (int n = 0; n < kSpectrumSize; ++n) {
            rig.Data[n][0] = rig.InRe[n];
            rig.Data[n][1] = rig.InIm[n];
        }
        fftw_execute(rig.Plan);
        benchmark::DoNotOptimize(rig.Data);
    }
    SetRealTime(state);
}
BENCHMARK(BM_Fft2048Fftw)->Apply(Repeated);

// The spectrum's work done with FFTW: the same window, the transform, the same level loop.
void BM_ComputeSpectrumFftw(benchmark::State& state) {
    TFftwRig rig;
    auto t = std::make_unique<TFftTables>();
    InitFftTables(*t, kSpectrumSize);
    std::vector<double> levels(kSpectrumSize);
    constexpr double kFloorPower = kSpectrumFloor * kSpectrumFloor;
    for (auto _ : state) {
        for (int n = 0; n < kSpectrumSize; ++n) {
            rig.Data[n][0] = t->Window[n] * rig.InIm[n];
            rig.Data[n][1] = t->Window[n] * rig.InRe[n];
        }
        fftw_execute(rig.Plan);
        for (int k = 0; k < kSpectrumSize; ++k) {
            const double p = rig.Data[k][0] * rig.Data[k][0] + rig.Data[k][1] * rig.Data[k][1];
            levels[k] = p >= kFloorPower ? 10.0 * std::log(p) : 0.0;
        }
        benchmark::DoNotOptimize(levels.data());
    }
    SetRealTime(state);
}
BENCHMARK(BM_ComputeSpectrumFftw)->Apply(Repeated);
#endif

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
BENCHMARK(BM_ProcessNrBlock)->Apply(Repeated);

void BM_ProcessAnBlock(benchmark::State& state) {
    RunPredictor(state, InitAnFilter, ProcessAn);
}
BENCHMARK(BM_ProcessAnBlock)->Apply(Repeated);

// Both I/Q channels of a block through the sharpest IF low-pass (10 sections).
struct IfCascadeBench {
    BiquadSection s[10];
    TBiquadState st[2];
    TStereoBiquadState stereo;
    std::vector<double> in0 = Noise(kFramesPerBlock, 3000, 5);
    std::vector<double> in1 = Noise(kFramesPerBlock, 3000, 6);
    IfCascadeBench() { DesignIirFilter(1.35, 48.0, 20, kLowPass, kChebyshev, 0.1, s); }
};

// Both channels as one stereo block, I in lane 0, as the receiver runs them.
void BM_IfCascadeBlock(benchmark::State& state) {
    IfCascadeBench b;
    std::vector<TDouble2> x(kFramesPerBlock);
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerBlock; ++i) {
            x[i] = TDouble2{b.in0[i], b.in1[i]};
        }
        RunBiquadCascadeBlockStereo(b.s, 10, b.stereo, x.data(), kFramesPerBlock);
        benchmark::DoNotOptimize(x.data());
    }
    SetRealTime(state);
}
BENCHMARK(BM_IfCascadeBlock)->Apply(Repeated);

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
BENCHMARK(BM_IfCascadePerSample)->Apply(Repeated);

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

int main(int argc, char** argv) {
    TFigureReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    std::printf("\nGoals (min of %d repetitions; ratio of the minima):\n", kBenchRepetitions);
#ifndef RVV_HAVE_FFTW
    std::printf("FFTW not found: the FFT and the spectrum are timed without their reference\n");
#endif
    PrintRatioGoal(reporter, "FFT 2048 (transform + reorders)", "BM_Fft2048", "BM_Fft2048Fftw",
                   "FFTW", 2.0);
    PrintRatioGoal(reporter, "ComputeSpectrum", "BM_ComputeSpectrum", "BM_ComputeSpectrumFftw",
                   "FFTW + levels", 1.3);
    return 0;
}
