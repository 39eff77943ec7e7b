// The sound-device half of a main window that both programs share: the capture and playback
// rings, the two message handlers and CloseWaveIn.
//
// The block loop: a service thread returns a buffer -> WaveInProc / WaveOutProc posts
// WM_WAVEIN_DATA / WM_WAVEOUT_DONE with the device's generation -> the window's Dispatch calls
// WMWaveInData / WMWaveOutDone in the main thread -> OnCaptureBlock / OnPlaybackDone, there and
// then. The posted message is the only hand-off between threads: it is delivered in the order
// posted, by every event loop of the main thread (the application's, a nested pump of a waiting
// handler, a modal box), so blocks run in order inside those too. A capture notification of a
// device that has been closed since (another generation) is dropped there and never taken as a
// block of the next device. Playback notifications reach OnPlaybackDone whatever their
// generation: they index no ring, and the raw player relies on every returned buffer (reset
// ones too) running its step while its ring posts them (TWaveOutRing::PostReturns).
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/wave_rings.h"
#include "platform/app/post_message.h"

struct TWaveRingSizes {
    int BufferBytes; // bytes of one buffer (one block)
    int InBuffers;   // capture ring
    int OutBuffers;  // playback ring
};

// rvvesk: 50 ms blocks of 2400 stereo frames, 32 capture and 16 playback buffers.
inline constexpr TWaveRingSizes kVeskRings{9600, 32, 16};
// rvlumet: 100 ms blocks of 4800 stereo frames, 32 capture and 32 monitor buffers.
inline constexpr TWaveRingSizes kLumetRings{19200, 32, 32};

// A lost device is opened again this often, ms.
inline constexpr int kReopenPeriodMs = 1500;
// A device opened again after a loss that has then moved this much audio, ms, runs again: a
// later failure of it is a new loss, said again.
inline constexpr int kRecoveredMs = 3000;

// The two directions, for what concerns both devices at once.
struct TDeviceDirections {
    bool In = false;  // capture
    bool Out = false; // playback
    bool Any() const { return In || Out; }
};

class TWaveWindow : public IWaveMessageSink {
public:
    TWaveWindow(IWaveService& service, TWaveRingSizes sizes);
    // Closes devices still open, posting nothing more. A window whose service delivers on its
    // own thread closes them in its own destructor, while it can still take a notification.
    ~TWaveWindow() override;

    TWaveInRing WaveIn;   // capture ring and handle
    TWaveOutRing WaveOut; // playback ring and handle

    // Dispatch of the two posted messages; false for any other message.
    bool DispatchWave(TMessage& msg);
    void WMWaveInData(TMessage& msg);
    void WMWaveOutDone(TMessage& msg);

    // Stops and closes capture; does nothing when it is not open. Always true.
    bool CloseWaveIn();

    // Opens capture (queued, started) or playback on a service device number (WAVE_MAPPER the
    // default) as a stream of the role, and remembers the device, format and role for
    // ReopenLostDevices. Either closes its direction first.
    TWaveOpenResult OpenIn(unsigned device, const WAVEFORMATEX& format,
                           TWaveStreamRole role = TWaveStreamRole::Unnamed);
    TWaveOpenResult OpenOut(unsigned device, const WAVEFORMATEX& format,
                            TWaveStreamRole role = TWaveStreamRole::Unnamed);

    // Lost devices. A device whose service has given it up (a sound server that stopped, a
    // device that stalls) is lost: the window closes it and opens it again every
    // kReopenPeriodMs until it works, so the program comes back by itself. While a loss runs
    // (from BeginLoss, or from the first device found failed, until no device is lost) a device
    // that does not open is lost too, and its open says nothing.
    //
    // The capture or playback device open now has failed.
    bool InputFailed() const { return WaveIn.Status().ReadError != MMSYSERR_NOERROR; }
    bool OutputFailed() const { return WaveOut.Status().WriteError != MMSYSERR_NOERROR; }
    // A loss begins (a failure found by another part, such as the transmit sequence).
    void BeginLoss() { losing_ = true; }
    // The loss is over unless a device is lost (after a sequence opened the devices again).
    void SettleLoss() { losing_ = lost_.Any(); }
    bool DevicesLost() const { return losing_ || lost_.Any(); }
    // The directions lost now.
    TDeviceDirections Lost() const { return lost_; }
    // Closes each open device that has failed and marks it lost (a loss begins), and the output
    // with a failed input (it has nothing to play until the input is back); the directions
    // closed. `reopened` tells whether each device that failed had been opened by
    // ReopenLostDevices and had not run again for kRecoveredMs since (a device that fails again
    // right after coming back is no news; one that ran again for a few seconds is).
    TDeviceDirections CloseFailedDevices(bool* reopened = nullptr);
    // Opens each lost device again (the output first; the input only with `input`); the
    // directions that opened. The loss ends once no device is lost. A device is opened again
    // by the name it had when it was opened, never in place of another. With `closedOutput`, an
    // output that was opened once and is closed now (by any path: an open that failed, a close
    // of its own) is opened again with them, without counting as lost.
    TDeviceDirections ReopenLostDevices(bool input, bool closedOutput = false);
    // An output that was opened once is closed now and not lost: ReopenLostDevices tries it.
    bool OutputToReopen() const { return outOpened_ && !WaveOut.IsOpen(); }

    // The handlers the messages run (main thread): rvvesk's ProcessBuffer and PlaybackDone,
    // rvlumet's AnalyzeBuffer and MonitorBufferDone.
    virtual void OnCaptureBlock() = 0;
    virtual void OnPlaybackDone() = 0;

private:
    TWaveOpenResult OpenDirection(bool capture, unsigned device, const WAVEFORMATEX& format,
                                  TWaveStreamRole role);

    struct TOpened {
        unsigned Device = WAVE_MAPPER;
        std::string Name; // the listed name of Device when it was opened
        WAVEFORMATEX Format{};
        TWaveStreamRole Role = TWaveStreamRole::Unnamed;
    };
    // The device opened again is the one opened first, never another that took its number in
    // a list made since: its number is looked up again by its name. False when it is not
    // listed now (it stays lost, and is tried again).
    bool FindAgain(bool capture, TOpened& opened);
    // The device of the direction opened again after a loss has not run again for
    // kRecoveredMs since.
    bool JustReopened(bool capture) const;

    TOpened in_, out_;           // what each direction was opened with last
    bool outOpened_ = false;     // an output has been opened (out_ holds it)
    TDeviceDirections lost_;     // lost and not open again
    TDeviceDirections reopened_; // the open device was opened by ReopenLostDevices
    bool losing_ = false;
};
