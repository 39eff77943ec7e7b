// Wall-clock bounds for tests that wait on a started program or a window system, scaled to the
// build and the machine that run them. A bound is written as what the program promises on its
// release build on a quiet machine (exit within 2 s of SIGTERM, the radio unkeyed within a second
// of a failure); the wait stretches it by the build's factor and by the machine's present load,
// measured while it waits. A program that never does what it promises still fails: the stretch
// has a ceiling.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The sanitizer build's factor over the release build, for whole programs and event loops
// alike. Measured by tools/measure-exit on eight cores at load 28: start-up to the radio in step
// 1.6 to 2.4 s against 0.35 to 0.9 s, the exit after a termination signal 0.16 to 0.55 s against
// 0.03 to 0.2 s; elsewhere, at load 30, start-up 11 to 21 s against 2 to 7 s and the exit 3.5
// to 6.5 s against 0.1 to 0.9 s (the leak check at the exit included).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
inline constexpr double kBuildFactor = 6.0;
#else
inline constexpr double kBuildFactor = 1.0;
#endif

// The most the machine's load may stretch a bound: a machine with sixteen runnable tasks per
// core is too busy for any promise, and a hung program must still fail within minutes.
inline constexpr double kMostLoad = 16.0;

// The machine's present load as a factor: the wall time a short busy loop takes over the
// processor time it was given. About 1 on a quiet machine, 2 with one busy loop per core beside
// it, in general the number of runnable tasks per core that share it; between 1 and kMostLoad.
inline double MachineLoad(std::chrono::milliseconds sample = std::chrono::milliseconds(40)) {
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::nanoseconds(t.tv_sec * 1'000'000'000LL + t.tv_nsec);
    };
    using Clock = std::chrono::steady_clock;
    const auto wall0 = Clock::now();
    const auto cpu0 = cpu();
    // Spins until the thread has had `sample` of processor time, or kMostLoad times that in wall
    // time has passed (the ratio is then taken as it stands).
    const auto most = std::chrono::duration_cast<Clock::duration>(sample * kMostLoad);
    while (cpu() - cpu0 < sample && Clock::now() - wall0 < most) {
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double given = std::chrono::duration<double>(cpu() - cpu0).count();
    if (given <= 0.0)
        return kMostLoad;
    return std::clamp(wall / given, 1.0, kMostLoad);
}

// A deadline `promise` from now, stretched by kBuildFactor and by the machine's load. The load
// is measured at the start and again every half second of the wait, and the largest figure
// counts, so a load that rises while the test waits stretches the bound too.
class TPacedDeadline {
public:
    using Clock = std::chrono::steady_clock;
    explicit TPacedDeadline(std::chrono::milliseconds promise)
        : promise_(promise), start_(Clock::now()), load_(MachineLoad()), sampled_(Clock::now()) {}

    bool Passed() {
        const auto now = Clock::now();
        if (now - sampled_ >= std::chrono::milliseconds(500)) {
            load_ = std::max(load_, MachineLoad(std::chrono::milliseconds(10)));
            sampled_ = Clock::now();
        }
        return now - start_ >= Bound();
    }
    // The bound as it stands.
    std::chrono::milliseconds Bound() const {
        return std::chrono::milliseconds(
            static_cast<long long>(static_cast<double>(promise_.count()) * kBuildFactor * load_));
    }
    std::chrono::milliseconds Promise() const { return promise_; }
    double Load() const { return load_; }
    Clock::duration Elapsed() const { return Clock::now() - start_; }

private:
    std::chrono::milliseconds promise_;
    Clock::time_point start_;
    double load_;
    Clock::time_point sampled_;
};

// Rests for `promise` stretched as TPacedDeadline stretches it: time for a started program to
// get on with something the test cannot see, such as reading and answering its input.
inline void PacedRest(std::chrono::milliseconds promise) {
    TPacedDeadline d(promise);
    while (!d.Passed())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
