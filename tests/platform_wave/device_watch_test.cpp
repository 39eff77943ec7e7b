#include "platform/wave/device_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

// One event of a device's life, at a time in ms.
struct Event {
    char op; // 's' slow try, 'g' gone try, 'p' progress, 'i' idle, 't' start (open or start)
    std::int64_t ms;
};

// Each row: the device is never failed before its last event, and after it as the row says;
// the last try sits at a bound's edge (one ms before it, or on it).
TEST(DeviceWatch, TellsAGoneDeviceFromASlowOneEachAtItsBound) {
    struct Row {
        const char* name;
        int ringMs;
        std::vector<Event> events;
        bool failed;
    };
    constexpr int B = kMinFailMs;
    constexpr int S = kSlowFailMs;
    const Row rows[] = {
        // Gone: both the tries and the time are needed.
        {"gone, three tries inside the bound", 0, {{'g', 0}, {'g', 10}, {'g', B - 1}}, false},
        {"gone, three tries over the bound", 0, {{'g', 0}, {'g', 10}, {'g', B}}, true},
        {"gone, two tries over the bound", 0, {{'g', 0}, {'g', B + 100}}, false},
        {"gone, three quick tries", 0, {{'g', 0}, {'g', 1}, {'g', 2}}, false},
        // The bound is the ring's time, never less than the minimum.
        {"short ring, before the minimum", 100, {{'g', 0}, {'g', 10}, {'g', B - 1}}, false},
        {"long ring, before its time", 500, {{'g', 0}, {'g', 10}, {'g', 499}}, false},
        {"long ring, at its time", 500, {{'g', 0}, {'g', 10}, {'g', 500}}, true},
        // Progress and idle start the counts again.
        {"gone, progress between",
         0,
         {{'g', 0}, {'g', 10}, {'g', 190}, {'p', 195}, {'g', 200}, {'g', 210}},
         false},
        {"gone, idle between",
         0,
         {{'g', 0}, {'g', 10}, {'g', 190}, {'i', 195}, {'g', 200}, {'g', 210}},
         false},
        {"gone after progress, at the bound again",
         0,
         {{'g', 0}, {'p', 5}, {'g', 100}, {'g', 110}, {'g', 100 + B}},
         true},
        // Slow: only the longer bound, counted from the first try that moved nothing.
        {"slow, many tries just inside",
         0,
         {{'s', 0}, {'s', 10}, {'s', 30}, {'s', 1000}, {'s', S - 1}},
         false},
        {"slow, at the bound", 0, {{'s', 0}, {'s', 10}, {'s', 30}, {'s', S}}, true},
        {"slow after progress",
         0,
         {{'s', 0}, {'s', 2900}, {'p', 2950}, {'s', 3100}, {'s', 5000}},
         false},
        {"slow after idle",
         0,
         {{'s', 0}, {'s', 2900}, {'i', 2950}, {'s', 3100}, {'s', 5000}},
         false},
        // The first frames of a started device: counted from its start.
        {"first frames awaited, just inside",
         0,
         {{'t', 1000}, {'s', 3900}, {'s', 1000 + S - 1}},
         false},
        {"first frames awaited, at the bound",
         0,
         {{'t', 1000}, {'s', 3900}, {'s', 1000 + S}},
         true},
        {"started again", 0, {{'t', 0}, {'s', 2000}, {'t', 2500}, {'s', 5400}}, false},
        // A mix: the gone count holds only gone tries; the slow bound holds every try.
        {"slow tries do not count as gone",
         0,
         {{'s', 0}, {'s', 10}, {'s', 20}, {'g', B}, {'g', B + 10}},
         false},
        {"gone tries after slow ones",
         0,
         {{'s', 0}, {'s', 10}, {'g', 100}, {'g', 110}, {'g', 100 + B}},
         true},
        {"slow, then gone before its bound", 0, {{'s', 0}, {'g', S - 50}, {'g', S}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDeviceWatch watch(row.ringMs);
        bool failed = false;
        for (std::size_t i = 0; i < row.events.size(); ++i) {
            const Event& e = row.events[i];
            switch (e.op) {
            case 's':
                failed = watch.NoProgress(e.ms, TNoProgress::Slow);
                break;
            case 'g':
                failed = watch.NoProgress(e.ms, TNoProgress::Gone);
                break;
            case 'p':
                watch.Progress();
                break;
            case 'i':
                watch.Idle();
                break;
            case 't':
                watch.Start(e.ms);
                break;
            }
            if (i + 1 < row.events.size()) {
                ASSERT_FALSE(failed) << "at event " << i;
            }
        }
        EXPECT_EQ(failed, row.failed);
        EXPECT_EQ(watch.Failed(), row.failed);
    }
}

TEST(DeviceWatch, OnceFailedStaysFailed) {
    TDeviceWatch watch;
    for (std::int64_t ms : {0, 10, kMinFailMs})
        watch.NoProgress(ms, TNoProgress::Gone);
    ASSERT_TRUE(watch.Failed());
    watch.Progress();
    watch.Idle();
    watch.Start(1000);
    EXPECT_TRUE(watch.Failed());
}

TEST(DeviceWatch, TriesArePacedAfterTheFirst) {
    TDeviceWatch watch;
    EXPECT_EQ(watch.PauseMs(), 0);
    watch.NoProgress(0, TNoProgress::Slow);
    EXPECT_EQ(watch.PauseMs(), 0); // an ordinary xrun is tried again at once
    watch.NoProgress(1, TNoProgress::Gone);
    EXPECT_EQ(watch.PauseMs(), kRetryPauseMs);
    watch.Progress();
    EXPECT_EQ(watch.PauseMs(), 0);
}

TEST(DeviceWatch, AnswersAndRingLooksAreJudgedByWhatTheySay) {
    for (long slow : {0L, long{-EAGAIN}})
        EXPECT_EQ(NoProgressOf(slow), TNoProgress::Slow) << slow;
    for (int gone : {EPIPE, ESTRPIPE, EBADFD, ENODEV, EIO, EINVAL})
        EXPECT_EQ(NoProgressOf(-gone), TNoProgress::Gone) << gone;
    EXPECT_TRUE(RingDrained(false, 100, 99));
    EXPECT_FALSE(RingDrained(false, 100, 100)); // the card has not played
    EXPECT_FALSE(RingDrained(true, 100, 0));    // an underrun drops the ring, plays nothing
}

TEST(DeviceWatch, ACallIsStuckOnlyPastItsBound) {
    EXPECT_FALSE(CallStuck(kStuckCallMs));
    EXPECT_TRUE(CallStuck(kStuckCallMs + 1));
}

} // namespace
