/*
 * Implements the capture and playback buffer rings over the wave service. OpenRing creates new
 * callback data carrying a fresh generation, opens the device, then builds and prepares each
 * buffer; capture also queues each one. CloseRing stops and resets the device, unprepares the
 * buffers and closes it. If the close fails, the buffers and callback data go to a store kept for
 * the rest of the run. The service callbacks only read the callback data and post a message with
 * its generation. All ring indexing happens in Current, TakeCurrent, Requeue and Write, which move
 * next_ round the ring in turn.
 */
#include "engine/audio/wave_rings.h"

#include <atomic>
#include <cstring>

namespace {

// One counter for every ring in the process, so capture and playback opens never share a
// generation. The first open gets 1.
std::atomic<std::uint32_t> g_generation{0};

// instance is the address of the ring's TWaveCallbackData. A sink cleared by DetachSink stops the
// post, but the data itself stays readable.
void Post(unsigned msg, std::uintptr_t instance) {
    const auto* data = reinterpret_cast<const TWaveCallbackData*>(instance);
    if (data == nullptr)
        return;
    if (IWaveMessageSink* sink = data->Sink.load(std::memory_order_acquire))
        sink->PostWaveMessage(msg, data->Generation);
}

} // namespace

// Only a filled capture buffer is posted; open and close notifications are ignored.
void WaveInProc(TWaveDevice*, unsigned msg, std::uintptr_t instance, std::uintptr_t,
                std::uintptr_t) {
    if (msg == MM_WIM_DATA)
        Post(WM_WAVEIN_DATA, instance);
}

void WaveOutProc(TWaveDevice*, unsigned msg, std::uintptr_t instance, std::uintptr_t,
                 std::uintptr_t) {
    const auto* data = reinterpret_cast<const TWaveCallbackData*>(instance);
    // PostReturns is read at callback time, so turning it off takes effect at once for the device
    // already open.
    if (msg == MM_WOM_DONE && data != nullptr && data->PostReturns.load(std::memory_order_acquire))
        Post(WM_WAVEOUT_DONE, instance);
}

unsigned WaveDeviceNumber(int listIndex) {
    // Examples: -1 and 0 give WAVE_MAPPER, 1 gives device 0, and 5 gives device 4.
    return listIndex <= 0 ? WAVE_MAPPER : static_cast<unsigned>(listIndex - 1);
}

TWaveRingBase::TWaveRingBase(IWaveService& service, int buffers, int bufferBytes)
    : service_(service), buffers_(buffers), bufferBytes_(bufferBytes) {}

TWaveRingBase::~TWaveRingBase() = default;

void TWaveRingBase::DetachSink() {
    if (callbackData_)
        callbackData_->Sink.store(nullptr, std::memory_order_release);
}

void TWaveRingBase::Abandon() {
    // Kept until the process ends; only a device that failed to close adds to it.
    struct Kept {
        std::vector<std::unique_ptr<Entry>> entries;
        std::vector<std::unique_ptr<TWaveCallbackData>> callbackData;
    };
    // The store is never deleted, so nothing it holds is freed while the process runs. Each failed
    // close adds one ring's worth.
    static auto* kept = new Kept;
    for (auto& e : ring_)
        kept->entries.push_back(std::move(e));
    kept->callbackData.push_back(std::move(callbackData_));
}

