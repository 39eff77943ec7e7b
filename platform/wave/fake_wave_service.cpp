/*
 * Simulates the wave service for tests, with no threads and no real sound: time moves only when
 * Advance adds frames to the service clock. Open keeps each stream as a Device in devices_ with
 * its own age in frames, a TWaveQueue of the caller's headers and a TDeviceWatch sized by
 * kFakeRingMs. RunDevice splits each advance at the edges of the device's scripted spans and of
 * the server's stop. Between those edges it moves frames through MoveFrames, feeds tries that move
 * nothing to the watch through RunTries, or leaves the device inside a blocked call. Commands and
 * closes on a blocked device fail, and the command wait this costs is added to waitedMs_, with the
 * bounds of device_watch.h.
 */
#include "platform/wave/fake_wave_service.h"

#include <algorithm>
#include <cstring>

#include "platform/wave/device_watch.h"
#include "platform/wave/wave_queue.h"

// One opened stream; log is the part that tests read back through Log, LastIn and LastOut.
struct TFakeWaveService::Device : TWaveDevice {
    DeviceLog log;
    WAVEFORMATEX format;
    TWaveCallback callback = nullptr;
    std::uintptr_t instance = 0;
    TWaveQueue queue;
    std::uint64_t streamBytes = 0; // capture bytes produced since open
    std::uint64_t clockFrames = 0; // playback: frames played or refused since open
    TWaveOutStatus status;         // playback
    TWaveInStatus inStatus;        // capture
    std::uint64_t openClock = 0;   // the service's clock at the open
    std::uint64_t ageFrames = 0;   // clock frames since the open
    std::vector<TSpan> spans;      // its script
    // Once the server has gone: the device's plugin answers with xruns.
    bool gone = false;
    std::int64_t nextTryMs = 0; // the next try that moves nothing, in ms of its age
    // A device whose server has gone fails after max(kFakeRingMs, kMinFailMs) of tries that move
    // nothing, as TDeviceWatch computes it.
    TDeviceWatch watch{kFakeRingMs};
    bool blockDone = false;       // its blocked call has returned
    std::int64_t blockedAtMs = 0; // when its call blocked, ms of its age
    bool notAnswering = false;    // a command timed out while blocked

    // Truncates: 441 frames at 44100 Hz give 10 ms, 440 give 9; the max with 1 keeps a zero rate
    // from dividing by zero.
    std::int64_t Ms(std::uint64_t frames) const {
        return static_cast<std::int64_t>(frames * 1000 / std::max(format.nSamplesPerSec, 1u));
    }
    // The first frame of its age at or after `ms`.
    std::uint64_t Frames(std::int64_t ms) const {
        const std::uint64_t rate = std::max(format.nSamplesPerSec, 1u);
        // Rounds up and treats a negative time as 0: 1 ms at 44100 Hz gives 45 frames (44100 + 999
        // = 45099, / 1000 = 45).
        return (static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0)) * rate + 999) / 1000;
    }
    // Capture runs from start to stop; playback runs while it is not paused and has buffers
    // queued. A device that is not running neither counts tries nor enters a scripted blocking
    // call.
    bool Running() const { return log.Capture ? log.Started : !log.Paused && !queue.Empty(); }
    // Capture overwrites ReadError each time; playback keeps an earlier WriteError, such as the
    // MMSYSERR_ERROR of a refused write.
    void Fail() {
        if (log.Capture)
            inStatus.ReadError = MMSYSERR_NODRIVER;
        else if (status.WriteError == MMSYSERR_NOERROR)
            status.WriteError = MMSYSERR_NODRIVER;
    }

    // Calls the callback at once on the caller's thread, from inside the command or Advance that
    // finished the buffers, once for each header in order.
    void Notify(const std::vector<WAVEHDR*>& done) {
        const unsigned msg = log.Capture ? MM_WIM_DATA : MM_WOM_DONE;
        for (WAVEHDR* h : done)
            if (callback != nullptr)
                callback(this, msg, instance, reinterpret_cast<std::uintptr_t>(h), 0);
    }
};

namespace {

// The default capture source. Each byte pair is the little-endian 16-bit index of its sample in
// the stream: offset 6 gives bytes 3 and 0. The count wraps after 65536 samples.
void CountingSamples(char* out, std::size_t bytes, std::uint64_t offset) {
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint64_t pos = offset + i;
        const auto sample = static_cast<std::uint16_t>(pos / 2);
        out[i] = static_cast<char>(pos % 2 == 0 ? sample & 0xFF : sample >> 8);
    }
}

} // namespace

