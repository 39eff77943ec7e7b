#include "engine/audio/wave_window.h"

TWaveWindow::TWaveWindow(IWaveService& service, TWaveRingSizes sizes)
    : WaveIn(service, sizes.InBuffers, sizes.BufferBytes),
      WaveOut(service, sizes.OutBuffers, sizes.BufferBytes) {}

TWaveWindow::~TWaveWindow() {
    // The window's own parts are gone by now: the buffers the closes return must not post to it.
    WaveIn.DetachSink();
    WaveOut.DetachSink();
    WaveIn.Close();
    WaveOut.Close();
}

bool TWaveWindow::DispatchWave(TMessage& msg) {
    switch (msg.Msg) {
    case WM_WAVEIN_DATA:
        WMWaveInData(msg);
        return true;
    case WM_WAVEOUT_DONE:
        WMWaveOutDone(msg);
        return true;
    default:
        return false;
    }
}

void TWaveWindow::WMWaveInData(TMessage& msg) {
    if (WaveIn.IsCurrent(static_cast<std::uint32_t>(msg.WParam)))
        OnCaptureBlock();
}

void TWaveWindow::WMWaveOutDone(TMessage& msg) {
    (void)msg;
    OnPlaybackDone();
}

bool TWaveWindow::CloseWaveIn() {
    WaveIn.Close();
    return true;
}
