// The watch over one open device's progress, shared by the backends: when the device has moved
// no frames for about its ring's time, however its reads or writes answer (an xrun that moves
// nothing, an error, a wait that brings nothing), it counts as failed. A sound server's ALSA
// plugin whose server has gone answers every read and write with an xrun while prepare and
// start succeed, so each try looks like an ordinary underrun; only the missing progress tells.
//
// The tries are paced: the first try after progress is made at once (an ordinary xrun recovers
// without a gap), each further one that moved nothing waits kRetryPauseMs before the next, so a
// device that never answers costs a handful of tries before it counts as failed, never a core.
#pragma once

#include <algorithm>
#include <cstdint>

// The pause between two tries of a device that moved nothing, ms.
inline constexpr int kRetryPauseMs = 20;
// A device fails no sooner than this many ms after its first try that moved nothing, however
// short its ring.
inline constexpr int kMinFailMs = 200;
// Nor with fewer tries that moved nothing than this.
inline constexpr int kMinFailedTries = 3;

class TDeviceWatch {
public:
    // `ringMs`: the time the device's ring holds; the device fails after max(ringMs, kMinFailMs).
    explicit TDeviceWatch(int ringMs = 0) : boundMs_(std::max(ringMs, kMinFailMs)) {}

    // Frames moved: the count starts again.
    void Progress() { tries_ = 0; }
    // The device has nothing to do (stopped, paused, nothing queued): the count starts again.
    void Idle() { tries_ = 0; }
    // A try at `nowMs` moved nothing. True when the device has now failed: kMinFailedTries and
    // the bound since the first such try.
    bool NoProgress(std::int64_t nowMs) {
        if (tries_ == 0)
            firstMs_ = nowMs;
        ++tries_;
        if (tries_ >= kMinFailedTries && nowMs - firstMs_ >= boundMs_)
            failed_ = true;
        return failed_;
    }
    // The pause before the next try, ms: none right after progress, else kRetryPauseMs.
    int PauseMs() const { return tries_ <= 1 ? 0 : kRetryPauseMs; }
    bool Failed() const { return failed_; }
    int BoundMs() const { return boundMs_; }

private:
    int boundMs_;
    int tries_ = 0; // tries that moved nothing since the last progress
    std::int64_t firstMs_ = 0;
    bool failed_ = false;
};
