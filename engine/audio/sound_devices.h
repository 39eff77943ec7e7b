// Folder engine/audio: the block loop both programs share (rings, callbacks, message handlers),
// the device lists and the transceiver's sound devices. Uses engine/dsp, state/, common/,
// platform/wave and platform/app.
//
// The sound devices of the transceiver: one capture device delivering 50 ms blocks of I/Q and
// one playback device (the speaker while receiving, the I/Q output while transmitting), and
// the block handlers that drive the whole program.
//
// The signal chains, the raw recorder and the raw player are reached through BlockHost; until a
// host is set the block loop runs (and is tested) on its own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/block_host.h"
#include "engine/audio/wave_window.h"
#include "platform/app/notifier.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

// The names the transceiver shows and saves for the system's default devices (list entry 0).
inline constexpr const char* kDefaultInputText = "Default input device";
inline constexpr const char* kDefaultOutputText = "Default output device";
// The line after a device box's text that names the device; the name follows.
inline constexpr const char* kDeviceLineText = "\nDevice: ";
// The line of a device box that says why the device did not open; the reason follows.
inline constexpr const char* kReasonLineText = "\nReason: ";
// Why a device did not open, from what the sound service answered its open (MMSYSERR_NOERROR:
// it opened, but a buffer failed).
std::string OpenFailureReason(MMRESULT result);
inline constexpr const char* kOpenRefusedReason =
    "the sound system refused it or did not answer in time (a device that is busy, unplugged or "
    "stalled, or a sound server that is not running)";

class TSoundDevices : public TWaveWindow {
public:
    TSoundDevices(IWaveService& service, INotifier& notifier, MainWindowState& state,
                  TSharedState& shared);

    // Where the blocks go (non-owning, never null; a do-nothing host until one is set).
    IBlockHost* BlockHost;

    // Capture: list index 0 = the system's default device, n = the n-th listed device, opened as
    // a stream of the role (the I/Q input or the microphone). Shows "Can not open the recoding
    // device" or "Can not get the buffer" and returns false when it fails (no box while devices
    // are lost: the device is then lost too); the device is then closed. The box goes on with a
    // line naming the device when `name` is given (the listed name) and one with the reason.
    bool OpenWaveIn(int device, TWaveStreamRole role = TWaveStreamRole::Unnamed,
                    const std::string& name = {});
    // Playback, numbered the same (the speaker or the I/Q output); "Can not open the play device"
    // or "Can not get the buffer", with the lines of the device and the reason as for capture;
    // no box while devices are lost.
    bool OpenWaveOut(int device, TWaveStreamRole role = TWaveStreamRole::Unnamed,
                     const std::string& name = {});
    // Closes playback; the output is no longer held.
    void CloseWaveOut();
    // Queues one block of 2400 interleaved stereo frames (9600 bytes) for playback. Nothing
    // happens without an open playback device or while the output is held; when all 16
    // buffers are still queued the block is dropped and counted (DroppedOutBlocks).
    void WriteOutBuffer(const std::int16_t* block);
    // Nothing more is written to the playback device until it is closed or opened again,
    // without a call to the device: a transmission that ends stops its audio at once, before
    // the radio is unkeyed and before any device command (which may wait for a device that
    // does not answer).
    void HoldOutput() { outputHeld_ = true; }
    bool OutputHeld() const { return outputHeld_; }
    std::uint64_t DroppedOutBlocks() const { return WaveOut.Dropped(); }

    // The device calls other parts make on the open devices (nothing when closed).
    void StopWaveIn() { WaveIn.Stop(); }
    void StartWaveIn() { WaveIn.Start(); }
    void PauseWaveOut() { WaveOut.Pause(); }
    void ResetWaveOut() { WaveOut.Reset(); }

    // Sample rate, block geometry and formats; then the receiver's first filter designs.
    void ApplySampleRate();
    int SampleRateHz = 48000; // the integer copy the tuning code uses
    WAVEFORMATEX WaveInFormat = StereoPcm16Format();
    WAVEFORMATEX WaveOutFormat = StereoPcm16Format();
    int BlockBytes = kBlockBytes;

    // The block handlers (main thread).
    void ProcessBuffer();
    void PlaybackDone();

    void OnCaptureBlock() override { ProcessBuffer(); }
    void OnPlaybackDone() override { PlaybackDone(); }

    // The notifier of the error boxes; a test may put a recording one in place.
    INotifier* Notify;

private:
    // The box of a device that did not open (none while devices are lost); false.
    bool OpenFailed(const char* text, const std::string& name, MMRESULT result);

    MainWindowState& state_;
    TSharedState& shared_;
    bool outputHeld_ = false;
};
