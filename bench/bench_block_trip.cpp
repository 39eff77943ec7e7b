// Cost of one block's trip from the sound service thread to its handler in the main thread:
// callback posts the message -> Dispatch -> WMWaveInData -> short-lived TWaveInThread ->
// synchronised call -> handler. A block lasts 50 ms; the trip should take microseconds.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>

#include "engine/audio/wave_window.h"
#include "platform/app/application.h"
#include "platform/wave/fake_wave_service.h"

namespace {

TApplication& App() {
    static int argc = 1;
    static char name[] = "bench_block_trip";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static TApplication app(argc, argv, "bench");
    return app;
}

class Window : public QObject, public TWaveWindow {
public:
    explicit Window(IWaveService& s) : TWaveWindow(s, kVeskRings) {}
    void PostWaveMessage(unsigned msg, std::uint32_t generation) override {
        PostMessage(this, msg, generation);
    }
    bool event(QEvent* e) override {
        if (e->type() != TMessageEvent::Type())
            return QObject::event(e);
        if (postOnly)
            Handled();
        else
            DispatchWave(static_cast<TMessageEvent*>(e)->Message);
        return true;
    }
    void OnCaptureBlock() override { Handled(); }
    void Handled() {
        if (++handled >= want && loop != nullptr)
            loop->quit();
    }
    std::uint64_t want = 0;
    QEventLoop* loop = nullptr;
    void OnPlaybackDone() override {}
    std::uint64_t handled = 0;
    bool postOnly = false;
};

// A service thread that sends `burst` notifications each time it is woken.
struct Service {
    Window& w;
    int burst;
    std::binary_semaphore go{0};
    std::atomic<bool> stop{false};
    std::thread t;
    Service(Window& win, int n) : w(win), burst(n), t([this] { Run(); }) {}
    ~Service() {
        stop = true;
        go.release();
        t.join();
    }
    void Run() {
        for (;;) {
            go.acquire();
            if (stop)
                return;
            for (int i = 0; i < burst; ++i)
                w.PostWaveMessage(WM_WAVEIN_DATA, w.WaveIn.Generation());
        }
    }
};

void Trip(benchmark::State& state, bool postOnly) {
    App();
    TFakeWaveService svc;
    Window w(svc);
    w.postOnly = postOnly;
    w.WaveIn.Open(WAVE_MAPPER, StereoPcm16Format(), &w);
    const int burst = static_cast<int>(state.range(0));
    Service service(w, burst);
    for (auto _ : state) {
        // The main thread sleeps in its event loop until the last block of the burst is in.
        QEventLoop loop;
        w.want = w.handled + static_cast<std::uint64_t>(burst);
        w.loop = &loop;
        QTimer::singleShot(0, [&] { service.go.release(); });
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["per_block_us"] =
        benchmark::Counter(static_cast<double>(state.iterations() * burst),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    w.WaveIn.Close();
    TThread::WaitForAll(std::chrono::seconds(2));
}

void BlockTrip(benchmark::State& state) {
    Trip(state, false);
}
// The posted message alone, without the thread object and its synchronised call.
void MessageOnly(benchmark::State& state) {
    Trip(state, true);
}

// One block at a time (the steady state), and a whole ring at once (after a stall).
BENCHMARK(BlockTrip)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageOnly)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
