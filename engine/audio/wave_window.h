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

    // The handlers the messages run (main thread): rvvesk's ProcessBuffer and PlaybackDone,
    // rvlumet's AnalyzeBuffer and MonitorBufferDone.
    virtual void OnCaptureBlock() = 0;
    virtual void OnPlaybackDone() = 0;
};
