// The buffer queue of one open device, shared by the backends: header states, first-in
// first-out filling (capture) and draining (playback), returns by stop and reset. Thread-safe;
// returned headers are handed back to the caller, who runs the callbacks outside the lock.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/wave/wave_service.h"

class TWaveQueue {
public:
    MMRESULT Prepare(WAVEHDR* hdr);
    MMRESULT Unprepare(WAVEHDR* hdr);
    // Queues a prepared header: capture buffers to be filled, playback buffers to be played.
    // `wake` (when given) is set when the service thread waits for a buffer (BeginWait) and
    // must be woken; else it sees the buffer on its own next look.
    MMRESULT Add(WAVEHDR* hdr, bool* wake = nullptr);
    // The service thread is about to wait for buffers: true (and Add asks to wake it from now
    // on) when it has nothing to do, that is no queued buffer (capture) or no data not yet
    // taken (playback); false when something is there already, so it must not wait for it.
    bool BeginWait(bool playback);
    void EndWait();

    // Capture: copies `bytes` into the queued buffers in order; each buffer that becomes full is
    // returned (appended to `done`). Bytes that find no queued buffer are dropped; their count
    // is the result.
    std::size_t Fill(const char* data, std::size_t bytes, std::vector<WAVEHDR*>& done);
    // Capture stop: returns the buffer being filled when it holds any data.
    void ReturnPartial(std::vector<WAVEHDR*>& done);

    // Playback: takes up to `bytes` of queued data not yet taken, in order, into `out` (may be
    // null to only count); returns the number of bytes taken.
    std::size_t Take(char* out, std::size_t bytes);
    // Playback: the first `bytes` of taken data have been played; returns the buffers that are
    // now played in full.
    void Played(std::size_t bytes, std::vector<WAVEHDR*>& done);
    // Bytes taken but not yet reported played.
    std::size_t TakenUnplayed() const;
    // Playback: bytes of the front buffer not yet reported played (0 when none is queued).
    std::size_t FrontUnplayed() const;
    bool HasUntaken() const;

    // Reset: returns every queued buffer at once, in order.
    void ReturnAll(std::vector<WAVEHDR*>& done);
    bool Empty() const;
    std::size_t Size() const;

private:
    static void MarkDone(WAVEHDR* hdr, std::vector<WAVEHDR*>& done);
    // Bytes are queued that playback has not taken yet (the lock held).
    bool UntakenLocked() const;

    mutable std::mutex m_;
    std::deque<WAVEHDR*> q_;
    std::size_t fill_ = 0;   // capture: bytes in the front buffer
    std::size_t taken_ = 0;  // playback: bytes taken from the queue, counted from its front
    std::size_t played_ = 0; // playback: bytes of the front buffer already played
    bool waiting_ = false;   // the service thread waits for a buffer
};