TFakeWaveService::TFakeWaveService() : CaptureSource(CountingSamples) {}
TFakeWaveService::~TFakeWaveService() = default;

unsigned TFakeWaveService::waveInGetNumDevs() {
    return static_cast<unsigned>(InNames.size());
}
unsigned TFakeWaveService::waveOutGetNumDevs() {
    return static_cast<unsigned>(OutNames.size());
}

MMRESULT TFakeWaveService::waveInGetDevCapsA(unsigned device, WAVECAPS& caps) {
    if (device >= InNames.size())
        return MMSYSERR_BADDEVICEID;
    // Only the name is given; the description stays empty.
    caps.szPname = InNames[device];
    caps.Description.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveOutGetDevCapsA(unsigned device, WAVECAPS& caps) {
    if (device >= OutNames.size())
        return MMSYSERR_BADDEVICEID;
    caps.szPname = OutNames[device];
    caps.Description.clear();
    return MMSYSERR_NOERROR;
}

// The checks run in this order: handle, device id, scripted refusal, stopped server, format,
// abandoned device. The first check that fails decides the answer.
MMRESULT TFakeWaveService::Open(bool capture, TWaveDevice** handle, unsigned device,
                                const WAVEFORMATEX& format, TWaveCallback callback,
                                std::uintptr_t instance) {
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    const auto& names = capture ? InNames : OutNames;
    // WAVE_MAPPER passes even when no names are listed, and it is stored as the device's id, so a
    // script has to be keyed by it as well.
    if (device != WAVE_MAPPER && device >= names.size())
        return MMSYSERR_BADDEVICEID;
    if ((capture ? FailInOpen : FailOutOpen).count(device) != 0)
        return MMSYSERR_ERROR;
    if (ServerDown(capture)) {
        // refusedOpens_ counts only the opens refused because the server was down.
        ++refusedOpens_;
        return MMSYSERR_ERROR;
    }
    if (!PcmFormatSupported(format))
        return WAVERR_BADFORMAT;
    // A device whose thread was left blocked is not opened again while it is.
    for (const auto& old : devices_)
        if (old->log.Abandoned && old->log.Blocked && old->log.Capture == capture &&
            old->log.Device == device)
            return MMSYSERR_ERROR;
    auto d = std::make_unique<Device>();
    d->log.Capture = capture;
    d->log.Device = device;
    d->log.Open = true;
    // Ties the device's age to the service clock, so that RunDevice can turn serverStopsAt_ into a
    // frame of this device's age.
    d->openClock = clock_;
    // The script is copied at the open, so a later Script call reaches only later opens.
    if (const auto script = scripts_.find({capture, device}); script != scripts_.end())
        d->spans = script->second;
    // The slow bound counts from the open, at age 0.
    d->watch.Start(0);
    d->format = format;
    d->callback = callback;
    d->instance = instance;
    *handle = d.get();
    // devices_ keeps owning the device. A close only clears log.Open, so the device stays in the
    // log.
    devices_.push_back(std::move(d));
    return MMSYSERR_NOERROR;
}

// A closed or abandoned device, or a handle of the other direction, is not found, and its callers
// answer MMSYSERR_INVALHANDLE.
TFakeWaveService::Device* TFakeWaveService::Find(TWaveDevice* h, bool capture) const {
    for (const auto& d : devices_)
        if (d.get() == h && d->log.Open && d->log.Capture == capture)
            return d.get();
    return nullptr;
}

MMRESULT TFakeWaveService::PrepareCall(TWaveDevice* h, bool capture, WAVEHDR* hdr) {
    Device* d = Find(h, capture);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    // One count across all devices and both directions, made only for handles that are found: the
    // FailPrepareAt-th such call fails.
    if (++prepareCalls_ == FailPrepareAt)
        return MMSYSERR_NOMEM;
    return d->queue.Prepare(hdr);
}

MMRESULT TFakeWaveService::waveInOpen(HWAVEIN* handle, unsigned device, const WAVEFORMATEX& format,
                                      TWaveCallback callback, std::uintptr_t instance) {
    return Open(true, handle, device, format, callback, instance);
}

// Through the plain opens, which a test's service may wrap.
MMRESULT TFakeWaveService::waveInOpenAs(TWaveStreamRole role, HWAVEIN* handle, unsigned device,
                                        const WAVEFORMATEX& format, TWaveCallback callback,
                                        std::uintptr_t instance) {
    return NoteRole(waveInOpen(handle, device, format, callback, instance), handle, role);
}

MMRESULT TFakeWaveService::waveOutOpenAs(TWaveStreamRole role, HWAVEOUT* handle, unsigned device,
                                         const WAVEFORMATEX& format, TWaveCallback callback,
                                         std::uintptr_t instance) {
    return NoteRole(waveOutOpen(handle, device, format, callback, instance), handle, role);
}

// Sets the role only when the open succeeded, on the device that the handle now points to.
MMRESULT TFakeWaveService::NoteRole(MMRESULT opened, TWaveDevice* const* handle,
                                    TWaveStreamRole role) {
    for (const auto& d : devices_)
        if (opened == MMSYSERR_NOERROR && handle != nullptr && d.get() == *handle)
            d->log.Role = role;
    return opened;
}

MMRESULT TFakeWaveService::waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr) {
    return PrepareCall(h, true, hdr);
}

