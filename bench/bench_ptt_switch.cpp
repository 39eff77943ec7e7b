// How long the PTT button takes to key and to unkey the radio, with a prompt simulated radio on
// a pseudo-terminal and a block clock of the real 50 ms:
//   "ms_to_PTT01": from the first click to the PTT-on line written (the receive pair closed, the
//                  transmit pair opened with its 200 ms of silence queued, then three exchanges,
//                  each answered at the next block's poll);
//   "ms_to_rx_block": from the second click to the first receive block played (PTT off, RF gain
//                  and dial, the receive pair reopened, then the first speaker block).
#include <benchmark/benchmark.h>

#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <filesystem>

#include "mainwindow/main_window.h"
#include "platform/app/application.h"
#include "platform/app/data_folder.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/support/scripted_serial_host.h"
#include "tools/simradio/sim_radio.h"

namespace {

using Clock = std::chrono::steady_clock;

TApplication& App() {
    static int argc = 1;
    static char name[] = "bench_ptt_switch";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static TApplication app(argc, argv, "bench");
    return app;
}

// Receive pair at list entry 1, transmit pair at entry 2.
class Choosers : public QObject, public IDeviceChoosers {
public:
    explicit Choosers(TForm1& f) : form(f) {}
    void ChooseRxInput(bool apply) override {
        if (apply)
            form.OpenWaveIn(1);
    }
    void ChooseRxOutput(bool apply) override {
        if (apply)
            form.OpenWaveOut(1);
    }
    void ChooseTxInput(bool apply) override {
        if (apply)
            form.OpenWaveIn(2);
    }
    void ChooseTxOutput(bool apply) override {
        if (apply)
            form.OpenWaveOut(2);
    }
    TForm1& form;
};

void PttSwitch(benchmark::State& state) {
    App();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rvv-bench-ptt";
    std::filesystem::create_directories(dir);
    SetProgramFolders({dir, dir});
    TSimRadio sim;
    if (!sim.Ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TFakeWaveService svc;
    TRecordingNotifier rec;
    TForm1 form(nullptr, svc, rec);
    Choosers choosers(form);
    form.SetDeviceChoosers(&choosers, &choosers);
    form.ApplySampleRate();
    form.OpenWaveOut(1);
    form.OpenWaveIn(1);
    TScriptedSerialHost serialHost(form);
    serialHost.Opener = OpenTermiosPort;
    form.Link.Host = &serialHost;
    form.ComOpen = OpenSerial(form, form.Link, sim.SlavePath());

    // The radio answers at once; the block clock ticks every 50 ms; a fine timer watches.
    Clock::time_point clicked, keyed, rxPlayed;
    bool watchKey = false, watchRx = false;
    QTimer radio, blocks, watch;
    QObject::connect(&radio, &QTimer::timeout, [&] { sim.Service(0); });
    QObject::connect(&blocks, &QTimer::timeout, [&] { svc.Advance(kFramesPerBlock); });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (watchKey && !form.Link.PortLog.empty() &&
            form.Link.PortLog.back() == "TX:AL~RW_PTT01") {
            keyed = Clock::now();
            watchKey = false;
        }
        if (watchRx && svc.LastOut()->Device == 0 && !svc.LastOut()->Played.empty()) {
            rxPlayed = Clock::now();
            watchRx = false;
        }
    });
    radio.start(1);
    blocks.start(50);
    watch.start(1);

    double keyMs = 0.0, rxMs = 0.0;
    for (auto _ : state) {
        watchKey = true;
        clicked = Clock::now();
        form.SpeedButton1->click();
        while (watchKey)
            TApplication::ProcessMessages();
        const double key = std::chrono::duration<double, std::milli>(keyed - clicked).count();
        watchRx = true;
        clicked = Clock::now();
        form.SpeedButton1->click();
        while (watchRx)
            TApplication::ProcessMessages();
        const double rx = std::chrono::duration<double, std::milli>(rxPlayed - clicked).count();
        keyMs += key;
        rxMs += rx;
        state.SetIterationTime((key + rx) / 1000.0);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms_to_PTT01"] = keyMs / n;
    state.counters["ms_to_rx_block"] = rxMs / n;
    form.CloseWaveIn();
    form.CloseWaveOut();
    ClearProgramFolders();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(PttSwitch)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
