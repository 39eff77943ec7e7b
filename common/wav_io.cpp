/*
 * Reads 16-bit sample frames from WAV or headerless files, and writes 16-bit PCM WAV files.
 * OpenWav walks the RIFF chunks from byte 12, checks the "fmt " chunk and stops at "data", so the
 * file is left at the first sample. Read then pulls interleaved frames two bytes at a time and
 * lowers remaining_. The writer puts a zeroed 44-byte header down on Open and counts the data
 * bytes in Write. Close seeks back and overwrites that header with WavHeaderBytes.
 */
#include "common/wav_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

constexpr std::uint16_t kWavePcm = 1;
constexpr std::uint16_t kWaveExtensible = 0xFFFE;
constexpr std::uint32_t kFmtBytes = 16;
constexpr std::uint32_t kFmtExtensibleBytes = 40;
constexpr int kMaxChannels = 8;
// FileBytes returns this when the file cannot seek, and OpenWav then skips its chunk-size bound
// check.
constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

// Builds the number from little-endian bytes whatever the host order, e.g. bytes 10 00 00 00 give
// 16.
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p) {
    // The bytes are promoted to int and the cast keeps 16 bits, e.g. FF FF gives 0xFFFF, which
    // Read casts to int16_t as -1.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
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

// The length of a seekable file, kUnknownSize for a stream; the position is left at the start.
std::uint64_t FileBytes(std::FILE* f) {
    // Seeking to the end and reading the position gives the length; a pipe fails the seek.
    if (std::fseek(f, 0, SEEK_END) != 0) {
        return kUnknownSize;
    }
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        return kUnknownSize;
    }
    return static_cast<std::uint64_t>(end);
}

} // namespace

TSampleReader::~TSampleReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// Closing the file here makes every later Read return 0. The result is always false, so callers
// can return it directly.
bool TSampleReader::Fail(const std::string& message) {
    error_ = message;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    return false;
}

bool TSampleReader::OpenRaw(const std::string& path, int channels) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return Fail("cannot open " + path + ": " + std::strerror(errno));
    }
    // Headerless frames carry no rate, so 48000 is assumed. The remaining count is unlimited, so
    // Read stops only when fread runs short.
    format_ = TSampleFormat{channels, 48000};
    remaining_ = std::numeric_limits<std::uint64_t>::max();
    return true;
}

bool TSampleReader::OpenWav(const std::string& path) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return Fail("cannot open " + path + ": " + std::strerror(errno));
    }
    const std::uint64_t fileBytes = FileBytes(file_);
    unsigned char riff[12];
    const bool whole = std::fread(riff, 1, sizeof riff, file_) == sizeof riff;
    // A short read without an error flag is a file under 12 bytes, reported below as not
    // RIFF/WAVE.
    if (!whole && std::ferror(file_) != 0) {
        return Fail("cannot read " + path + ": " + std::strerror(errno));
    }
    if (!whole || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return Fail(path + ": not a RIFF/WAVE file");
    }
    // Bytes consumed so far; each chunk's size is bounded by what is left of the file after this.
    std::uint64_t pos = sizeof riff;
    bool haveFmt = false;
    for (;;) {
        unsigned char head[8];
        if (std::fread(head, 1, sizeof head, file_) != sizeof head) {
            return Fail(path + (haveFmt ? ": no \"data\" chunk" : ": no \"fmt \" chunk"));
        }
        pos += sizeof head;
        const std::uint32_t size = Le32(head + 4);
        const bool isData = std::memcmp(head, "data", 4) == 0;
        // An unfinished "data" size runs to the end of the file; every other size must fit.
        const bool toTheEnd = isData && (size == 0 || size == 0xFFFFFFFFu);
        // Example: in a 100-byte file with pos 20, a chunk of size 200 exceeds the 80 bytes left
        // and is rejected.
        if (fileBytes != kUnknownSize && !toTheEnd && size > fileBytes - pos) {
            return Fail(path + ": chunk runs past the end of the file");
        }
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The plain 16-byte form, or the extensible one whose sub-format names PCM.
            unsigned char fmt[kFmtExtensibleBytes] = {};
            // At most 40 bytes are read. The zero-filled buffer leaves the extensible fields 0 for
            // a shorter chunk.
            const std::size_t want = std::min<std::size_t>(size, sizeof fmt);
            if (size < kFmtBytes || std::fread(fmt, 1, want, file_) != want) {
                return Fail(path + ": short \"fmt \" chunk");
            }
            int tag = Le16(fmt);
            if (tag == kWaveExtensible) {
                // The first two bytes of the sub-format, at offset 24, hold the real format tag. A
                // short extensible chunk yields 0 and is rejected.
                tag = size >= kFmtExtensibleBytes ? Le16(fmt + 24) : 0;
            }
            const int channels = Le16(fmt + 2);
            const std::uint32_t rate = Le32(fmt + 4);
            const int align = Le16(fmt + 12);
            const int bits = Le16(fmt + 14);
            if (tag != kWavePcm || bits != 16 || channels < 1 || channels > kMaxChannels ||
                align != channels * 2 || rate == 0 || rate > 1000000) {
                return Fail(path + ": not a 16-bit PCM WAV file");
            }
            format_ = TSampleFormat{channels, static_cast<int>(rate)};
            haveFmt = true;
            // The unread tail beyond 40 bytes plus the pad byte after an odd size. Size 18 gives
            // skip 0; size 41 gives 1 + 1 = 2.
            const long skip = static_cast<long>(size - want) + (size & 1);
            if (skip > 0 && std::fseek(file_, skip, SEEK_CUR) != 0) {
                return Fail(path + ": short \"fmt \" chunk");
            }
        } else if (isData) {
            if (!haveFmt) {
                return Fail(path + ": \"data\" before \"fmt \"");
            }
            // Returning here leaves the file at the first sample byte, so chunks after "data" are
            // never read.
            remaining_ = toTheEnd ? std::numeric_limits<std::uint64_t>::max() : size;
            return true;
        } else if (std::fseek(file_, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0) {
            return Fail(path + ": damaged chunk list");
        }
        pos += static_cast<std::uint64_t>(size) + (size & 1);
    }
}