TWaveOpenResult TWaveRingBase::OpenRing(bool capture, unsigned device, const WAVEFORMATEX& format,
                                        IWaveMessageSink* sink, bool postReturns,
                                        TWaveStreamRole role) {
    // The data exists before the open, because the callback gets its address as instance and may
    // run from the open onward.
    auto data = std::make_unique<TWaveCallbackData>(sink, ++g_generation, postReturns);
    const auto instance = reinterpret_cast<std::uintptr_t>(data.get());
    TWaveDevice* h = nullptr;
    const MMRESULT r =
        capture ? service_.waveInOpenAs(role, &h, device, format, WaveInProc, instance)
                : service_.waveOutOpenAs(role, &h, device, format, WaveOutProc, instance);
    // A success that returned no handle is recorded as MMSYSERR_ERROR. That way LastOpenResult
    // never says MMSYSERR_NOERROR for an open that failed.
    lastOpenResult_ = r != MMSYSERR_NOERROR || h != nullptr ? r : MMSYSERR_ERROR;
    // Nothing is stored on failure: the callback data is freed here, and handle_ keeps its value.
    if (r != MMSYSERR_NOERROR || h == nullptr)
        return TWaveOpenResult::OpenFailed;
    // handle_ is set before the buffers are built, so that CloseRing on a buffer failure finds the
    // device open and closes it.
    handle_ = h;
    generation_ = data->Generation;
    callbackData_ = std::move(data);
    next_ = 0;
    for (int i = 0; i < buffers_; ++i) {
        auto e = std::make_unique<Entry>();
        e->data = std::make_unique<char[]>(static_cast<std::size_t>(bufferBytes_));
        e->hdr.lpData = e->data.get();
        e->hdr.dwBufferLength = static_cast<std::uint32_t>(bufferBytes_);
        WAVEHDR* hdr = &e->hdr;
        // The entry joins the ring before it is prepared, so that CloseRing unprepares it too if
        // the prepare fails.
        ring_.push_back(std::move(e));
        MMRESULT ok =
            capture ? service_.waveInPrepareHeader(h, hdr) : service_.waveOutPrepareHeader(h, hdr);
        // Playback buffers are only prepared here; Write queues them one by one.
        if (ok == MMSYSERR_NOERROR && capture)
            ok = service_.waveInAddBuffer(h, hdr);
        if (ok != MMSYSERR_NOERROR) {
            // Release what was built and close, so the device counts as closed before anyone
            // is told; a block arriving meanwhile finds no device.
            CloseRing(capture);
            return TWaveOpenResult::BufferFailed;
        }
    }
    return TWaveOpenResult::Ok;
}

void TWaveRingBase::CloseRing(bool capture) {
    if (handle_ == nullptr)
        return;
    TWaveDevice* h = handle_;
    if (capture) {
        // Stop and then reset return every queued buffer before the headers are unprepared.
        service_.waveInStop(h);
        service_.waveInReset(h);
    } else {
        service_.waveOutReset(h);
    }
    for (auto& e : ring_) {
        if (capture)
            service_.waveInUnprepareHeader(h, &e->hdr);
        else
            service_.waveOutUnprepareHeader(h, &e->hdr);
    }
    const MMRESULT closed = capture ? service_.waveInClose(h) : service_.waveOutClose(h);
    if (closed != MMSYSERR_NOERROR) {
        // The device still holds buffers (its reset did not come back in time) and may fill
        // them and call back later: they and the callback data are left to it rather than freed
        // under it.
        Abandon();
    }
    // After Abandon the ring holds only moved-from pointers, and they are cleared here.
    ring_.clear();
    next_ = 0;
    handle_ = nullptr;
    callbackData_.reset(); // no callback runs after a close that succeeded
}

TWaveInRing::~TWaveInRing() {
    Close();
}

TWaveOpenResult TWaveInRing::Open(unsigned device, const WAVEFORMATEX& format,
                                  IWaveMessageSink* sink, TWaveStreamRole role) {
    if (IsOpen())
        Close();
    const TWaveOpenResult r = OpenRing(true, device, format, sink, true, role);
    if (r == TWaveOpenResult::Ok) {
        // One copy slot per buffer index; each copy is allocated on first use in TakeCurrent.
        copies_.resize(static_cast<std::size_t>(buffers_));
        // Capture starts only after every buffer has been queued.
        service_.waveInStart(handle_);
    }
    return r;
}

void TWaveInRing::Close() {
    CloseRing(true);
}

