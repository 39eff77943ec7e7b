// A scripted waveform-audio service for logic tests. Nothing moves by itself: the test drives
// the clock with Advance(), which fills started capture devices from the capture source and
// plays queued playback buffers; the callbacks run inside Advance(), Stop() and Reset() on the
// calling thread. Failures of open, prepare and queue can be scripted, and so can a sound server
// that goes away and comes back, and the answers of a server that is slow or of a call that
// never returns (Script()). A device that moves nothing is judged by the same watch as the real
// backend's (device_watch.h), in the clock's time, so both fail at the same moments.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/wave/device_watch.h"
#include "platform/wave/wave_service.h"

class TFakeWaveService : public IWaveService {
public:
    TFakeWaveService();
    ~TFakeWaveService() override;

    // The listed devices, in device-number order.
    std::vector<std::string> InNames{"Fake capture 1", "Fake capture 2", "Fake capture 3"};
    std::vector<std::string> OutNames{"Fake playback 1", "Fake playback 2", "Fake playback 3"};

    // Scripted failures: device numbers (WAVE_MAPPER for the default) whose open fails, and the
    // 1-based count of the prepare or queue call that fails (0 = none fails).
    std::set<unsigned> FailInOpen, FailOutOpen;
    int FailPrepareAt = 0;
    int FailAddAt = 0;
    // Playback devices (device numbers) whose writes to the card fail once the device's clock
    // has run this many frames since its open (0: from the first write): from then on it takes
    // nothing more, its buffers stay queued, and its status carries MMSYSERR_ERROR.
    std::map<unsigned, std::uint64_t> FailOutWritesAfter;

    // The sound server goes away once the clock has run `frames` more frames, for the devices
    // of the chosen directions: from then on each such device answers every read or write with
    // an xrun while prepare and start succeed, as a server's ALSA plugin does, tries again on
    // the pace of its watch (device_watch.h, in the clock's time) and fails when the watch says
    // so; opens of those directions fail until RestartServer().
    void StopServerAfter(std::uint64_t frames, bool capture = true, bool playback = true);
    // Opens work again; devices opened from now on work.
    void RestartServer();
    bool ServerDown(bool capture) const;
    // Reads and writes the devices have tried since the server went (each an xrun), and opens
    // refused while it was down.
    std::uint64_t XrunTries() const { return xrunTries_; }
    int RefusedOpens() const { return refusedOpens_; }

    // How a scripted device answers for a span of its life, in the clock's ms since its open.
    enum class TAnswer {
        // -EAGAIN: capture reads nothing, playback takes nothing; the device is there but slow
        // (its watch's slow bound). A span from 0 is a stream whose first frames come late.
        Again,
        // Playback: its ring takes one ring's time (kFakeRingMs) of data, then nothing more
        // (a null sink that starts late): slow, like Again. Capture: as Again.
        RingStall,
        // An xrun on every try, recovered at once, moving nothing: the device has gone (the
        // watch's short bound), as a server that has stopped.
        Pipe,
        // The device's thread enters a call that does not return until ReleaseBlocked(): it
        // starts at the first moment of the span at which the device has something to do
        // (capture started, playback data queued and not paused), and ForMs is not used. The
        // device then moves nothing and calls back no more; its status says failed once the
        // call has lasted over kStuckCallMs. A command (start, stop, reset, pause) fails after
        // the backend's wait of kCommandWaitMs (added to WaitedMs(), the test thread is never
        // held) and from then on, or once the call is known stuck, at once. Its close returns
        // at once (after that one wait when none was made yet) with MMSYSERR_ERROR, so the
        // caller keeps its buffers, which the device never touches again: it is abandoned, and
        // until it is released a new open of the same device fails at once.
        Blocked,
    };
    struct TSpan {
        TAnswer Answer = TAnswer::Again;
        int FromMs = 0; // since the device's open
        int ForMs = -1; // how long; below 0: for ever
    };
    // The script of the devices of a direction and device number (WAVE_MAPPER for the default),
    // taken by each device opened from now on; outside its spans a device answers normally.
    // Examples: {{TAnswer::Again, 0, 400}} first frames after 400 ms; {{TAnswer::Again, 500,
    // 300}} a stall of 300 ms in the middle; {{TAnswer::RingStall, 0, 1300}} a null sink;
    // {{TAnswer::Pipe, 1000}} a server that goes after 1 s; {{TAnswer::Again, 0}} a device that
    // never brings a frame; {{TAnswer::Blocked, 200}} a call that blocks after 200 ms.
    void Script(bool capture, unsigned device, std::vector<TSpan> spans);
    // Every blocked call returns: devices still open answer normally again (commands that
    // failed meanwhile are not run), abandoned ones are freed and can be opened again.
    void ReleaseBlocked();
    // The ms callers would have waited for devices that did not answer.
    std::int64_t WaitedMs() const { return waitedMs_; }

    // Fills capture data: `out` is to receive the bytes at stream offset `offset` (counted from
    // the device's open). The default gives every 16-bit sample the value of its own sample
    // index (modulo 65536), so a block tells where in the stream it came from.
    std::function<void(char* out, std::size_t bytes, std::uint64_t offset)> CaptureSource;

