// The waveform-audio service over ALSA.
//
// Device list of a direction: the ALSA names that the device hints give for it, in their order:
// plughw:/sysdefault: devices, the sound-server PCMs and user-defined PCMs that carry a
// description (raw hw:, surround, digital-out and mixing plug-ins are left out, as is
// `default`, which is WAVE_MAPPER). Only names of that list, or `default`, are ever opened.
//
// An open waits for ALSA about a second at most: a device that has not opened by then (a `file`
// PCM on a FIFO that no one reads or writes, a sound server that does not answer) does not open,
// and until its open has come back a new open of it fails at once.
//
// Each open device has one service thread that alone talks to ALSA: capture fills the queued
// buffers with exact buffer-length blocks whatever the ALSA period, drops data while no buffer
// is queued and recovers from overruns; playback plays the written buffers back to back,
// returns each one once ALSA reports it played and recovers from underruns; while its ring holds
// audio it waits on the PCM's descriptors and until the front buffer has played. A device whose
// answers say it has gone (an xrun that persists through recovery, any error) is given up after
// about its ring's time, one that is there but slow (-EAGAIN, no frames yet, a ring that does not
// drain) after a few seconds (device_watch.h): a sound server's plugin answers every read and
// write with an xrun once its server has gone, and only a new open reaches the server again.
//
// A call into ALSA that does not return is judged from the caller's side: the device's status
// fails once its thread has been inside one call for kStuckCallMs, a command waits for the thread
// kCommandWaitMs at most and only once, and the close of such a device fails at once and leaves
// the device to its thread (the caller keeps its buffers valid; the thread touches them no more
// and frees the device if its call ever returns; until then the device does not open again).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wave/wave_service.h"

struct TAlsaPcmEntry {
    std::string Name;        // ALSA PCM name, as listed and stored
    std::string Description; // the hint's description, may be empty
};

// Picks the entries of one direction out of raw hints (name, description, IOID or empty).
struct TAlsaHint {
    std::string Name, Description, Ioid;
};
std::vector<TAlsaPcmEntry> SelectAlsaPcms(const std::vector<TAlsaHint>& hints, bool capture);

// The properties a sound server gives a stream of the role, as its ALSA plugin reads them when
// the stream opens: PipeWire's from the PIPEWIRE_ALSA environment variable, PulseAudio's (the
// client library's) from PULSE_PROP_OVERRIDE. Each role has a name, a description and a media
// role of its own, under the program's name ("RV-Vesk", "RV-Lumet"); the server remembers a
// stream's volume and device by its media role first, so each role keeps its own. Empty for
// TWaveStreamRole::Unnamed.
std::string SoundServerStreamProperties(TWaveStreamRole role);

// The service of the machine: ALSA. Created on first use, lives until the program ends.
IWaveService& SystemWaveService();

class TAlsaWaveService : public IWaveService {
public:
    TAlsaWaveService();
    ~TAlsaWaveService() override;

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
    // A stream of a role opens with the role's properties for a sound server's ALSA plugin (see
    // SoundServerStreamProperties); devices of other kinds ignore them.
    MMRESULT waveInOpenAs(TWaveStreamRole role, HWAVEIN* handle, unsigned device,
                          const WAVEFORMATEX& format, TWaveCallback callback,
                          std::uintptr_t instance) override;
    MMRESULT waveOutOpenAs(TWaveStreamRole role, HWAVEOUT* handle, unsigned device,
                           const WAVEFORMATEX& format, TWaveCallback callback,
                           std::uintptr_t instance) override;

    // The ALSA name an open handle was opened with (for logs and tests).
    static std::string OpenedName(TWaveDevice* h);

    class Device;

private:
    std::vector<TAlsaPcmEntry> List(bool capture);
    MMRESULT Open(bool capture, TWaveDevice** handle, unsigned device, const WAVEFORMATEX& format,
                  TWaveCallback callback, std::uintptr_t instance, TWaveStreamRole role);

    std::mutex m_;
    std::vector<TAlsaPcmEntry> in_, out_;
    bool inListed_ = false, outListed_ = false;
};