int TSampleReader::Read(std::int16_t* out, int frames) {
    if (file_ == nullptr || frames <= 0) {
        return 0;
    }
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(format_.Channels) * 2;
    // Only whole frames are read. Example: 10 bytes left in stereo (4 bytes a frame) gives at most
    // 2 frames.
    const std::uint64_t want = std::min<std::uint64_t>(remaining_ / frameBytes, frames);
    std::array<unsigned char, 2> b{};
    int got = 0;
    for (; got < static_cast<int>(want); ++got) {
        for (int c = 0; c < format_.Channels; ++c) {
            // A plain end of file just ends the data. Only ferror sets readFailed_, and remaining_
            // = 0 makes later calls return 0.
            if (std::fread(b.data(), 1, 2, file_) != 2) {
                if (std::ferror(file_) != 0) {
                    readFailed_ = true;
                    error_ = "read error on " + path_ + ": " + std::strerror(errno);
                }
                remaining_ = 0;
                return got;
            }
            // Sample c of frame got, in channel-interleaved order.
            out[got * format_.Channels + c] = static_cast<std::int16_t>(Le16(b.data()));
        }
    }
    // Reached only when every wanted frame was read whole.
    remaining_ -= got * frameBytes;
    return got;
}

std::array<std::uint8_t, kWavHeaderBytes> WavHeaderBytes(TSampleFormat format,
                                                         std::uint32_t dataBytes) {
    // The clamp keeps the RIFF size, data + 36, within 32 bits.
    const std::uint32_t data = std::min(dataBytes, kWavMaxDataBytes);
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    unsigned char* p = h.data();
    std::memcpy(p, "RIFF", 4);
    PutLe32(p + 4, data + 36);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    PutLe32(p + 16, kFmtBytes);
    PutLe16(p + 20, kWavePcm);
    PutLe16(p + 22, static_cast<std::uint16_t>(format.Channels));
    PutLe32(p + 24, static_cast<std::uint32_t>(format.Rate));
    // Byte rate, e.g. 48000 * 2 channels * 2 bytes = 192000.
    PutLe32(p + 28, static_cast<std::uint32_t>(format.Rate * format.Channels * 2));
    PutLe16(p + 32, static_cast<std::uint16_t>(format.Channels * 2));
    PutLe16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    PutLe32(p + 40, data);
    return h;
}

TWavWriter::~TWavWriter() {
    Close();
}

bool TWavWriter::Open(const std::string& path, TSampleFormat format) {
    format_ = format;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return false;
    }
    // The zeroed header only reserves the 44 bytes; Close writes the real one.
    std::array<unsigned char, kWavHeaderBytes> h{};
    ok_ = std::fwrite(h.data(), 1, h.size(), file_) == h.size();
    bytes_ = 0;
    return ok_;
}

bool TWavWriter::Write(const std::int16_t* samples, int frames) {
    if (file_ == nullptr) {
        return false;
    }
    const int n = frames * format_.Channels;
    for (int i = 0; i < n; ++i) {
        unsigned char b[2];
        PutLe16(b, static_cast<std::uint16_t>(samples[i]));
        // ok_ latches false after the first failure, and the short-circuit skips every later
        // fwrite.
        ok_ = ok_ && std::fwrite(b, 1, 2, file_) == 2;
    }
    bytes_ += static_cast<std::uint64_t>(n) * 2;
    return ok_;
}

bool TWavWriter::Close() {
    if (file_ == nullptr) {
        return ok_;
    }
    // Data over kWavMaxDataBytes is stated as that maximum.
    const auto h = WavHeaderBytes(
        format_, static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_, kWavMaxDataBytes)));
    ok_ = ok_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
          std::fwrite(h.data(), 1, h.size(), file_) == h.size();
    // fclose comes first in the condition, so the file is closed even after an earlier failure.
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // A missing path sets ec rather than throwing, and the result is then false.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}
