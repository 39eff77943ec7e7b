// Minimal RIFF/WAVE PCM reading and writing for the analyser's developer tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A 16-bit PCM recording, its samples interleaved.
struct WavData {
    int Channels = 0;
    int Rate = 0;
    std::vector<std::int16_t> Samples;
};

// Reads a WAV file and checks its header before using it: RIFF/WAVE, a "fmt " chunk of PCM
// (format 1, or the extensible format with the PCM sub-format), 16 bits, a block alignment that
// matches the channel count, and a "data" chunk that lies within the file. On failure returns
// false with a readable reason in error.
bool ReadWavFile(const std::string& path, WavData& wav, std::string& error);

// Writes 16-bit PCM stereo or mono frames as they come, and fixes the header's sizes on Close.
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    bool Open(const std::string& path, int channels, int rate, std::string& error);
    bool Write(const std::int16_t* samples, std::size_t count);
    bool Close(std::string& error);

private:
    std::FILE* file_ = nullptr;
    std::uint32_t dataBytes_ = 0;
    bool failed_ = false;
};