WAVEHDR* TWaveInRing::Current() {
    if (!IsOpen() || ring_.empty())
        return nullptr;
    WAVEHDR* h = &ring_[static_cast<std::size_t>(next_)]->hdr;
    // Buffers come back in the order they were queued, so the one to take next is always at next_.
    // A buffer still being filled returns null.
    return (HeaderFlags(*h) & WHDR_DONE) ? h : nullptr;
}

void TWaveInRing::Requeue() {
    if (!IsOpen() || ring_.empty())
        return;
    WAVEHDR* h = &ring_[static_cast<std::size_t>(next_)]->hdr;
    // The header is prepared again before it goes back to the service.
    service_.waveInPrepareHeader(handle_, h);
    service_.waveInAddBuffer(handle_, h);
    Advance();
}

const char* TWaveInRing::TakeCurrent() {
    WAVEHDR* h = Current();
    if (h == nullptr)
        return nullptr;
    // Each buffer index has its own copy slot. With 32 buffers, the copy taken at index 5 is
    // overwritten only by the 32nd TakeCurrent after it.
    auto& copy = copies_[static_cast<std::size_t>(next_)];
    if (!copy)
        copy = std::make_unique<char[]>(static_cast<std::size_t>(bufferBytes_));
    std::memcpy(copy.get(), h->lpData, static_cast<std::size_t>(bufferBytes_));
    // The copy is made before Requeue, because the service may refill the buffer as soon as it has
    // it back.
    Requeue();
    return copy.get();
}

void TWaveInRing::Stop() {
    if (IsOpen())
        service_.waveInStop(handle_);
}

void TWaveInRing::Start() {
    if (IsOpen())
        service_.waveInStart(handle_);
}

TWaveInStatus TWaveInRing::Status() const {
    TWaveInStatus status;
    // A failed status query gives the zeroed status, the same as a closed device.
    if (IsOpen() && service_.waveInGetStatus(handle_, status) != MMSYSERR_NOERROR)
        status = {};
    return status;
}

TWaveOutRing::~TWaveOutRing() {
    Close();
}

TWaveOpenResult TWaveOutRing::Open(unsigned device, const WAVEFORMATEX& format,
                                   IWaveMessageSink* sink, TWaveStreamRole role) {
    if (IsOpen())
        Close();
    return OpenRing(false, device, format, sink, postReturns_, role);
}

void TWaveOutRing::PostReturns(bool on) {
    postReturns_ = on;
    if (callbackData_)
        callbackData_->PostReturns.store(on, std::memory_order_release);
}

void TWaveOutRing::Close() {
    CloseRing(false);
}

bool TWaveOutRing::Write(const void* data) {
    if (!IsOpen() || ring_.empty())
        return false;
    WAVEHDR* h = &ring_[static_cast<std::size_t>(next_)]->hdr;
    // Writes go out in ring order, so a header still queued at next_ means every buffer is
    // outstanding.
    if (HeaderFlags(*h) & WHDR_INQUEUE) {
        ++dropped_;
        return false;
    }
    std::memcpy(h->lpData, data, static_cast<std::size_t>(bufferBytes_));
    // The length is set again on each write, before the header goes to the service.
    h->dwBufferLength = static_cast<std::uint32_t>(bufferBytes_);
    service_.waveOutWrite(handle_, h);
    Advance();
    ++written_;
    return true;
}

int TWaveOutRing::Outstanding() const {
    // Counts the headers the service still holds; the count is 0 when the ring is empty.
    int n = 0;
    for (const auto& e : ring_)
        if (HeaderFlags(e->hdr) & WHDR_INQUEUE)
            ++n;
    return n;
}

TWaveOutStatus TWaveOutRing::Status() const {
    TWaveOutStatus status;
    if (IsOpen() && service_.waveOutGetStatus(handle_, status) != MMSYSERR_NOERROR)
        status = {};
    return status;
}

void TWaveOutRing::Pause() {
    if (IsOpen())
        service_.waveOutPause(handle_);
}

void TWaveOutRing::Reset() {
    if (IsOpen())
        service_.waveOutReset(handle_);
}
