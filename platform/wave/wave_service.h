// Folder platform/wave: sound devices (this interface, the ALSA backend, a scripted fake for
// tests). The only folder that includes ALSA; uses nothing else of the project.
//
// The waveform-audio service: the small set of device operations both programs use to reach the
// sound card (open, prepare, queue or write, start, stop, pause, reset, close, enumerate).
//
// Rules every backend keeps:
//   - every operation returns MMSYSERR_NOERROR (0) on success, anything else is a failure;
//   - capture buffers come back first in, first out; stop returns the buffer being filled (when
//     it holds any data) and leaves the rest queued; reset returns every queued buffer at once;
//   - playback buffers play back to back in the order written, each returned once played; pause
//     holds the output: nothing more is played until reset or close;
//   - the callback runs on a service thread (never inside the caller of open, prepare, queue or
//     write), with MM_WIM_DATA or MM_WOM_DONE and the returned header as first parameter;
//   - no callback runs once close has returned;
//   - a device that has gone (its answers say so) and moves no frames for about its ring's
//     time, one that is there but moves nothing for a few seconds, or one whose thread is stuck
//     inside a call has failed (its status says so): it then fills or plays nothing more and
//     tries nothing more, until it is closed; the caller closes it and opens the device again.
//     The tries before that are paced (device_watch.h), so a device that never answers never
//     spins a core. A close may fail for a device whose thread does not answer: the caller
//     then leaves its buffers and callback data to it, valid for as long as the program runs.
//
// Device numbers: WAVE_MAPPER is the system's default device, n the n-th entry (0-based) of the
// service's own list. Only names of that list are ever opened.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

using MMRESULT = unsigned;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6; // the device has failed: it moves no frames
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr unsigned WAVE_MAPPER = 0xFFFFFFFFu;

// Callback messages.
inline constexpr unsigned MM_WOM_OPEN = 955;
inline constexpr unsigned MM_WOM_CLOSE = 956;
inline constexpr unsigned MM_WOM_DONE = 957;
inline constexpr unsigned MM_WIM_OPEN = 958;
inline constexpr unsigned MM_WIM_CLOSE = 959;
inline constexpr unsigned MM_WIM_DATA = 960;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;  // frames per second
    std::uint32_t nAvgBytesPerSec = 0; // bytes per second
    std::uint16_t nBlockAlign = 0;     // bytes per frame
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0; // extra bytes, always 0
};

// The stream format of both programs: PCM, 2 channels, 48000 frames/s, 16 bits.
WAVEFORMATEX StereoPcm16Format(std::uint32_t rate = 48000);
// The formats every backend can open: 16-bit PCM, one or more channels, a frame of two bytes a
// channel, a rate above 0.
bool PcmFormatSupported(const WAVEFORMATEX& f);

// Header flags.
inline constexpr std::uint32_t WHDR_DONE = 0x01;     // returned by the service
inline constexpr std::uint32_t WHDR_PREPARED = 0x02; // prepared
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;  // owned by the service

// A buffer header. `dwFlags` is shared with the service thread: read it with HeaderFlags().
struct WAVEHDR {
    char* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;  // bytes
    std::uint32_t dwBytesRecorded = 0; // bytes filled by the capture service
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    std::uintptr_t reserved = 0;
};

inline std::uint32_t HeaderFlags(const WAVEHDR& h) {
    return std::atomic_ref<const std::uint32_t>(h.dwFlags).load(std::memory_order_acquire);
}
inline void SetHeaderFlags(WAVEHDR& h, std::uint32_t flags) {
    std::atomic_ref<std::uint32_t>(h.dwFlags).store(flags, std::memory_order_release);
}

// An open device of a backend; the handle callers hold.
struct TWaveDevice {
    virtual ~TWaveDevice() = default;
};
using HWAVEIN = TWaveDevice*;
using HWAVEOUT = TWaveDevice*;

// Runs on the service thread: (device, message, instance data given to open, header, 0).
using TWaveCallback = void (*)(TWaveDevice* handle, unsigned msg, std::uintptr_t instance,
                               std::uintptr_t param1, std::uintptr_t param2);

