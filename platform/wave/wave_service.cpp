/*
 * Builds the stereo 16-bit PCM stream format and checks whether a given format is one the backends
 * can open.
 */
#include "platform/wave/wave_service.h"

WAVEFORMATEX StereoPcm16Format(std::uint32_t rate) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.wBitsPerSample = 16;
    f.nSamplesPerSec = rate;
    // Bytes per frame: 16 / 8 * 2 channels = 4; at 48000 frames/s the next line gives 192000
    // bytes/s.
    f.nBlockAlign = static_cast<std::uint16_t>(f.wBitsPerSample / 8 * f.nChannels);
    f.nAvgBytesPerSec = f.wBitsPerSample / 8 * rate * f.nChannels;
    f.cbSize = 0;
    return f;
}

bool PcmFormatSupported(const WAVEFORMATEX& f) {
    // The frame must be exactly two bytes per channel, so 2 channels need nBlockAlign 4.
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.wBitsPerSample == 16 &&
           f.nBlockAlign == f.nChannels * 2 && f.nSamplesPerSec > 0;
}