MMRESULT TFakeWaveService::waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr) {
    Device* d = Find(h, true);
    return d == nullptr ? MMSYSERR_INVALHANDLE : d->queue.Unprepare(hdr);
}

MMRESULT TFakeWaveService::waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Only capture's adds are counted; waveOutWrite does not count.
    if (++addCalls_ == FailAddAt)
        return MMSYSERR_NOMEM;
    return d->queue.Add(hdr);
}

MMRESULT TFakeWaveService::waveInStart(HWAVEIN h) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    // A blocked device fails the command before any of its state changes.
    if (const MMRESULT answer = CommandAnswer(*d); answer != MMSYSERR_NOERROR)
        return answer;
    // Only the first start restarts the watch, at the device's age in ms; a second start keeps the
    // counts running.
    if (!d->log.Started)
        d->watch.Start(d->Ms(d->ageFrames));
    d->log.Started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveInStop(HWAVEIN h) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT answer = CommandAnswer(*d); answer != MMSYSERR_NOERROR)
        return answer;
    d->log.Started = false;
    std::vector<WAVEHDR*> done;
    // Stop returns the headers that queue.ReturnPartial gives back; reset returns all of them
    // through ReturnAll.
    d->queue.ReturnPartial(done);
    d->Notify(done);
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveInReset(HWAVEIN h) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT answer = CommandAnswer(*d); answer != MMSYSERR_NOERROR)
        return answer;
    d->log.Started = false;
    std::vector<WAVEHDR*> done;
    d->queue.ReturnAll(done);
    d->Notify(done);
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveInClose(HWAVEIN h) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    // A blocked device is abandoned when it is known to be stuck or has nothing queued. Blocked,
    // not yet stuck and with buffers queued, it answers WAVERR_STILLPLAYING, like any device with
    // buffers.
    if (d->log.Blocked && (KnownStuck(*d) || d->queue.Empty()))
        return Abandon(*d);
    if (!d->queue.Empty())
        return WAVERR_STILLPLAYING;
    d->log.Open = false;
    d->log.Started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveInGetStatus(HWAVEIN h, TWaveInStatus& status) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    status = d->inStatus;
    return MMSYSERR_NOERROR;
}

// The stop is set in service-clock frames: at clock 1000, frames 480 puts it at 1480, for the
// chosen directions only.
void TFakeWaveService::StopServerAfter(std::uint64_t frames, bool capture, bool playback) {
    serverStopping_ = true;
    serverStopsAt_ = clock_ + frames;
    stopsCapture_ = capture;
    stopsPlayback_ = playback;
}

// Lets new opens succeed again, but a device already marked gone stays gone.
void TFakeWaveService::RestartServer() {
    serverStopping_ = false;
}

bool TFakeWaveService::ServerDown(bool capture) const {
    return serverStopping_ && clock_ >= serverStopsAt_ &&
           (capture ? stopsCapture_ : stopsPlayback_);
}

MMRESULT TFakeWaveService::waveOutOpen(HWAVEOUT* handle, unsigned device,
                                       const WAVEFORMATEX& format, TWaveCallback callback,
                                       std::uintptr_t instance) {
    return Open(false, handle, device, format, callback, instance);
}

