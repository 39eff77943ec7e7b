// Timing of one block's display refresh in a 1920 x 1080 window: the spectrum (filled, with two
// old traces) and the waterfall (scroll, new row, the image with marker and hover label), the
// frequency readout and the level meter. "allocs" counts heap allocations per block (it must
// stay 0); "rt_pct" is the share of the block's 50 ms that one refresh takes, in percent (the
// library prints it with a time suffix: read "2.1s" as 2.1 %).
#include "displays/displays.h"
#include "tests/support/counting_new.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr double kBlockSeconds = 0.05;
constexpr int kWindowWidth = 1920;

// A receiver's spectrum: noise around 60 units with a few carriers.
void FillSpectrum(std::array<double, kSpecBins>& db, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(60.0, 6.0);
    for (double& v : db)
        v = noise(rng);
    for (int carrier : {100, 400, 777, 1300, 1800, 2000})
        for (int d = -3; d <= 3; ++d)
            db[(carrier + d) & (kSpecBins - 1)] = 180.0 - 15.0 * std::abs(d);
}

// The display panes of a 1920 x 1080 window: the spectrum pane `specHeight` rows high, the
// waterfall the rest of the 920 rows between the tool bars and the status bar.
// Arguments: the spectrum pane's height, and 1 for the filled spectrum or 0 for the line one.
void BM_BlockDisplayRefresh(benchmark::State& state) {
    const int specHeight = static_cast<int>(state.range(0));
    const int waterHeight = 920 - specHeight;
    MainWindowState form;
    form.SpecHeight = specHeight;
    form.IfBwHz = 2700;
    form.SpecOldNum = 2;
    form.FillSpec = state.range(1) != 0;
    TSharedState shared;
    shared.BinsPerPixel = 1024.0 / kWindowWidth;
    TDisplayState display;
    Bitmap24 spec(kWindowWidth, specHeight), water(kWindowWidth, waterHeight),
        work(kWindowWidth, waterHeight), meter(346, 30), ifBw(120, 30), af(120, 30);
    TNullDisplayHost host;
    TDisplayContext ctx{form, shared, display, spec, water, work, meter, ifBw, af, host};
    std::array<double, kSpecBins> spectra[2];
    FillSpectrum(spectra[0], 1);
    FillSpectrum(spectra[1], 2);
    display.SpecHover = {true, 1500, 40, 0, 0};
    display.WaterHover = {true, 700, 300, 0, 0};
    display.ReadoutText = "  14.200.000";
    shared.AfPeak = 12000.0;
    shared.SMeterDb = 18.0;

    long long blocks = 0;
    const long allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        shared.SpectrumDb = spectra[blocks & 1];
        display.SpecHover.HoverAge = 0; // keep the labels on screen
        display.WaterHover.HoverAge = 0;
        DrawSpectrum(ctx);
        DrawMeter(ctx);
        DrawFreqText(ctx, "  14.200.000");
        benchmark::DoNotOptimize(work.ScanLine(0));
        ++blocks;
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(gAllocations.load() - allocationsBefore) / static_cast<double>(blocks));
    state.counters["rt_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockDisplayRefresh)
    ->ArgNames({"spec_height", "filled"})
    ->Args({60, 1})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
