// Collects the callbacks of a wave device; waits are bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wave/wave_service.h"

// Gathers each callback's message and its first parameter, read as a header pointer, under one
// mutex, so a test thread can wait until enough callbacks have come in.
struct Returned {
    std::mutex m;
    std::condition_variable cv;
    std::vector<WAVEHDR*> headers;
    std::vector<unsigned> msgs;

    static void Proc(TWaveDevice*, unsigned msg, std::uintptr_t instance, std::uintptr_t p1,
                     std::uintptr_t) {
        // The instance value must be the address from Instance(), so this object has to outlive
        // every device that may still call back into it.
        auto* self = reinterpret_cast<Returned*>(instance);
        std::lock_guard lock(self->m);
        self->msgs.push_back(msg);
        // Each message pushes one header, so headers and msgs stay the same length and index i
        // pairs a message with its header.
        self->headers.push_back(reinterpret_cast<WAVEHDR*>(p1));
        self->cv.notify_all();
    }
    std::uintptr_t Instance() { return reinterpret_cast<std::uintptr_t>(this); }

    bool WaitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m);
        // Returns false when the timeout passes with fewer than n headers; the predicate also
        // covers callbacks that arrived before the wait began.
        return cv.wait_for(lock, timeout, [&] { return headers.size() >= n; });
    }
    std::size_t Count() {
        std::lock_guard lock(m);
        return headers.size();
    }
};

// A set of buffers of one size.
struct Buffers {
    Buffers(int count, std::uint32_t bytes) {
        for (int i = 0; i < count; ++i) {
            // Each header points into its own buffer, and both are owned by unique_ptrs, so the
            // data pointers stay valid while the vectors grow.
            data.push_back(std::make_unique<char[]>(bytes));
            auto h = std::make_unique<WAVEHDR>();
            h->lpData = data.back().get();
            h->dwBufferLength = bytes;
            hdr.push_back(std::move(h));
        }
    }
    WAVEHDR* operator[](int i) { return hdr[static_cast<std::size_t>(i)].get(); }
    std::vector<std::unique_ptr<char[]>> data;
    std::vector<std::unique_ptr<WAVEHDR>> hdr;
};

// The number of the listed device of a direction with the name, WAVE_MAPPER when none is.
inline unsigned FindDevice(IWaveService& svc, bool capture, const std::string& name) {
    const unsigned n = capture ? svc.waveInGetNumDevs() : svc.waveOutGetNumDevs();
    for (unsigned i = 0; i < n; ++i) {
        WAVECAPS caps;
        // A device whose caps query fails is skipped, and the first exact name match wins, so of
        // two devices with the same name the lower number is returned.
        if ((capture ? svc.waveInGetDevCapsA(i, caps) : svc.waveOutGetDevCapsA(i, caps)) ==
                MMSYSERR_NOERROR &&
            caps.szPname == name)
            return i;
    }
    return WAVE_MAPPER;
}