MMRESULT TFakeWaveService::waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr) {
    return PrepareCall(h, false, hdr);
}

MMRESULT TFakeWaveService::waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr) {
    Device* d = Find(h, false);
    return d == nullptr ? MMSYSERR_INVALHANDLE : d->queue.Unprepare(hdr);
}

MMRESULT TFakeWaveService::waveOutWrite(HWAVEOUT h, WAVEHDR* hdr) {
    Device* d = Find(h, false);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    // A write is not a command: on a blocked device it queues the buffer without waiting.
    return d->queue.Add(hdr);
}

MMRESULT TFakeWaveService::waveOutPause(HWAVEOUT h) {
    Device* d = Find(h, false);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT answer = CommandAnswer(*d); answer != MMSYSERR_NOERROR)
        return answer;
    // A paused device is not Running, so its watch idles and no tries are counted.
    d->log.Paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveOutReset(HWAVEOUT h) {
    Device* d = Find(h, false);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT answer = CommandAnswer(*d); answer != MMSYSERR_NOERROR)
        return answer;
    d->log.Paused = false;
    std::vector<WAVEHDR*> done;
    d->queue.ReturnAll(done);
    d->Notify(done);
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveOutClose(HWAVEOUT h) {
    Device* d = Find(h, false);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (d->log.Blocked && (KnownStuck(*d) || d->queue.Empty()))
        return Abandon(*d);
    if (!d->queue.Empty())
        return WAVERR_STILLPLAYING;
    d->log.Open = false;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveOutGetStatus(HWAVEOUT h, TWaveOutStatus& status) {
    Device* d = Find(h, false);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    status = d->status;
    return MMSYSERR_NOERROR;
}

void TFakeWaveService::Script(bool capture, unsigned device, std::vector<TSpan> spans) {
    // Replaces any earlier script for the same direction and device.
    scripts_[{capture, device}] = std::move(spans);
}

// Every blocked call returns. blockDone makes RunDevice skip Blocked spans from then on, and Open
// no longer refuses the device's id.
void TFakeWaveService::ReleaseBlocked() {
    for (const auto& d : devices_) {
        if (!d->log.Blocked)
            continue;
        d->log.Blocked = false;
        d->blockDone = true;
        d->notAnswering = false;
    }
}

bool TFakeWaveService::KnownStuck(const Device& d) const {
    // Stuck means a command has already timed out, or the call has lasted longer than kStuckCallMs
    // of the device's age.
    return d.notAnswering || CallStuck(d.Ms(d.ageFrames) - d.blockedAtMs);
}

// Only the first command on a blocked device that is not yet stuck waits: two commands add
// kCommandWaitMs to waitedMs_ once, and both fail.
MMRESULT TFakeWaveService::CommandAnswer(Device& d) {
    if (!d.log.Blocked)
        return MMSYSERR_NOERROR;
    if (!KnownStuck(d))
        waitedMs_ += kCommandWaitMs; // the caller waits out the bound once
    d.notAnswering = true;
    return MMSYSERR_ERROR;
}

MMRESULT TFakeWaveService::Abandon(Device& d) {
    // The backend's close sends its last command and, without an answer, leaves the device to
    // its thread; the caller's buffers stay with it, never touched again.
    if (!KnownStuck(d))
        waitedMs_ += kCommandWaitMs;
    d.notAnswering = true;
    d.log.Open = false;
    d.log.Started = false;
    d.log.Abandoned = true;
    return MMSYSERR_ERROR;
}

void TFakeWaveService::RunTries(Device& d, std::int64_t untilMs, TNoProgress kind) {
    // The service thread's tries, on the watch's pace, in the clock's time: each read or write
    // moves nothing.
    if (!d.Running()) {
        // The next try is set to untilMs, so that when the device runs again no tries pile up from
        // the time it was idle.
        d.watch.Idle();
        d.nextTryMs = untilMs;
        return;
    }
    // Tries come 10 ms after progress and 20 ms apart after that. With a 200 ms bound, a gone
    // device starting at t tries at t, t+10, t+30 and so on, and it fails at t+210.
    while (!d.watch.Failed() && d.nextTryMs <= untilMs) {
        if (kind == TNoProgress::Gone)
            ++xrunTries_;
        if (d.watch.NoProgress(d.nextTryMs, kind))
            break;
        // A try right after progress is followed by the next one within a period.
        constexpr std::int64_t kPeriodMs = 10;
        d.nextTryMs += std::max<std::int64_t>(d.watch.PauseMs(), kPeriodMs);
    }
    if (d.watch.Failed())
        d.Fail();
}

void TFakeWaveService::MoveFrames(Device& d, std::uint64_t frames, bool ringStall) {
    // A try that moves nothing comes only after these frames have gone.
    d.nextTryMs = d.Ms(d.ageFrames + frames); // a try that moves nothing comes after these
    const std::size_t bytes = static_cast<std::size_t>(frames) * d.format.nBlockAlign;
    std::vector<WAVEHDR*> done;
    if (d.log.Capture) {
        // Before a start the frames are lost. streamBytes stays the same, so the source goes on
        // where it stopped.
        if (!d.log.Started)
            return;
        std::vector<char> data(bytes);
        CaptureSource(data.data(), bytes, d.streamBytes);
        d.streamBytes += bytes;
        d.inStatus.BytesRecorded += bytes;
        // Fill gives back the bytes that found no queued buffer.
        d.log.DroppedBytes += d.queue.Fill(data.data(), bytes, done);
        // Capture counts as progress even when every byte was dropped.
        d.watch.Progress();
        d.Notify(done);
        return;
    }
    // A paused or failed playback device takes and plays nothing, and its clockFrames stays the
    // same.
    if (d.log.Paused || d.watch.Failed())
        return;
    const auto failing = FailOutWritesAfter.find(d.log.Device);
    const bool fails =
        failing != FailOutWritesAfter.end() && d.clockFrames + frames > failing->second;
    d.clockFrames += frames;
    if (fails) {
        // The card refuses what is queued: nothing more is played or returned.
        if (!d.queue.Empty())
            d.status.WriteError = MMSYSERR_ERROR;
        return;
    }
    // The card's ring holds what was taken and not played yet; it plays that first.
    const std::size_t inRing = d.queue.TakenUnplayed();
    std::size_t take = 0, play = 0;
    if (ringStall) {
        // A stalled ring plays nothing and only fills up to kFakeRingMs.
        const std::size_t ring =
            static_cast<std::size_t>(d.Frames(kFakeRingMs)) * d.format.nBlockAlign;
        take = ring > inRing ? ring - inRing : 0;
    } else {
        // The step plays its bytes, and only what the ring lacks is taken: 960 bytes with 384 in
        // the ring take 576.
        play = bytes;
        take = bytes > inRing ? bytes - inRing : 0;
    }
    const std::size_t before = d.log.Played.size();
    d.log.Played.resize(before + take);
    const std::size_t got = d.queue.Take(d.log.Played.data() + before, take);
    d.log.Played.resize(before + got);
    d.status.BytesTaken += got;
    // Nothing beyond what the ring holds and what was just taken can play.
    play = std::min(play, inRing + got);
    // A full stalled ring takes and plays nothing and gets neither Progress nor Idle, so its Slow
    // tries in RunDevice add up.
    if (got > 0 || play > 0)
        d.watch.Progress();
    else if (!ringStall)
        d.watch.Idle(); // nothing to play: a stalled ring is counted by its tries instead
    d.queue.Played(play, done);
    d.Notify(done);
}

void TFakeWaveService::RunDevice(Device& d, std::uint64_t frames, bool serverWasDown) {
    // Where the server goes, in the device's age; the frames before it still move.
    std::uint64_t goneAt = UINT64_MAX;
    if (d.gone || (serverStopping_ && (d.log.Capture ? stopsCapture_ : stopsPlayback_)))
        goneAt = d.gone || serverWasDown || serverStopsAt_ <= d.openClock + d.ageFrames
                     ? d.ageFrames
                     : serverStopsAt_ - d.openClock;
    std::uint64_t left = frames;
    while (left > 0) {
        const std::int64_t ageMs = d.Ms(d.ageFrames);
        // All the remaining frames pass inside the call. The device fails once the call has lasted
        // longer than kStuckCallMs.
        if (d.log.Blocked) {
            // Inside its call: nothing moves; the call is judged by its length.
            d.ageFrames += left;
            if (CallStuck(d.Ms(d.ageFrames) - d.blockedAtMs))
                d.Fail();
            return;
        }
        // The answer now and the frame at which it may change.
        std::uint64_t end = d.ageFrames + left;
        const TSpan* now = nullptr;
        if (d.ageFrames >= goneAt) {
            // Once gone, a device stays gone, and later advances start from its current age.
            d.gone = true;
        } else {
            end = std::min(end, goneAt);
            // The first span in list order that covers the age gives the answer, and the nearest
            // edge of any span ends the step. A Blocked span, or one with a negative ForMs, never
            // ends; Blocked spans are skipped after ReleaseBlocked.
            for (const TSpan& span : d.spans) {
                if (span.Answer == TAnswer::Blocked && d.blockDone)
                    continue;
                const bool forEver = span.ForMs < 0 || span.Answer == TAnswer::Blocked;
                const std::uint64_t from = d.Frames(span.FromMs);
                const std::uint64_t to = forEver ? UINT64_MAX : d.Frames(span.FromMs + span.ForMs);
                if (d.ageFrames >= from && d.ageFrames < to) {
                    if (now == nullptr)
                        now = &span;
                    end = std::min(end, to);
                } else if (from > d.ageFrames) {
                    end = std::min(end, from);
                }
            }
        }
        // At least one frame, so the loop moves on even when an edge falls on the current age.
        const std::uint64_t step = std::max<std::uint64_t>(end - d.ageFrames, 1);
        // A Pipe answer, like a gone server, makes each try a Gone one.
        if (d.gone || (now != nullptr && now->Answer == TAnswer::Pipe)) {
            d.ageFrames += step;
            RunTries(d, d.Ms(d.ageFrames), TNoProgress::Gone);
        } else if (now != nullptr && now->Answer == TAnswer::Blocked) {
            if (d.Running()) {
                d.log.Blocked = true;
                d.blockedAtMs = ageMs;
                // The age has not moved yet: the loop comes round again and passes the remaining
                // frames to the blocked branch.
                continue;
            }
            MoveFrames(d, step, false); // nothing to do: it has not entered the call yet
            d.ageFrames += step;
        } else if (now != nullptr) {
            if (now->Answer == TAnswer::RingStall && !d.log.Capture)
                MoveFrames(d, step, true);
            d.ageFrames += step;
            RunTries(d, d.Ms(d.ageFrames), TNoProgress::Slow);
        } else {
            // A failed device no longer moves frames, but its age still advances.
            if (!d.watch.Failed())
                MoveFrames(d, step, false);
            d.ageFrames += step;
        }
        left -= std::min(left, step);
    }
}

void TFakeWaveService::Advance(std::uint64_t frames) {
    // Devices opened inside a callback's consequences are only looked at on the next call.
    const bool wasDown[2] = {ServerDown(false), ServerDown(true)};
    clock_ += frames;
    const std::size_t count = devices_.size();
    // Indexing rather than iterating keeps the loop valid when a callback opens a device and
    // devices_ grows.
    for (std::size_t i = 0; i < count; ++i) {
        Device* d = devices_[i].get();
        // An abandoned device still blocked keeps running, so its call is still judged by its
        // length.
        if (d->log.Open || d->log.Blocked)
            RunDevice(*d, frames, wasDown[d->log.Capture ? 1 : 0]);
    }
}

// Copies, so the result does not change with later advances.
std::vector<TFakeWaveService::DeviceLog> TFakeWaveService::Log() const {
    std::vector<DeviceLog> out;
    for (const auto& d : devices_)
        out.push_back(d->log);
    return out;
}

// The latest capture device opened, open or closed. The pointer points into the device that
// devices_ owns.
const TFakeWaveService::DeviceLog* TFakeWaveService::LastIn() const {
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it)
        if ((*it)->log.Capture)
            return &(*it)->log;
    return nullptr;
}

const TFakeWaveService::DeviceLog* TFakeWaveService::LastOut() const {
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it)
        if (!(*it)->log.Capture)
            return &(*it)->log;
    return nullptr;
}

// The queue size of the latest capture device, or 0 when none was opened.
std::size_t TFakeWaveService::QueuedIn() const {
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it)
        if ((*it)->log.Capture)
            return (*it)->queue.Size();
    return 0;
}

std::size_t TFakeWaveService::QueuedOut() const {
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it)
        if (!(*it)->log.Capture)
            return (*it)->queue.Size();
    return 0;
}
