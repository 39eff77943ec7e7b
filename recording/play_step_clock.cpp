/*
 * Gives each raw-file playback step its due time, one block period after the last.
 */
#include "recording/play_step_clock.h"

TPlayStepClock::TClock::time_point TPlayStepClock::NextDue(TClock::time_point now) {
    // Example: due 10 ms, now 70 ms is 60 ms behind, so the next due is 120 ms.
    if (!scheduled_ || now - due_ > kBlockPeriod)
        due_ = now;
    scheduled_ = true;
    due_ += kBlockPeriod;
    return due_;
}
