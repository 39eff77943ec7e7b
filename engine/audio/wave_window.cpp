#include "engine/audio/wave_window.h"

TWaveWindow::TWaveWindow(IWaveService& service, TWaveRingSizes sizes)
    : WaveIn(service, sizes.InBuffers, sizes.BufferBytes),
      WaveOut(service, sizes.OutBuffers, sizes.BufferBytes),
      alive_(std::make_shared<TWaveWindow*>(this)) {}

TWaveWindow::~TWaveWindow() {
    alive_.reset(); // pending synchronised calls find the window gone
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
    new TWaveInThread(this, static_cast<std::uint32_t>(msg.WParam));
}

void TWaveWindow::WMWaveOutDone(TMessage& msg) {
    (void)msg;
    new TWaveOutThread(this);
}

bool TWaveWindow::CloseWaveIn() {
    WaveIn.Close();
    return true;
}

TWaveInThread::TWaveInThread(TWaveWindow* form, std::uint32_t generation)
    : Form(form->Alive()), Generation(generation) {
    FreeOnTerminate = true;
    Resume();
}

void TWaveInThread::Execute() {
    Synchronize([this] {
        if (auto alive = Form.lock(); alive && (*alive)->WaveIn.IsCurrent(Generation))
            (*alive)->OnCaptureBlock();
    });
}

TWaveOutThread::TWaveOutThread(TWaveWindow* form) : Form(form->Alive()) {
    FreeOnTerminate = true;
    Resume();
}

void TWaveOutThread::Execute() {
    Synchronize([this] {
        if (auto alive = Form.lock())
            (*alive)->OnPlaybackDone();
    });
}
