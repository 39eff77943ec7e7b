// The watch over one open device's progress, shared by the backends. It tells a device that has
// gone from one that is there but slow:
//   - gone: an answer that says the device or its server is no more (an xrun that persists
//     through recovery, -EBADFD, -ENODEV, -EIO, any other error). A sound server's ALSA plugin
//     whose server has gone answers every read and write with an xrun while prepare and start
//     succeed, so each try looks like an ordinary underrun; only the missing progress tells.
//     The device fails once kMinFailedTries such tries have moved nothing over its ring's time
//     (at least kMinFailMs), so a server that has gone unkeys the radio well within a second.
//   - slow: -EAGAIN, no frames yet, a playback ring that does not drain. A new stream of a
//     sound server brings its first frames a few hundred ms after its start on a busy machine,
//     a server stopped for a moment answers -EAGAIN and then data, and a server's null sink
//     takes over a second before it takes more than its first ring. Such a device fails only
//     after kSlowFailMs without progress, counted from its open or start (its first frames may
//     take that long) or from its first try that moved nothing.
// A mix of both fails at the first of the two bounds that is reached.
//
// The tries are paced: the first try after progress is made at once (an ordinary xrun recovers
// without a gap), each further one that moved nothing waits kRetryPauseMs before the next, so a
// device that never answers costs a handful of tries a second, never a core.
//
// The bounds of a device's thread that does not come back from a call into the sound system are
// here too, so that the fake backend fails at the same moments as the real one.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

// The pause between two tries of a device that moved nothing, ms.
inline constexpr int kRetryPauseMs = 20;
// A device that has gone fails no sooner than this many ms after its first try that moved
// nothing, however short its ring.
inline constexpr int kMinFailMs = 200;
// Nor with fewer tries that moved nothing than this.
inline constexpr int kMinFailedTries = 3;
// A device that is there but moves nothing fails after this many ms. Three seconds: over twice
// the longest start seen of a sound server's stream (a null sink's 1.3 s), and longer than a
// server stopped for a second, yet short enough that a transmit output that takes nothing ends
// the transmission within a few seconds.
inline constexpr int kSlowFailMs = 3000;
// A device whose thread has been inside one call into the sound system for longer than this
// (ms) has failed: its status says so, whatever the call. The same as the slow bound: a call
// that blocks is a device that moves nothing.
inline constexpr int kStuckCallMs = kSlowFailMs;
// A thread inside one call for `inCallMs` is stuck.
inline bool CallStuck(std::int64_t inCallMs) {
    return inCallMs > kStuckCallMs;
}
// The longest a caller waits for a device's thread to carry out a command, ms. A thread that
// answers waits on its wake-up descriptor and takes a command within a few ms even on a busy
// machine; one that has not answered by then is stuck in the sound system. Short, because the
// program closes its four devices one after the other when it ends, each at most one wait,
// and has to end within two seconds of a termination signal.
inline constexpr int kCommandWaitMs = 250;

// What a read or write that moved nothing says of its device.
enum class TNoProgress {
    Slow, // there but slow: -EAGAIN, no frames yet, a ring that does not drain
    Gone, // the device or its server has gone: a persisting xrun, any error
};

// The kind of a read or write's answer (frames moved, 0, or a negative errno) that moved nothing.
inline TNoProgress NoProgressOf(long answer) {
    return answer == 0 || answer == -EAGAIN ? TNoProgress::Slow : TNoProgress::Gone;
}

// Playback's look at its ring: true when the card has played some of the `inRing` bytes written
// to it, `left` of them being still to play. An underrun counts the whole ring as played, but it
// is no sign that the card moves: it is never progress.
inline bool RingDrained(bool underrun, std::size_t inRing, std::size_t left) {
    return !underrun && left < inRing;
}

class TDeviceWatch {
public:
    // `ringMs`: the time the device's ring holds; a device that has gone fails after
    // max(ringMs, kMinFailMs).
    explicit TDeviceWatch(int ringMs = 0) : boundMs_(std::max(ringMs, kMinFailMs)) {}

    // The device opens or starts at `nowMs`: its first frames may come up to kSlowFailMs later.
    void Start(std::int64_t nowMs) {
        Restart();
        counting_ = true;
        sinceMs_ = nowMs;
    }
    // Frames moved: the counts start again.
    void Progress() { Restart(); }
    // The device has nothing to do (stopped, paused, nothing queued): the counts start again.
    void Idle() { Restart(); }
    // A try at `nowMs` moved nothing. True when the device has now failed.
    bool NoProgress(std::int64_t nowMs, TNoProgress kind) {
        if (!counting_) {
            counting_ = true;
            sinceMs_ = nowMs;
        }
        ++tries_;
        if (kind == TNoProgress::Gone) {
            if (goneTries_ == 0)
                goneSinceMs_ = nowMs;
            ++goneTries_;
            if (goneTries_ >= kMinFailedTries && nowMs - goneSinceMs_ >= boundMs_)
                failed_ = true;
        }
        if (nowMs - sinceMs_ >= kSlowFailMs)
            failed_ = true;
        return failed_;
    }
    // The pause before the next try, ms: none right after progress, else kRetryPauseMs.
    int PauseMs() const { return tries_ <= 1 ? 0 : kRetryPauseMs; }
    bool Failed() const { return failed_; }
    // The bound of a device that has gone, ms.
    int BoundMs() const { return boundMs_; }

private:
    void Restart() {
        tries_ = goneTries_ = 0;
        counting_ = false;
    }

    int boundMs_;
    int tries_ = 0;     // tries that moved nothing since the last progress
    int goneTries_ = 0; // of them, those that said the device has gone
    bool counting_ = false;
    std::int64_t sinceMs_ = 0;     // the slow bound counts from here
    std::int64_t goneSinceMs_ = 0; // the first try that said gone
    bool failed_ = false;
};
