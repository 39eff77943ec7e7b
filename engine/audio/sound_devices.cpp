/*
 * Implements the transceiver's sound devices on top of the shared wave window. Opens capture and
 * playback in the stereo 16-bit format that ApplySampleRate sets. A failed open becomes an error
 * box through Notify, unless devices are lost. Each capture block the window delivers goes to
 * BlockHost to be recorded and then transmitted or received. Playback goes through WriteOutBuffer,
 * which HoldOutput silences until the next open or close.
 */
#include "engine/audio/sound_devices.h"

namespace {

// The host BlockHost points to from construction, so the block handlers can run before a real host
// is set.
TNullBlockHost NullBlockHost;

constexpr const char* kCanNotOpenRecording = "Can not open the recoding device";
constexpr const char* kCanNotGetBuffer = "Can not get the buffer";
constexpr const char* kCanNotOpenPlay = "Can not open the play device";

} // namespace

TSoundDevices::TSoundDevices(IWaveService& service, INotifier& notifier, MainWindowState& state,
                             TSharedState& shared)
    : TWaveWindow(service, kVeskRings), BlockHost(&NullBlockHost), Notify(&notifier), state_(state),
      shared_(shared) {}

// The BufferFailed paths pass MMSYSERR_NOERROR, because the device did open there; any result not
// listed gets the general refusal text.
std::string OpenFailureReason(MMRESULT result) {
    switch (result) {
    case MMSYSERR_NOERROR:
        return "it opened, but its buffers could not be prepared or queued";
    case MMSYSERR_BADDEVICEID:
        return "it is no longer in the list of devices";
    case WAVERR_BADFORMAT:
        return "it does not take 16-bit stereo at 48000 Hz";
    case MMSYSERR_NOMEM:
        return "out of memory";
    default:
        return kOpenRefusedReason;
    }
}

// Builds text, then "\nDevice: " and the name, then "\nReason: " and the reason. An empty name
// drops the device line. The result is false in every case, so the open methods can return it
// directly.
bool TSoundDevices::OpenFailed(const char* text, const std::string& name, MMRESULT result) {
    if (!DevicesLost())
        Notify->Error(text + (name.empty() ? std::string() : kDeviceLineText + name) +
                      kReasonLineText + OpenFailureReason(result));
    return false;
}

bool TSoundDevices::OpenWaveIn(int device, TWaveStreamRole role, const std::string& name) {
    // The list index is mapped first: 0 goes to WAVE_MAPPER, and entry 3 goes to service device 2.
    switch (OpenIn(WaveDeviceNumber(device), WaveInFormat, role)) {
    case TWaveOpenResult::Ok:
        return true;
    case TWaveOpenResult::OpenFailed:
        return OpenFailed(kCanNotOpenRecording, name, WaveIn.LastOpenResult());
    case TWaveOpenResult::BufferFailed:
        return OpenFailed(kCanNotGetBuffer, name, MMSYSERR_NOERROR);
    }
    // Reached only for a value outside the three results.
    return false;
}

bool TSoundDevices::OpenWaveOut(int device, TWaveStreamRole role, const std::string& name) {
    // Cleared before the open, so a held output does not stay silent on the next device, even when
    // this open fails.
    outputHeld_ = false;
    switch (OpenOut(WaveDeviceNumber(device), WaveOutFormat, role)) {
    case TWaveOpenResult::Ok:
        return true;
    case TWaveOpenResult::OpenFailed:
        return OpenFailed(kCanNotOpenPlay, name, WaveOut.LastOpenResult());
    case TWaveOpenResult::BufferFailed:
        return OpenFailed(kCanNotGetBuffer, name, MMSYSERR_NOERROR);
    }
    return false;
}

void TSoundDevices::CloseWaveOut() {
    outputHeld_ = false;
    WaveOut.Close();
}

void TSoundDevices::WriteOutBuffer(const std::int16_t* block) {
    if (block != nullptr && !outputHeld_)
        WaveOut.Write(block);
}

void TSoundDevices::ApplySampleRate() {
    // The rate is set to 48000 Hz, whatever was chosen before.
    state_.SampleRate = 48000.0;
    SampleRateHz = 48000;
    shared_.FramesPerBlock = kFramesPerBlock;
    shared_.AudioPerBlock = kAudioPerBlock;
    constexpr int kBits = 16, kChannels = 2;
    BlockHost->DesignRateFilters();
    // For example, with 2400 frames per block: 2400 * 2 * 16 / 8 = 9600 bytes.
    BlockBytes = shared_.FramesPerBlock * kChannels * kBits / 8;
    WaveInFormat = StereoPcm16Format(static_cast<std::uint32_t>(SampleRateHz));
    WaveOutFormat = WaveInFormat;
}

void TSoundDevices::ProcessBuffer() {
    if (WaveIn.Current() == nullptr)
        return; // no capture device, or nothing returned yet
    // While a raw file plays the live block is not used, but its buffer still goes back to the
    // device so the ring keeps all its buffers.
    if (state_.RawPlayFile != nullptr) {
        // Requeue advances the index, so the next capture notification looks at the following
        // buffer.
        WaveIn.Requeue();
        return;
    }
    // The block is handed on from a copy taken as its buffer goes back to the device, so the
    // device can never overwrite it while it is recorded and processed.
    shared_.BlockData = reinterpret_cast<const std::int16_t*>(WaveIn.TakeCurrent());
    BlockHost->RecordRawBlock();
    if (state_.Transmitting)
        BlockHost->TransmitBlock();
    else
        BlockHost->ReceiveBlock();
}

void TSoundDevices::PlaybackDone() {
    // Runs for every posted playback return, whatever device generation it came from.
    BlockHost->PlayRawStep();
}
