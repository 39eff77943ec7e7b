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

TWaveOpenResult TWaveWindow::OpenIn(unsigned device, const WAVEFORMATEX& format,
                                    TWaveStreamRole role) {
    return OpenDirection(true, device, format, role);
}

TWaveOpenResult TWaveWindow::OpenOut(unsigned device, const WAVEFORMATEX& format,
                                     TWaveStreamRole role) {
    return OpenDirection(false, device, format, role);
}

TWaveOpenResult TWaveWindow::OpenDirection(bool capture, unsigned device,
                                           const WAVEFORMATEX& format, TWaveStreamRole role) {
    TOpened& opened = capture ? in_ : out_;
    opened = {device, {}, format, role};
    if (!capture)
        outOpened_ = true;
    (capture ? reopened_.In : reopened_.Out) = false;
    const TWaveOpenResult r = capture ? WaveIn.Open(device, format, this, role)
                                      : WaveOut.Open(device, format, this, role);
    bool& lost = capture ? lost_.In : lost_.Out;
    // The name from the list the open used (an open lists the devices when none are yet).
    WAVECAPS caps;
    IWaveService& service = WaveIn.Service();
    if (device != WAVE_MAPPER &&
        (capture ? service.waveInGetDevCapsA(device, caps)
                 : service.waveOutGetDevCapsA(device, caps)) == MMSYSERR_NOERROR)
        opened.Name = caps.szPname;
    if (r == TWaveOpenResult::Ok)
        lost = false;
    else if (DevicesLost())
        lost = true; // not back yet: opened again with the others
    return r;
}

TDeviceDirections TWaveWindow::CloseFailedDevices(bool* reopened) {
    TDeviceDirections failed;
    failed.Out = WaveOut.IsOpen() && OutputFailed();
    failed.In = WaveIn.IsOpen() && InputFailed();
    if (reopened != nullptr)
        *reopened = failed.Any() && (!failed.In || JustReopened(true)) &&
                    (!failed.Out || JustReopened(false));
    // Without capture nothing is written to the output, so it would never show that it has
    // failed too (as it has when both are on the sound server that stopped): it is closed and
    // opened again with the input.
    if (failed.In && WaveOut.IsOpen())
        failed.Out = true;
    if (failed.Out) {
        WaveOut.Close();
        lost_.Out = true;
    }
    if (failed.In) {
        WaveIn.Close();
        lost_.In = true;
    }
    if (failed.Any())
        losing_ = true;
    return failed;
}

bool TWaveWindow::JustReopened(bool capture) const {
    if (!(capture ? reopened_.In : reopened_.Out))
        return false;
    const TOpened& opened = capture ? in_ : out_;
    const std::uint64_t moved =
        capture ? WaveIn.Status().BytesRecorded : WaveOut.Status().BytesTaken;
    return moved < static_cast<std::uint64_t>(opened.Format.nAvgBytesPerSec) * kRecoveredMs / 1000;
}

bool TWaveWindow::FindAgain(bool capture, TOpened& opened) {
    if (opened.Device == WAVE_MAPPER || opened.Name.empty())
        return true; // the default device, or one whose name was never known
    IWaveService& service = WaveIn.Service();
    const unsigned count = capture ? service.waveInGetNumDevs() : service.waveOutGetNumDevs();
    for (unsigned n = 0; n < count; ++n) {
        WAVECAPS caps;
        const MMRESULT r =
            capture ? service.waveInGetDevCapsA(n, caps) : service.waveOutGetDevCapsA(n, caps);
        if (r == MMSYSERR_NOERROR && caps.szPname == opened.Name) {
            opened.Device = n;
            return true;
        }
    }
    return false;
}

TDeviceDirections TWaveWindow::ReopenLostDevices(bool input, bool closedOutput) {
    TDeviceDirections opened;
    if ((lost_.Out || (closedOutput && OutputToReopen())) && !WaveOut.IsOpen() &&
        FindAgain(false, out_) &&
        WaveOut.Open(out_.Device, out_.Format, this, out_.Role) == TWaveOpenResult::Ok) {
        lost_.Out = false;
        reopened_.Out = true;
        opened.Out = true;
    }
    if (input && lost_.In && !WaveIn.IsOpen() && FindAgain(true, in_) &&
        WaveIn.Open(in_.Device, in_.Format, this, in_.Role) == TWaveOpenResult::Ok) {
        lost_.In = false;
        reopened_.In = true;
        opened.In = true;
    }
    losing_ = lost_.Any();
    return opened;
}