// How far a playback device has got with the buffers written to it: the bytes it has handed
// to the sound card since it opened, and the error of the first write the card refused
// (MMSYSERR_NOERROR while every write succeeded), or MMSYSERR_NODRIVER once the device has
// failed (a sound server that has gone, a card that stalls, a write that does not return). A device
// whose writes fail goes on taking and returning buffers, and a failed one returns none; this is
// the one place that tells.
struct TWaveOutStatus {
    std::uint64_t BytesTaken = 0;
    MMRESULT WriteError = MMSYSERR_NOERROR;
};

// What a stream is for. A sound server (PipeWire, PulseAudio) shows every stream under its role
// and remembers a volume and a device for each one on its own, so that the desktop's mixer keeps
// the transmit drive apart from the speaker's volume. A stream opened without a role is shown
// under the server's own name for the program.
enum class TWaveStreamRole {
    Unnamed,
    IqInput,         // rvvesk: the radio's I/Q, captured
    Speaker,         // rvvesk: the received audio
    Microphone,      // rvvesk: the speech to transmit
    IqOutput,        // rvvesk: the I/Q the radio transmits
    AnalyserInput,   // rvlumet: the signal analysed
    AnalyserMonitor, // rvlumet: the monitor audio
};

// How far a capture device has got: the bytes it has read from the sound card since it opened,
// and MMSYSERR_NODRIVER once it has failed (a sound server that has gone, a card that stalls, a
// read that does not return). A failed device fills no more buffers; this is where that shows.
struct TWaveInStatus {
    std::uint64_t BytesRecorded = 0;
    MMRESULT ReadError = MMSYSERR_NOERROR;
};

struct WAVECAPS {
    std::string szPname;     // the listed and stored name (one line, no control characters)
    std::string Description; // what the system says about it, for a tooltip; may be empty
};

class IWaveService {
public:
    virtual ~IWaveService() = default;

    // Listing: each count call refreshes the service's list; caps and open use the last list.
    virtual unsigned waveInGetNumDevs() = 0;
    virtual MMRESULT waveInGetDevCapsA(unsigned device, WAVECAPS& caps) = 0;
    virtual unsigned waveOutGetNumDevs() = 0;
    virtual MMRESULT waveOutGetDevCapsA(unsigned device, WAVECAPS& caps) = 0;

    virtual MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const WAVEFORMATEX& format,
                                TWaveCallback callback, std::uintptr_t instance) = 0;
    virtual MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr) = 0;
    virtual MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr) = 0;
    virtual MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr) = 0;
    virtual MMRESULT waveInStart(HWAVEIN h) = 0;
    virtual MMRESULT waveInStop(HWAVEIN h) = 0;
    virtual MMRESULT waveInReset(HWAVEIN h) = 0;
    virtual MMRESULT waveInClose(HWAVEIN h) = 0;
    // Any thread; the status of an open capture device.
    virtual MMRESULT waveInGetStatus(HWAVEIN h, TWaveInStatus& status) = 0;

    virtual MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const WAVEFORMATEX& format,
                                 TWaveCallback callback, std::uintptr_t instance) = 0;
    // The opens of a stream with a role. A backend that reaches no sound server opens the stream
    // as the plain opens do, which are these with TWaveStreamRole::Unnamed.
    virtual MMRESULT waveInOpenAs(TWaveStreamRole, HWAVEIN* handle, unsigned device,
                                  const WAVEFORMATEX& format, TWaveCallback callback,
                                  std::uintptr_t instance) {
        return waveInOpen(handle, device, format, callback, instance);
    }
    virtual MMRESULT waveOutOpenAs(TWaveStreamRole, HWAVEOUT* handle, unsigned device,
                                   const WAVEFORMATEX& format, TWaveCallback callback,
                                   std::uintptr_t instance) {
        return waveOutOpen(handle, device, format, callback, instance);
    }
    virtual MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr) = 0;
    virtual MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr) = 0;
    virtual MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr) = 0;
    virtual MMRESULT waveOutPause(HWAVEOUT h) = 0;
    virtual MMRESULT waveOutReset(HWAVEOUT h) = 0;
    virtual MMRESULT waveOutClose(HWAVEOUT h) = 0;
    // Any thread; the status of an open playback device.
    virtual MMRESULT waveOutGetStatus(HWAVEOUT h, TWaveOutStatus& status) = 0;
};
