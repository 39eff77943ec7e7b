// The rings of buffers of one capture and one playback device, shared by both programs.
//
// A ring is a fixed number of buffer headers, each with its own data block of one block's
// bytes, built when the device opens and freed when it closes. The capture ring hands the
// service every buffer and takes them back in the service's (first in, first out) order; the
// playback ring writes blocks in turn and never reuses a buffer the service still holds.
//
// Every open gets a new generation number; the callbacks post it with their message, so a
// notification that arrives after its device was closed can be told from one of the next device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wave/wave_service.h"

// Where the callbacks post (any thread): the window that owns the rings.
class IWaveMessageSink {
public:
    virtual ~IWaveMessageSink() = default;
    virtual void PostWaveMessage(unsigned msg, std::uint32_t generation) = 0;
};

// The instance data the callbacks get: where to post (null once the window is going away), the
// generation of the open, and whether a returned playback buffer is posted at all.
struct TWaveCallbackData {
    std::atomic<IWaveMessageSink*> Sink;
    std::uint32_t Generation;
    std::atomic<bool> PostReturns{true};
};

// Messages the callbacks post to the window.
inline constexpr unsigned WM_WAVEIN_DATA = 0x400 + 1;  // 1025: a capture buffer is full
inline constexpr unsigned WM_WAVEOUT_DONE = 0x400 + 2; // 1026: a playback buffer is done

// The service callbacks: they post WM_WAVEIN_DATA on MM_WIM_DATA (WaveInProc) or
// WM_WAVEOUT_DONE on MM_WOM_DONE (WaveOutProc, unless the ring's returns are not posted) with the
// device's generation, nothing else.
void WaveInProc(TWaveDevice* h, unsigned msg, std::uintptr_t instance, std::uintptr_t p1,
                std::uintptr_t p2);
void WaveOutProc(TWaveDevice* h, unsigned msg, std::uintptr_t instance, std::uintptr_t p1,
                 std::uintptr_t p2);

enum class TWaveOpenResult {
    Ok,
    OpenFailed,   // the device did not open
    BufferFailed, // a buffer could not be prepared or queued; the device was closed again
};

// Maps a list index (0 = the system's default device, n = the n-th listed device) to the
// service's device number.
unsigned WaveDeviceNumber(int listIndex);

class TWaveRingBase {
public:
    TWaveRingBase(IWaveService& service, int buffers, int bufferBytes);
    virtual ~TWaveRingBase();
    TWaveRingBase(const TWaveRingBase&) = delete;
    TWaveRingBase& operator=(const TWaveRingBase&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    // True for a notification of the device open now.
    bool IsCurrent(std::uint32_t generation) const { return IsOpen() && generation == generation_; }
    std::uint32_t Generation() const { return generation_; }
    TWaveDevice* Handle() const { return handle_; }
    IWaveService& Service() const { return service_; }
    int Buffers() const { return buffers_; }
    int BufferBytes() const { return bufferBytes_; }
    int Next() const { return next_; } // the ring index handled next
    // What the service answered the last open (MMSYSERR_NOERROR when it opened).
    MMRESULT LastOpenResult() const { return lastOpenResult_; }
    // From now on the callbacks of the open device post nothing.
    void DetachSink();

protected:
    struct Entry {
        WAVEHDR hdr{};
        std::unique_ptr<char[]> data;
    };

    TWaveOpenResult OpenRing(bool capture, unsigned device, const WAVEFORMATEX& format,
                             IWaveMessageSink* sink, bool postReturns, TWaveStreamRole role);
    void CloseRing(bool capture);
    // Hands the ring's buffers and callback data over to be kept for the rest of the run.
    void Abandon();
    void Advance() { next_ = (next_ + 1) % buffers_; }

    IWaveService& service_;
    const int buffers_;
    const int bufferBytes_;
    std::vector<std::unique_ptr<Entry>> ring_;
    std::vector<std::unique_ptr<char[]>> copies_; // capture: the blocks handed on
    TWaveDevice* handle_ = nullptr;
    std::unique_ptr<TWaveCallbackData> callbackData_;
    std::uint32_t generation_ = 0;
    int next_ = 0;
    MMRESULT lastOpenResult_ = MMSYSERR_NOERROR;
};

class TWaveInRing : public TWaveRingBase {
public:
    using TWaveRingBase::TWaveRingBase;
    ~TWaveInRing() override;

    // Opens the device (service number; WAVE_MAPPER for the default) as a stream of the role,
    // queues every buffer and starts capture.
    TWaveOpenResult Open(unsigned device, const WAVEFORMATEX& format, IWaveMessageSink* sink,
                         TWaveStreamRole role = TWaveStreamRole::Unnamed);
    // Stops and resets capture, frees the ring, next index 0, closes. Nothing when closed.
    void Close();

    // The header at the next index when the service has returned it; null otherwise (the
    // device is closed, or a stray notification came before its buffer).
    WAVEHDR* Current();
    // Gives the header at the next index back to the service and advances the index.
    void Requeue();
    // Copies the returned buffer at the next index aside, gives the buffer back to the service
    // and advances the index; null when Current() is. The copy stays as it is until the ring
    // comes round to this index again, however far behind the main thread is: a buffer given
    // back is refilled at once when every other buffer is already waiting to be handled.
    const char* TakeCurrent();

    // Capture halts (the buffer being filled comes back) and runs again.
    void Stop();
    void Start();
    // How far the open device has got and whether it has failed (zero, no error, when no
    // device is open).
    TWaveInStatus Status() const;
};

class TWaveOutRing : public TWaveRingBase {
public:
    using TWaveRingBase::TWaveRingBase;
    ~TWaveOutRing() override;

    // Opens the device as a stream of the role and prepares every buffer; nothing is queued.
    TWaveOpenResult Open(unsigned device, const WAVEFORMATEX& format, IWaveMessageSink* sink,
                         TWaveStreamRole role = TWaveStreamRole::Unnamed);
    // Resets the device, frees the ring, next index 0, closes. Nothing when closed.
    void Close();

    // Copies one buffer of BufferBytes() bytes into the header at the next index and writes it.
    // When that header is still held by the service (every buffer is outstanding), the block
    // is dropped and counted instead. False when dropped or when no device is open.
    bool Write(const void* data);
    std::uint64_t Dropped() const { return dropped_; }
    // Blocks handed to the service since the program started, on every device (main thread).
    std::uint64_t Written() const { return written_; }
    // Buffers written and not yet returned by the service (0 when no device is open).
    int Outstanding() const;

    void Pause();
    void Reset();
    // How far the open device has got and whether a write of it to the card failed (zero, no
    // error, when no device is open).
    TWaveOutStatus Status() const;

    // Whether each buffer the service returns is posted (WM_WAVEOUT_DONE); on until turned off.
    // A window with nothing to run on a returned buffer turns it off, so that the buffers the
    // device plays wake nobody. Holds for the device open now and for every later open; a
    // buffer returned while it is off is not posted later.
    void PostReturns(bool on);
    bool PostsReturns() const { return postReturns_; }

private:
    std::uint64_t dropped_ = 0;
    std::uint64_t written_ = 0;
    bool postReturns_ = true;
};
