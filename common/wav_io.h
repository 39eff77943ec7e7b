// Block-wise reading of 16-bit sample files (WAV with a checked header, or headerless frames)
// and writing of 16-bit PCM WAV files, for the developer tools and the recorders.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// Format of a sample file.
struct TSampleFormat {
    int Channels = 2;
    int Rate = 48000;
};

// Bytes of the canonical header of a 16-bit PCM WAV file.
inline constexpr int kWavHeaderBytes = 44;
// Largest data size the header can state (its RIFF size, 36 + data, is a 32-bit number).
inline constexpr std::uint32_t kWavMaxDataBytes = 0xFFFFFFFFu - 36;

// The 44-byte header of a 16-bit PCM WAV file of `format` whose "data" chunk holds dataBytes
// (at most kWavMaxDataBytes; more is stated as that): "RIFF", 36 + dataBytes, "WAVE", a 16-byte
// "fmt " chunk (PCM, channels, rate, byte rate, block align, 16 bits), "data", dataBytes; all
// numbers little-endian.
std::array<std::uint8_t, kWavHeaderBytes> WavHeaderBytes(TSampleFormat format,
                                                         std::uint32_t dataBytes);

// Reads 16-bit little-endian frames from a WAV file (validated header) or from headerless
// frames of a given channel count.
class TSampleReader {
public:
    TSampleReader() = default;
    TSampleReader(const TSampleReader&) = delete;
    TSampleReader& operator=(const TSampleReader&) = delete;
    ~TSampleReader();

    // Opens a WAV file: RIFF/WAVE, a "fmt " chunk of PCM (format 1, or the extensible format
    // with the PCM sub-format) with 16-bit samples and a block alignment that matches the
    // channel count, then a "data" chunk; every chunk must lie within the file. A "data" size
    // of 0 or 0xFFFFFFFF (a header never finished) means the samples run to the end of the
    // file. Returns false with a message in Error() when the file cannot be read or is not
    // such a file; the caller checks channels and rate.
    bool OpenWav(const std::string& path);
    // Opens a file of headerless 16-bit frames with the given channel count.
    bool OpenRaw(const std::string& path, int channels);

    const TSampleFormat& Format() const { return format_; }
    const std::string& Error() const { return error_; }

    // Reads up to `frames` frames into out (frames * channels samples); returns the number of
    // whole frames read, fewer only at the end of the data or on a read error, 0 there.
    int Read(std::int16_t* out, int frames);
    // True once a read failed (not the end of the data); Error() then says why.
    bool ReadFailed() const { return readFailed_; }

private:
    bool Fail(const std::string& message);

    std::FILE* file_ = nullptr;
    std::string path_;
    TSampleFormat format_;
    std::uint64_t remaining_ = 0; // bytes of sample data left
    std::string error_;
    bool readFailed_ = false;
};

// Writes a 16-bit PCM WAV file; the sizes in the header are filled in by Close().
class TWavWriter {
public:
    TWavWriter() = default;
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;
    ~TWavWriter();

    // Creates the file; false when it cannot be created.
    bool Open(const std::string& path, TSampleFormat format);
    // Appends frames (frames * channels samples); false on a write error.
    bool Write(const std::int16_t* samples, int frames);
    // Completes the header and closes; false on a write error, here or earlier.
    bool Close();

private:
    std::FILE* file_ = nullptr;
    TSampleFormat format_;
    std::uint64_t bytes_ = 0;
    bool ok_ = true;
};

// True when both paths name one existing file (the same file system object, links followed), so
// that writing the one would destroy the other; false when either does not exist.
bool IsSameFile(const std::string& a, const std::string& b);
