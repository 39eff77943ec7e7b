/*
 * Reads a whole RIFF/WAVE file into memory and walks its chunks in order, accepting only 16-bit
 * integer PCM, plain or extensible, and copying out the samples of the first data chunk. WavWriter
 * writes a 44-byte PCM header with zeroed sizes in Open, appends little-endian samples in Write
 * and patches both sizes in Close, so calls must go Open, Write, then Close. A failed header or
 * sample write sets failed_, which makes later Writes return false and Close report the error.
 */
#include "wav_file.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

std::uint32_t Le32(const unsigned char* p) {
    // Only the top byte is cast to 32 bits, so shifting it by 24 cannot reach an int's sign bit;
    // bytes 10 00 00 00 give 16.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void PutLe32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}
void PutLe16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

} // namespace

bool ReadWavFile(const std::string& path, WavData& wav, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    const std::size_t size = bytes.size();
    const unsigned char* b = bytes.data();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        error = path + " is not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    int bits = 0;
    int align = 0;
    std::size_t pos = 12;
    // A chunk is read only while its 8-byte header, an id and a length, fits in the file.
    while (pos + 8 <= size) {
        const unsigned char* chunk = b + pos;
        const std::uint32_t length = Le32(chunk + 4);
        const std::size_t body = pos + 8;
        // Compared by subtraction, so an oversized length cannot overflow body + length; body is
        // at most size here.
        if (length > size - body) {
            error = path + ": chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                error = path + ": format chunk too short";
                return false;
            }
            const std::uint16_t format = Le16(b + body);
            wav.Channels = Le16(b + body + 2);
            const std::uint32_t rate = Le32(b + body + 4);
            align = Le16(b + body + 12);
            bits = Le16(b + body + 14);
            bool pcm = format == kFormatPcm;
            // The extensible sub-format starts at offset 24, and its first two bytes hold the real
            // format tag; an extensible chunk shorter than 40 bytes keeps pcm false and is
            // rejected.
            if (format == kFormatExtensible && length >= 40) {
                pcm = Le16(b + body + 24) == kFormatPcm; // first two bytes of the sub-format
            }
            if (!pcm) {
                error = path + ": not PCM";
                return false;
            }
            if (rate > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
                error = path + ": bad sample rate";
                return false;
            }
            wav.Rate = static_cast<int>(rate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = path + ": data before the format chunk";
                return false;
            }
            // Each frame must be exactly two bytes per channel, e.g. 4 bytes for stereo.
            if (bits != 16 || wav.Channels < 1 || align != 2 * wav.Channels) {
                error = path + ": not 16-bit PCM";
                return false;
            }
            // A trailing odd byte and a partial frame are dropped: a 10-byte stereo chunk gives 5
            // samples, trimmed to 4.
            const std::size_t count = length / 2;
            wav.Samples.resize(count - count % static_cast<std::size_t>(wav.Channels));
            for (std::size_t i = 0; i < wav.Samples.size(); ++i) {
                wav.Samples[i] = static_cast<std::int16_t>(Le16(b + body + 2 * i));
            }
            // Reading stops at the first data chunk; any chunks after it are ignored.
            return true;
        }
        // An odd length skips one pad byte, e.g. a 3-byte chunk advances pos by 12.
        pos = body + length + (length & 1); // chunks are padded to an even length
    }
    error = path + (haveFormat ? ": no data chunk" : ": no format chunk");
    return false;
}

WavWriter::~WavWriter() {
    // The sizes are patched only by Close, so a writer destroyed while open leaves them zero.
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool WavWriter::Open(const std::string& path, int channels, int rate, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    std::array<unsigned char, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutLe32(h.data() + 16, 16);
    PutLe16(h.data() + 20, kFormatPcm);
    PutLe16(h.data() + 22, static_cast<std::uint16_t>(channels));
    PutLe32(h.data() + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second: 48000 Hz stereo gives 48000 * 2 * 2 = 192000.
    PutLe32(h.data() + 28, static_cast<std::uint32_t>(rate * channels * 2));
    PutLe16(h.data() + 32, static_cast<std::uint16_t>(channels * 2));
    PutLe16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
    return true;
}

bool WavWriter::Write(const std::int16_t* samples, std::size_t count) {
    if (file_ == nullptr || failed_) {
        return false;
    }
    std::vector<unsigned char> out(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        PutLe16(out.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
    }
    if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() ||
        dataBytes_ > std::numeric_limits<std::uint32_t>::max() - 44 - out.size()) {
        failed_ = true;
        return false;
    }
    dataBytes_ += static_cast<std::uint32_t>(out.size());
    return true;
}

bool WavWriter::Close(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    unsigned char size[4];
    bool ok = !failed_;
    // The RIFF size counts everything after its own 8-byte header: 36 header bytes plus the data.
    PutLe32(size, 36 + dataBytes_);
    ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    PutLe32(size, dataBytes_);
    ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    // fclose runs even when an earlier step failed, so the file is always released.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
        error = "cannot write the monitor WAV";
    }
    return ok;
}
