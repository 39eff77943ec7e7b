// The WAV recorder: what the operator hears (the receiver's audio, low-passed at 4 kHz and taken
// down from 24 kHz to 8 kHz) or says (the microphone at 8 kHz while transmitting), as a 16-bit
// mono 8000 Hz PCM WAV file in the "Wav" folder, named after the operating frequency. The sizes
// in its header are patched after every block, so the file is complete whenever it ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/dsp/biquad.h"
#include "recording/recording_host.h"
#include "state/block_geometry.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

inline constexpr int kWavRate = 8000; // samples per second
inline constexpr int kWavChannels = 1;
inline constexpr int kWavPerBlock = 400; // samples per 50 ms block
inline constexpr int kWavBlockBytes = kWavPerBlock * 2;
inline constexpr int kWavDecimation = 3;      // 24 kHz receiver audio to 8 kHz
inline constexpr int kWavLowPassSections = 4; // Butterworth order 8
inline constexpr double kWavLowPassKHz = 4.0;
inline constexpr double kWavLowPassRateKHz = 24.0;

class TWavRecorder {
public:
    // The file lives in shared.WavRecFile (null while idle); the blocks come from
    // shared.RecordBlock. Designs WavLowPass.
    TWavRecorder(MainWindowState& form, TSharedState& shared, IRecordingHost& host);
    TWavRecorder(const TWavRecorder&) = delete;
    TWavRecorder& operator=(const TWavRecorder&) = delete;

    // The WAV button: stops a recording that runs, else starts one; then the button's image.
    void ToolButton50Click();
    // Creates "<Wav>/yyyymmdd_hhmmss_<operating kHz>.wav" (or "_2", ...) with a header of empty
    // sizes. False, with nothing else changed, and an error box that names the file and the
    // reason, when no file can be created or its header cannot be written (the file is removed).
    bool StartWavRecord();
    // Closes the file; its sizes are already in place.
    void StopWavRecord();
    // One block, nothing while idle. Receiving: the 1200 samples of RecordBlock (24 kHz) through
    // WavLowPass, every third kept; transmitting: its 400 samples (8 kHz). Each sample limited
    // to +-32767 (NaN as 0) and truncated toward zero; 800 bytes appended, the sizes patched.
    // A failed write stops the recording with an error box, the file cut back to its whole
    // blocks; a block that would take the RIFF size past 32 bits stops it before the write.
    void RecordAudioBlock(bool receiving);

    bool Recording() const { return shared_.WavRecFile != nullptr; }
    const std::string& FileName() const { return fileName_; }
    std::uint32_t WavBlocks() const { return WavBlocks_; }
    TBiquadFilter<kWavLowPassSections> WavLowPass; // delay values kept across recordings

private:
    bool WriteWavHeader(int rate, int channels);
    bool WriteWavData(const std::uint8_t* bytes, std::size_t count);
    bool PatchWavSizes(std::uint32_t dataBytes);
    // Ends the recording after a failed write; error is its errno (0 when none was set).
    void FailWrite(int error);

    MainWindowState& form_;
    TSharedState& shared_;
    IRecordingHost& host_;
    std::string fileName_;
    std::uint32_t WavBlocks_ = 0;   // blocks appended
    std::uint32_t validBlocks_ = 0; // blocks appended and counted in the header on disk
    std::array<std::int16_t, kAudioPerBlock> work_{};
    std::array<std::uint8_t, kWavBlockBytes> bytes_{};
};
