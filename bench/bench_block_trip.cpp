// Cost of one block's trip from the sound service thread to its handler in the main thread:
// callback posts the message -> Dispatch -> WMWaveInData -> handler, the posted message being
// the only hand-off between threads. A block lasts 50 ms; the trip should take microseconds.
// "trip_us" is the mean time from the post on the service thread to the handler's start (one
// way); "per_block_us" the whole round of an iteration per block, which adds the wake-up of the
// service thread that posts.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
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
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        tripTicks += now - postedAt.load(std::memory_order_acquire);
        ++trips;
        if (++handled >= want && loop != nullptr)
            loop->quit();
    }
    std::uint64_t want = 0;
    QEventLoop* loop = nullptr;
    void OnPlaybackDone() override {}
    std::uint64_t handled = 0;
    bool postOnly = false;
    std::atomic<std::int64_t> postedAt{0}; // steady-clock ticks of the last post
    std::int64_t tripTicks = 0;
    std::uint64_t trips = 0;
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
            for (int i = 0; i < burst; ++i) {
                w.postedAt.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                 std::memory_order_release);
                w.PostWaveMessage(WM_WAVEIN_DATA, w.WaveIn.Generation());
            }
        }
    }
};

// The one-way trip of the last single-block run of BlockTrip, for the closing goal line.
double gBlockTripUs = 0.0;
constexpr double kTripGoalUs = 20.0;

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
    if (burst == 1 && w.trips > 0) {
        const double tripUs = std::chrono::duration<double, std::micro>(
                                  std::chrono::steady_clock::duration(w.tripTicks))
                                  .count() /
                              static_cast<double>(w.trips);
        state.counters["trip_us"] = tripUs;
        if (!postOnly)
            gBlockTripUs = tripUs;
    }
    w.WaveIn.Close();
}

void BlockTrip(benchmark::State& state) {
    Trip(state, false);
}
// The posted message alone, without the ring's check of its generation and the dispatch.
void MessageOnly(benchmark::State& state) {
    Trip(state, true);
}

// One block at a time (the steady state), and a whole ring at once (after a stall).
BENCHMARK(BlockTrip)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageOnly)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gBlockTripUs > 0.0)
        std::printf("Goal: a block's trip, sound thread to handler, %.1f us (one wake-up of the "
                    "main thread)  goal <= %.0f us: %s\n",
                    gBlockTripUs, kTripGoalUs, gBlockTripUs <= kTripGoalUs ? "met" : "missed");
    return 0;
}
