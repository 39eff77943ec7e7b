// The block-rate clock of a file playing without a playback device: due times one block apart
// whatever the timer's small lateness, and a fresh start instead of a burst after a stall.
#include <gtest/gtest.h>

#include "recording/play_step_clock.h"

namespace {

using std::chrono::milliseconds;

TEST(PlayStepClock, StepsFollowOneBlockApartAndAStallRestartsTheSchedule) {
    struct Row {
        const char* what;
        int stepAtMs;  // when the step runs, from the first
        int nextDueMs; // when the step after it is due
    };
    const Row rows[] = {
        {"the first step: one block from now", 0, 50},
        {"on time", 50, 100},
        {"a timer 30 ms late still keeps the file's rate", 130, 150},
        {"an extra step in between moves the schedule on by one block", 140, 200},
        {"one block late at most: still caught up", 250, 250},
        {"a stall of more than a block starts afresh", 400, 450},
        {"and runs on from there", 450, 500},
    };
    TPlayStepClock clock;
    const auto t0 = TPlayStepClock::TClock::now();
    for (const Row& r : rows) {
        const auto due = clock.NextDue(t0 + milliseconds(r.stepAtMs));
        EXPECT_EQ(due - t0, milliseconds(r.nextDueMs)) << r.what;
    }
    clock.Restart();
    EXPECT_EQ(clock.NextDue(t0 + milliseconds(460)) - t0, milliseconds(510)) << "restarted";
}

} // namespace