    // Moves the clock by `frames` frames on every open device.
    void Advance(std::uint64_t frames);

    // What the test can look at.
    struct DeviceLog {
        bool Capture = false;
        unsigned Device = 0; // as given to open (WAVE_MAPPER for the default)
        TWaveStreamRole Role = TWaveStreamRole::Unnamed;
        bool Open = false;
        bool Started = false;
        bool Paused = false;
        std::vector<char> Played;       // playback: the bytes played, in order
        std::uint64_t DroppedBytes = 0; // capture: bytes that found no queued buffer
        bool Blocked = false;           // its thread is inside a call that has not returned
        bool Abandoned = false;         // closed while blocked: left to its thread
    };
    // Every device opened so far, in order of opening.
    std::vector<DeviceLog> Log() const;
    const DeviceLog* LastIn() const;
    const DeviceLog* LastOut() const;
    // Buffers the newest capture or playback device holds now.
    std::size_t QueuedIn() const;
    std::size_t QueuedOut() const;
    int PrepareCalls() const { return prepareCalls_; }
    int AddCalls() const { return addCalls_; }

    unsigned waveInGetNumDevs() override;
    MMRESULT waveInGetDevCapsA(unsigned device, WAVECAPS& caps) override;
    unsigned waveOutGetNumDevs() override;
    MMRESULT waveOutGetDevCapsA(unsigned device, WAVECAPS& caps) override;

    MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const WAVEFORMATEX& format,
                        TWaveCallback callback, std::uintptr_t instance) override;
    MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr) override;
    MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr) override;
    MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr) override;
    MMRESULT waveInStart(HWAVEIN h) override;
    MMRESULT waveInStop(HWAVEIN h) override;
    MMRESULT waveInReset(HWAVEIN h) override;
    MMRESULT waveInClose(HWAVEIN h) override;
    MMRESULT waveInGetStatus(HWAVEIN h, TWaveInStatus& status) override;

    MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const WAVEFORMATEX& format,
                         TWaveCallback callback, std::uintptr_t instance) override;
    MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr) override;
    MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr) override;
    MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr) override;
    MMRESULT waveOutPause(HWAVEOUT h) override;
    MMRESULT waveOutReset(HWAVEOUT h) override;
    MMRESULT waveOutClose(HWAVEOUT h) override;
    MMRESULT waveOutGetStatus(HWAVEOUT h, TWaveOutStatus& status) override;
    // The plain opens (virtual: a test's service may wrap them), the role kept in the log.
    MMRESULT waveInOpenAs(TWaveStreamRole role, HWAVEIN* handle, unsigned device,
                          const WAVEFORMATEX& format, TWaveCallback callback,
                          std::uintptr_t instance) override;
    MMRESULT waveOutOpenAs(TWaveStreamRole role, HWAVEOUT* handle, unsigned device,
                           const WAVEFORMATEX& format, TWaveCallback callback,
                           std::uintptr_t instance) override;

    struct Device;

private:
    MMRESULT Open(bool capture, TWaveDevice** handle, unsigned device, const WAVEFORMATEX& format,
                  TWaveCallback callback, std::uintptr_t instance);
    // Keeps the role in the log of the device an open opened; returns the open's result.
    MMRESULT NoteRole(MMRESULT opened, TWaveDevice* const* handle, TWaveStreamRole role);
    Device* Find(TWaveDevice* h, bool capture) const;
    MMRESULT PrepareCall(TWaveDevice* h, bool capture, WAVEHDR* hdr);

    // One device over `frames` more of the clock, span by span of its script.
    void RunDevice(Device& d, std::uint64_t frames, bool serverWasDown);
    // Moves `frames` frames of a device that answers normally.
    void MoveFrames(Device& d, std::uint64_t frames, bool ringStall);
    // The tries of a device that moves nothing, up to its age `untilMs`.
    void RunTries(Device& d, std::int64_t untilMs, TNoProgress kind);
    // A command to the device: MMSYSERR_ERROR when its thread is blocked (after the wait of a
    // caller that does not know it yet).
    MMRESULT CommandAnswer(Device& d);
    bool KnownStuck(const Device& d) const;
    // The close of a blocked device: it is left to its thread.
    MMRESULT Abandon(Device& d);

    std::vector<std::unique_ptr<Device>> devices_; // every device ever opened
    std::uint64_t clock_ = 0;                      // frames advanced since construction
    std::uint64_t serverStopsAt_ = 0;              // clock frame the server goes at
    bool serverStopping_ = false;                  // StopServerAfter was called
    bool stopsCapture_ = false, stopsPlayback_ = false;
    std::uint64_t xrunTries_ = 0;
    int refusedOpens_ = 0;
    int prepareCalls_ = 0;
    int addCalls_ = 0;
    std::map<std::pair<bool, unsigned>, std::vector<TSpan>> scripts_;
    std::int64_t waitedMs_ = 0;
};

// The ring of the fake's playback devices, ms (as the real backend's).
inline constexpr int kFakeRingMs = 200;
