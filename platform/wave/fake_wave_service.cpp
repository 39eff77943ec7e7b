#include "platform/wave/fake_wave_service.h"

#include <algorithm>
#include <cstring>

#include "platform/wave/device_watch.h"
#include "platform/wave/wave_queue.h"

struct TFakeWaveService::Device : TWaveDevice {
    DeviceLog log;
    WAVEFORMATEX format;
    TWaveCallback callback = nullptr;
    std::uintptr_t instance = 0;
    TWaveQueue queue;
    std::uint64_t streamBytes = 0; // capture bytes produced since open
    std::uint64_t clockFrames = 0; // playback: frames the clock has run since open
    TWaveOutStatus status;         // playback
    TWaveInStatus inStatus;        // capture
    // Once the server has gone: the device's plugin answers with xruns.
    bool gone = false;
    std::uint64_t goneFrames = 0; // clock frames since it went
    std::int64_t nextTryMs = 0;   // in the clock's ms since it went
    TDeviceWatch watch{0};

    void Notify(const std::vector<WAVEHDR*>& done) {
        const unsigned msg = log.Capture ? MM_WIM_DATA : MM_WOM_DONE;
        for (WAVEHDR* h : done)
            if (callback != nullptr)
                callback(this, msg, instance, reinterpret_cast<std::uintptr_t>(h), 0);
    }
};

namespace {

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

MMRESULT TFakeWaveService::Open(bool capture, TWaveDevice** handle, unsigned device,
                                const WAVEFORMATEX& format, TWaveCallback callback,
                                std::uintptr_t instance) {
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    const auto& names = capture ? InNames : OutNames;
    if (device != WAVE_MAPPER && device >= names.size())
        return MMSYSERR_BADDEVICEID;
    if ((capture ? FailInOpen : FailOutOpen).count(device) != 0)
        return MMSYSERR_ERROR;
    if (ServerDown(capture)) {
        ++refusedOpens_;
        return MMSYSERR_ERROR;
    }
    if (!PcmFormatSupported(format))
        return WAVERR_BADFORMAT;
    auto d = std::make_unique<Device>();
    d->log.Capture = capture;
    d->log.Device = device;
    d->log.Open = true;
    d->format = format;
    d->callback = callback;
    d->instance = instance;
    *handle = d.get();
    devices_.push_back(std::move(d));
    return MMSYSERR_NOERROR;
}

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
    if (++addCalls_ == FailAddAt)
        return MMSYSERR_NOMEM;
    return d->queue.Add(hdr);
}

MMRESULT TFakeWaveService::waveInStart(HWAVEIN h) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    d->log.Started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveInStop(HWAVEIN h) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    d->log.Started = false;
    std::vector<WAVEHDR*> done;
    d->queue.ReturnPartial(done);
    d->Notify(done);
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveInReset(HWAVEIN h) {
    Device* d = Find(h, true);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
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

void TFakeWaveService::StopServerAfter(std::uint64_t frames, bool capture, bool playback) {
    serverStopping_ = true;
    serverStopsAt_ = clock_ + frames;
    stopsCapture_ = capture;
    stopsPlayback_ = playback;
}

void TFakeWaveService::RestartServer() {
    serverStopping_ = false;
}

bool TFakeWaveService::ServerDown(bool capture) const {
    return serverStopping_ && clock_ >= serverStopsAt_ &&
           (capture ? stopsCapture_ : stopsPlayback_);
}

void TFakeWaveService::RunGoneDevice(Device& d, std::uint64_t frames) {
    // The service thread's tries, on the watch's pace, in the clock's time: each read or write
    // is an xrun, recovered at once (prepare and start succeed), and moves nothing.
    d.goneFrames += frames;
    const auto nowMs =
        static_cast<std::int64_t>(d.goneFrames * 1000 / std::max(d.format.nSamplesPerSec, 1u));
    const bool running = d.log.Capture ? d.log.Started : !d.log.Paused && !d.queue.Empty();
    if (!running) {
        d.watch.Idle();
        d.nextTryMs = nowMs;
        return;
    }
    while (!d.watch.Failed() && d.nextTryMs <= nowMs) {
        ++xrunTries_;
        if (d.watch.NoProgress(d.nextTryMs))
            break;
        // A try right after progress is followed by the next one within a period.
        constexpr std::int64_t kPeriodMs = 10;
        d.nextTryMs += std::max<std::int64_t>(d.watch.PauseMs(), kPeriodMs);
    }
    if (d.watch.Failed()) {
        if (d.log.Capture)
            d.inStatus.ReadError = MMSYSERR_NODRIVER;
        else if (d.status.WriteError == MMSYSERR_NOERROR)
            d.status.WriteError = MMSYSERR_NODRIVER;
    }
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
    return d->queue.Add(hdr);
}

MMRESULT TFakeWaveService::waveOutPause(HWAVEOUT h) {
    Device* d = Find(h, false);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
    d->log.Paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeWaveService::waveOutReset(HWAVEOUT h) {
    Device* d = Find(h, false);
    if (d == nullptr)
        return MMSYSERR_INVALHANDLE;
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

void TFakeWaveService::Advance(std::uint64_t frames) {
    // Devices opened inside a callback's consequences are only looked at on the next call.
    const bool wasDown[2] = {ServerDown(false), ServerDown(true)};
    clock_ += frames;
    const std::size_t count = devices_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Device* d = devices_[i].get();
        if (!d->log.Open)
            continue;
        // The server goes within this step: the frames before it still move.
        std::uint64_t moving = frames;
        if (!d->gone && ServerDown(d->log.Capture)) {
            d->gone = true;
            const std::uint64_t before =
                wasDown[d->log.Capture ? 1 : 0] ? 0 : serverStopsAt_ - (clock_ - frames);
            moving = std::min(frames, before);
            RunGoneDevice(*d, frames - moving);
        } else if (d->gone) {
            RunGoneDevice(*d, frames);
            continue;
        }
        if (moving == 0)
            continue;
        const std::size_t bytes = static_cast<std::size_t>(moving) * d->format.nBlockAlign;
        std::vector<WAVEHDR*> done;
        if (d->log.Capture) {
            if (!d->log.Started)
                continue;
            std::vector<char> data(bytes);
            CaptureSource(data.data(), bytes, d->streamBytes);
            d->streamBytes += bytes;
            d->inStatus.BytesRecorded += bytes;
            d->log.DroppedBytes += d->queue.Fill(data.data(), bytes, done);
        } else {
            if (d->log.Paused)
                continue;
            const auto failing = FailOutWritesAfter.find(d->log.Device);
            const bool fails =
                failing != FailOutWritesAfter.end() && d->clockFrames + moving > failing->second;
            d->clockFrames += moving;
            if (fails) {
                // The card refuses what is queued: nothing more is played or returned.
                if (!d->queue.Empty())
                    d->status.WriteError = MMSYSERR_ERROR;
                continue;
            }
            const std::size_t before = d->log.Played.size();
            d->log.Played.resize(before + bytes);
            const std::size_t got = d->queue.Take(d->log.Played.data() + before, bytes);
            d->log.Played.resize(before + got);
            d->status.BytesTaken += got;
            d->queue.Played(got, done);
        }
        d->Notify(done);
    }
}

std::vector<TFakeWaveService::DeviceLog> TFakeWaveService::Log() const {
    std::vector<DeviceLog> out;
    for (const auto& d : devices_)
        out.push_back(d->log);
    return out;
}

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
