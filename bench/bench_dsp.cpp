// Time per 50 ms block of the receive chain (each mode; IF Sharp; NR and AN off and on; with
// the spectrum of the block) and of the transmit chain, also on the exact zeros after a signal.
// "us_per_block" is the mean time of one block, "rt_factor" that time over the block's 50 ms. The
// closing table sets the blocks the goals name beside the block's real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_dsp_summary.h"
#include "engine/dsp/block_spectrum.h"
#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "engine/dsp/transmit_chain.h"
#include "tests/support/dsp_block_rig.h"

namespace {

constexpr double kBlockSeconds = 0.05;

// The block rig in one benchmark's settings: its host computes the spectrum only if spectrum is
// set.
struct TBenchRig : TDspBlockRig<TSpectrumDspHost> {
    TBenchRig(int mode, int shape, bool nrAn, bool spectrum) {
        Form.Mode = Form.RadioMode = mode;
        Form.ShapeIF = shape;
        Form.NR = Form.AN = nrAn;
        Form.GainPos = 0;
        Form.ModGainPos = 40;
        if (spectrum) {
            Host.Fft = Fft.get();
            Host.Shared = Shared.get();
        }
        SetUpForBusyBand();
    }
};

// Runs one block per iteration and reports the mean time of a block in microseconds and as a
// fraction of the block's 50 ms.
template <typename F> void TimeBlocks(benchmark::State& state, F&& block) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        block();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perBlock =
        seconds / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["us_per_block"] = perBlock * 1e6;
    state.counters["rt_factor"] = perBlock / kBlockSeconds;
}

// Arguments: mode 0..4, IF shape 0..2, NR and AN 0/1, spectrum 0/1.
void BM_RxBlock(benchmark::State& state) {
    TBenchRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  state.range(2) != 0, state.range(3) != 0);
    TimeBlocks(state, [&] {
        ProcessRxBlock(rig.Ctx);
        benchmark::DoNotOptimize(rig.Rx->OutBlock.data());
    });
}
BENCHMARK(BM_RxBlock)
    ->ArgNames({"mode", "shape", "nr_an", "spectrum"})
    ->Args({MODE_AM, 1, 0, 0})
    ->Args({MODE_FM, 1, 0, 0})
    ->Args({MODE_CW, 1, 0, 0})
    ->Args({MODE_LSB, 1, 0, 0})
    ->Args({MODE_USB, 1, 0, 0})
    ->Args({MODE_USB, 2, 0, 0})
    ->Args({MODE_USB, 2, 1, 0})
    ->Args({MODE_USB, 2, 1, 1})
    ->Args({MODE_AM, 2, 1, 1})
    ->Args({MODE_FM, 2, 1, 1})
    ->Apply(Repeated);

// The spectrum of one block alone.
void BM_Spectrum(benchmark::State& state) {
    TBenchRig rig(MODE_USB, 1, false, true);
    ProcessRxBlock(rig.Ctx);
    TimeBlocks(state, [&] {
        ComputeSpectrum(*rig.Fft, *rig.Shared);
        benchmark::DoNotOptimize(rig.Shared->SpectrumDb.data());
    });
}
BENCHMARK(BM_Spectrum)->Apply(Repeated);

// Arguments: RadioMode 0..4, test tone 0/1.
void BM_TxBlock(benchmark::State& state) {
    TBenchRig rig(static_cast<int>(state.range(0)), 1, false, false);
    rig.Form.TxOsc = state.range(1) != 0;
    rig.Form.KeyLevel = 0.5;
    TimeBlocks(state, [&] {
        ProcessTxBlock(rig.Ctx);
        benchmark::DoNotOptimize(rig.Tx->OutBlock.data());
    });
}
BENCHMARK(BM_TxBlock)
    ->ArgNames({"mode", "tone"})
    ->Args({MODE_AM, 0})
    ->Args({MODE_FM, 0})
    ->Args({MODE_CW, 0})
    ->Args({MODE_LSB, 1})
    ->Args({MODE_USB, 1})
    ->Apply(Repeated);

// Exact zeros after a signal, as a muted input or a silent microphone gives them: a second of the
// busy band (on transmit its channel 0 is the microphone), then zeros, timed from a minute into
// the zeros, once every filter of the chain has settled (without care their delay values would be
// subnormal numbers by then, and every block slow). Arguments: receive 0/1, mode, IF shape, NR
// and AN 0/1 (receive), spectrum 0/1 (receive).
void BM_BlockZerosAfterSignal(benchmark::State& state) {
    constexpr int kSignalBlocks = 20;
    constexpr int kSettleBlocks = 1200;
    const bool receive = state.range(0) != 0;
    TBenchRig rig(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                  state.range(3) != 0, state.range(4) != 0);
    auto block = [&] {
        if (receive) {
            ProcessRxBlock(rig.Ctx);
        } else {
            ProcessTxBlock(rig.Ctx);
        }
        benchmark::DoNotOptimize((receive ? rig.Rx->OutBlock : rig.Tx->OutBlock).data());
    };
    for (int i = 0; i < kSignalBlocks; ++i) {
        block();
    }
    std::fill(rig.Block.begin(), rig.Block.end(), std::int16_t{0});
    for (int i = 0; i < kSettleBlocks; ++i) {
        block();
    }
    TimeBlocks(state, block);
}
BENCHMARK(BM_BlockZerosAfterSignal)
    ->ArgNames({"rx", "mode", "shape", "nr_an", "spectrum"})
    ->Args({1, MODE_USB, 1, 0, 0})
    ->Args({1, MODE_USB, 2, 1, 1})
    ->Args({1, MODE_AM, 1, 0, 0})
    ->Args({0, MODE_FM, 1, 0, 0})
    ->Args({0, MODE_USB, 1, 0, 0});

} // namespace

int main(int argc, char** argv) {
    TFigureReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    std::printf("\nGoals (min and median of %d repetitions; the share uses the min):\n",
                kBenchRepetitions);
    PrintRealTimeGoal(reporter, "receive USB Normal",
                      "BM_RxBlock/mode:4/shape:1/nr_an:0/spectrum:0", 0.4);
    PrintRealTimeGoal(reporter, "receive USB Sharp + NR + AN + spectrum",
                      "BM_RxBlock/mode:4/shape:2/nr_an:1/spectrum:1", 0.8);
    PrintRealTimeGoal(reporter, "transmit AM", "BM_TxBlock/mode:0/tone:0", 0.4);
    PrintRealTimeGoal(reporter, "transmit FM", "BM_TxBlock/mode:1/tone:0", 0.4);
    PrintRealTimeGoal(reporter, "transmit CW", "BM_TxBlock/mode:2/tone:0", 0.4);
    PrintRealTimeGoal(reporter, "transmit LSB (test tone)", "BM_TxBlock/mode:3/tone:1", 0.4);
    PrintRealTimeGoal(reporter, "transmit USB (test tone)", "BM_TxBlock/mode:4/tone:1", 0.4);
    return 0;
}
