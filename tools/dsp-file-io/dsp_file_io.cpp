#include "tools/dsp-file-io/dsp_file_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint16_t kWavePcm = 1;
constexpr std::uint16_t kWaveExtensible = 0xFFFE;
constexpr std::uint32_t kFmtBytes = 16;
constexpr std::uint32_t kFmtExtensibleBytes = 40;
constexpr int kHeaderBytes = 44;
constexpr int kMaxChannels = 8;

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p) {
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

} // namespace

TSampleReader::~TSampleReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool TSampleReader::Fail(const std::string& message) {
    error_ = message;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    return false;
}

bool TSampleReader::OpenRaw(const std::string& path, int channels) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return Fail("cannot open " + path + ": " + std::strerror(errno));
    }
    format_ = TSampleFormat{channels, 48000};
    remaining_ = std::numeric_limits<std::uint64_t>::max();
    return true;
}

bool TSampleReader::OpenWav(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return Fail("cannot open " + path + ": " + std::strerror(errno));
    }
    unsigned char riff[12];
    if (std::fread(riff, 1, sizeof riff, file_) != sizeof riff ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return Fail(path + ": not a RIFF/WAVE file");
    }
    bool haveFmt = false;
    for (;;) {
        unsigned char head[8];
        if (std::fread(head, 1, sizeof head, file_) != sizeof head) {
            return Fail(path + ": no \"data\" chunk");
        }
        const std::uint32_t size = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The plain 16-byte form, or the extensible one whose sub-format names PCM.
            unsigned char fmt[kFmtExtensibleBytes] = {};
            const std::size_t want = std::min<std::size_t>(size, sizeof fmt);
            if (size < kFmtBytes || std::fread(fmt, 1, want, file_) != want) {
                return Fail(path + ": short \"fmt \" chunk");
            }
            int tag = Le16(fmt);
            if (tag == kWaveExtensible) {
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
            const long skip = static_cast<long>(size - want) + (size & 1);
            if (skip > 0 && std::fseek(file_, skip, SEEK_CUR) != 0) {
                return Fail(path + ": short \"fmt \" chunk");
            }
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFmt) {
                return Fail(path + ": \"data\" before \"fmt \"");
            }
            // A size of 0 or 0xFFFFFFFF is left by recorders that never finished their header:
            // read to the end of the file.
            remaining_ =
                size == 0 || size == 0xFFFFFFFFu ? std::numeric_limits<std::uint64_t>::max() : size;
            return true;
        } else if (std::fseek(file_, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0) {
            return Fail(path + ": damaged chunk list");
        }
    }
}

int TSampleReader::Read(std::int16_t* out, int frames) {
    if (file_ == nullptr || frames <= 0) {
        return 0;
    }
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(format_.Channels) * 2;
    const std::uint64_t want = std::min<std::uint64_t>(remaining_ / frameBytes, frames);
    std::array<unsigned char, 2> b{};
    int got = 0;
    for (; got < static_cast<int>(want); ++got) {
        for (int c = 0; c < format_.Channels; ++c) {
            if (std::fread(b.data(), 1, 2, file_) != 2) {
                remaining_ = 0;
                return got;
            }
            out[got * format_.Channels + c] = static_cast<std::int16_t>(Le16(b.data()));
        }
    }
    remaining_ -= got * frameBytes;
    return got;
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
    std::array<unsigned char, kHeaderBytes> h{};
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
        ok_ = ok_ && std::fwrite(b, 1, 2, file_) == 2;
    }
    bytes_ += static_cast<std::uint64_t>(n) * 2;
    return ok_;
}

bool TWavWriter::Close() {
    if (file_ == nullptr) {
        return ok_;
    }
    const std::uint32_t data = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bytes_, std::numeric_limits<std::uint32_t>::max() - 36));
    std::array<unsigned char, kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    PutLe32(h.data() + 4, data + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutLe32(h.data() + 16, 16);
    PutLe16(h.data() + 20, kWavePcm);
    PutLe16(h.data() + 22, static_cast<std::uint16_t>(format_.Channels));
    PutLe32(h.data() + 24, static_cast<std::uint32_t>(format_.Rate));
    PutLe32(h.data() + 28, static_cast<std::uint32_t>(format_.Rate * format_.Channels * 2));
    PutLe16(h.data() + 32, static_cast<std::uint16_t>(format_.Channels * 2));
    PutLe16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    PutLe32(h.data() + 40, data);
    ok_ = ok_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
          std::fwrite(h.data(), 1, h.size(), file_) == h.size();
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}

