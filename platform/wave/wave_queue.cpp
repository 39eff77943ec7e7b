/*
 * Keeps the queue of buffer headers a wave device fills or plays, under one mutex, with the header
 * flags tracking the prepared, queued and done states. Capture data enters through Fill, which
 * writes into the front header at offset fill_ and hands each full header back in `done`.
 * ReturnPartial and ReturnAll hand back what is left. Playback runs in two steps: Take copies
 * bytes past taken_ without removing any header, and Played later retires the headers that played_
 * covers. BeginWait and EndWait set waiting_, which Add reports through `wake`.
 */
#include "platform/wave/wave_queue.h"

#include <algorithm>
#include <cstring>

MMRESULT TWaveQueue::Prepare(WAVEHDR* hdr) {
    if (hdr == nullptr || hdr->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(m_);
    const std::uint32_t f = HeaderFlags(*hdr);
    if (f & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // Preparing an already prepared header succeeds too; only a queued one is refused.
    SetHeaderFlags(*hdr, f | WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT TWaveQueue::Unprepare(WAVEHDR* hdr) {
    if (hdr == nullptr)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(m_);
    const std::uint32_t f = HeaderFlags(*hdr);
    if (f & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    SetHeaderFlags(*hdr, f & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT TWaveQueue::Add(WAVEHDR* hdr, bool* wake) {
    if (hdr == nullptr || hdr->lpData == nullptr || hdr->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(m_);
    const std::uint32_t f = HeaderFlags(*hdr);
    if (!(f & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (f & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // Clearing WHDR_DONE makes a reused header look pending again, and the byte count starts from
    // zero.
    hdr->dwBytesRecorded = 0;
    SetHeaderFlags(*hdr, (f & ~WHDR_DONE) | WHDR_INQUEUE);
    q_.push_back(hdr);
    if (wake != nullptr)
        *wake = waiting_;
    return MMSYSERR_NOERROR;
}

bool TWaveQueue::BeginWait(bool playback) {
    std::lock_guard lock(m_);
    // Playback waits once every queued byte has been taken (two 100-byte buffers with taken_ 200),
    // while capture waits only when no header is queued.
    waiting_ = playback ? !UntakenLocked() : q_.empty();
    return waiting_;
}

void TWaveQueue::EndWait() {
    std::lock_guard lock(m_);
    waiting_ = false;
}

void TWaveQueue::MarkDone(WAVEHDR* hdr, std::vector<WAVEHDR*>& done) {
    SetHeaderFlags(*hdr, (HeaderFlags(*hdr) & ~WHDR_INQUEUE) | WHDR_DONE);
    done.push_back(hdr);
}

std::size_t TWaveQueue::Fill(const char* data, std::size_t bytes, std::vector<WAVEHDR*>& done) {
    std::lock_guard lock(m_);
    while (bytes > 0 && !q_.empty()) {
        WAVEHDR* h = q_.front();
        // With 300 bytes, a 256-byte front and fill_ 100, n is 156: that header is done, and the
        // remaining 144 bytes go on to the next header.
        const std::size_t n = std::min<std::size_t>(bytes, h->dwBufferLength - fill_);
        std::memcpy(h->lpData + fill_, data, n);
        fill_ += n;
        data += n;
        bytes -= n;
        h->dwBytesRecorded = static_cast<std::uint32_t>(fill_);
        if (fill_ == h->dwBufferLength) {
            q_.pop_front();
            fill_ = 0;
            MarkDone(h, done);
        }
    }
    // The bytes no queued header could hold.
    return bytes;
}

void TWaveQueue::ReturnPartial(std::vector<WAVEHDR*>& done) {
    std::lock_guard lock(m_);
    if (q_.empty() || fill_ == 0)
        return;
    WAVEHDR* h = q_.front();
    q_.pop_front();
    h->dwBytesRecorded = static_cast<std::uint32_t>(fill_);
    fill_ = 0;
    MarkDone(h, done);
}

std::size_t TWaveQueue::Take(char* out, std::size_t bytes) {
    std::lock_guard lock(m_);
    // taken_ counts from the start of the front header. With lengths 100 and 100, taken_ 150 and
    // 80 bytes asked, the first header is skipped and 50 bytes come from offset 50 of the second.
    std::size_t skip = taken_;
    std::size_t got = 0;
    for (WAVEHDR* h : q_) {
        if (got == bytes)
            break;
        if (skip >= h->dwBufferLength) {
            skip -= h->dwBufferLength;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(bytes - got, h->dwBufferLength - skip);
        // A null `out` only advances taken_.
        if (out != nullptr)
            std::memcpy(out + got, h->lpData + skip, n);
        got += n;
        skip = 0;
    }
    taken_ += got;
    return got;
}

void TWaveQueue::Played(std::size_t bytes, std::vector<WAVEHDR*>& done) {
    std::lock_guard lock(m_);
    // The cap keeps played_ from running past data never handed out.
    played_ = std::min(played_ + bytes, taken_);
    while (!q_.empty() && played_ >= q_.front()->dwBufferLength) {
        WAVEHDR* h = q_.front();
        q_.pop_front();
        // Both counts are relative to the front header, so each drops by its length when it
        // leaves.
        played_ -= h->dwBufferLength;
        taken_ -= h->dwBufferLength;
        MarkDone(h, done);
    }
}

std::size_t TWaveQueue::TakenUnplayed() const {
    std::lock_guard lock(m_);
    return taken_ - played_;
}

std::size_t TWaveQueue::FrontUnplayed() const {
    std::lock_guard lock(m_);
    return q_.empty() ? 0 : q_.front()->dwBufferLength - played_;
}

bool TWaveQueue::HasUntaken() const {
    std::lock_guard lock(m_);
    return UntakenLocked();
}

bool TWaveQueue::UntakenLocked() const {
    std::size_t total = 0;
    for (const WAVEHDR* h : q_)
        total += h->dwBufferLength;
    return total > taken_;
}

void TWaveQueue::ReturnAll(std::vector<WAVEHDR*>& done) {
    std::lock_guard lock(m_);
    while (!q_.empty()) {
        WAVEHDR* h = q_.front();
        q_.pop_front();
        // Only the front header can be partly filled.
        if (fill_ > 0) {
            h->dwBytesRecorded = static_cast<std::uint32_t>(fill_);
            fill_ = 0;
        }
        MarkDone(h, done);
    }
    fill_ = taken_ = played_ = 0;
}

bool TWaveQueue::Empty() const {
    std::lock_guard lock(m_);
    return q_.empty();
}

std::size_t TWaveQueue::Size() const {
    std::lock_guard lock(m_);
    return q_.size();
}
