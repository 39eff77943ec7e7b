// The clock that paces a playing raw file while no playback device is open: with no speaker
// buffers coming back, the player's steps are timed at the block rate instead, so the file
// still plays at its own speed (displays, meter and a WAV recording of the played audio all
// run as they would with a speaker).
#pragma once

#include <chrono>

class TPlayStepClock {
public:
    using TClock = std::chrono::steady_clock;

    // One block of a file: 2400 frames at 48000 frames per second.
    static constexpr TClock::duration kBlockPeriod = std::chrono::milliseconds(50);

    // When the step after one that runs at `now` is due. Each due time follows the last by
    // one block, so a timer that fires a little late does not slow the file down; a schedule
    // that is more than one block behind (the first step, or the main thread held by a modal
    // box) starts again from `now` instead of catching up in a burst.
    TClock::time_point NextDue(TClock::time_point now);
    // The next NextDue starts a fresh schedule.
    void Restart() { scheduled_ = false; }

private:
    bool scheduled_ = false;
    TClock::time_point due_{};
};