bool ParseIntIn(const std::string& text, int lo, int hi, int& out) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

bool ParseDoubleIn(const std::string& text, double lo, double hi, double& out) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || !std::isfinite(v) || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

int FindName(const std::string& text, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ReadStereoBlock(TSampleReader& reader, std::int16_t* block, int frames) {
    const int channels = reader.Format().Channels;
    std::vector<std::int16_t> buf(static_cast<std::size_t>(frames) * channels);
    const int got = reader.Read(buf.data(), frames);
    for (int j = 0; j < frames; ++j) {
        block[2 * j] = j < got ? buf[j * channels] : 0;
        block[2 * j + 1] = j < got && channels > 1 ? buf[j * channels + 1] : 0;
    }
    return got;
}

bool ParseCommandLine(int argc, char** argv, const std::vector<TOption>& options,
                      std::vector<std::string>& positional, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        const TOption* opt = nullptr;
        for (const TOption& o : options) {
            if ("--" + o.Name == arg) {
                opt = &o;
            }
        }
        if (opt == nullptr) {
            error = "unknown option " + arg;
            return false;
        }
        std::string value;
        if (!opt->ValueHelp.empty()) {
            if (i + 1 >= argc) {
                error = arg + " needs a value (" + opt->ValueHelp + ")";
                return false;
            }
            value = argv[++i];
        }
        if (!opt->Apply(value)) {
            error = arg + ": bad value \"" + value + "\", expected " + opt->ValueHelp;
            return false;
        }
    }
    return true;
}

std::string UsageText(const std::string& synopsis, const std::vector<TOption>& options) {
    std::string text = "usage: " + synopsis + "\n";
    for (const TOption& o : options) {
        std::string left = "  --" + o.Name + (o.ValueHelp.empty() ? "" : " " + o.ValueHelp);
        left.resize(std::max<std::size_t>(left.size() + 1, 28), ' ');
        text += left + o.Help + "\n";
    }
    return text;
}

int ToolFail(const std::string& tool, const std::string& message, int code) {
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
    return code;
}

bool ParseToolCommandLine(const std::string& tool, int argc, char** argv,
                          const std::vector<TOption>& options, std::string& input,
                          std::string& output, int& exitCode) {
    const std::string usage = UsageText(tool + " [options] INPUT OUTPUT.wav", options);
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, files, error)) {
        exitCode = ToolFail(tool, error + "\n" + usage, 2);
        return false;
    }
    if (files.size() != 2) {
        exitCode = ToolFail(tool, "expected an input and an output file\n" + usage, 2);
        return false;
    }
    input = files[0];
    output = files[1];
    return true;
}

int RunFileJob(const TFileJob& job, TToolDsp& dsp, const std::function<void()>& process) {
    TSharedState& shared = *dsp.Shared;
    TWavPlaybackHost& host = dsp.Host;
    TSampleReader in;
    if (!(job.Raw ? in.OpenRaw(job.Input, 2) : in.OpenWav(job.Input))) {
        return ToolFail(job.Tool, in.Error());
    }
    const TSampleFormat f = in.Format();
    if (f.Channels < job.MinChannels || f.Channels > job.MaxChannels || f.Rate != 48000) {
        const std::string want = job.MinChannels == job.MaxChannels ? "stereo" : "mono or stereo";
        return ToolFail(job.Tool, job.Input + ": expected 48000 Hz " + want + ", found " +
                                      std::to_string(f.Rate) + " Hz with " +
                                      std::to_string(f.Channels) + " channels");
    }
    TWavWriter out;
    if (!out.Open(job.Output, TSampleFormat{2, 48000})) {
        return ToolFail(job.Tool, "cannot create " + job.Output);
    }
    host.Out = &out;
    std::vector<std::int16_t> block(kBlockSamples);
    shared.BlockData = block.data();
    for (long n = 0; ReadStereoBlock(in, block.data(), kFramesPerBlock) > 0; ++n) {
        process();
        std::printf("%ld %.2f\n", n, shared.SMeterDb);
    }
    host.Out = nullptr;
    if (!out.Close() || !host.Ok) {
        return ToolFail(job.Tool, "write error on " + job.Output);
    }
    return 0;
}

std::function<bool(const std::string&)> IntOption(int& member, int lo, int hi) {
    return [&member, lo, hi](const std::string& v) { return ParseIntIn(v, lo, hi, member); };
}

std::function<bool(const std::string&)> FlagOption(bool& member) {
    return [&member](const std::string&) { return member = true; };
}
