// DTMF against an outside decoder: key sequences made by sox are decoded by multimon-ng and by
// our decoder (through the DTMF tab's real input path), and both must give the keys sent.
#include "analyser/core/dtmf_decoder.h"

#include "tests/analyser/dtmf_pipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSox = "sox";
constexpr const char* kMultimon = "multimon-ng";

bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// The sox effect chain of one key: both tones at half scale each, mixed to one channel.
const std::map<char, std::pair<int, int>> kKeyTones = {
    {'1', {697, 1209}}, {'2', {697, 1336}}, {'3', {697, 1477}}, {'A', {697, 1633}},
    {'4', {770, 1209}}, {'5', {770, 1336}}, {'6', {770, 1477}}, {'B', {770, 1633}},
    {'7', {852, 1209}}, {'8', {852, 1336}}, {'9', {852, 1477}}, {'C', {852, 1633}},
    {'*', {941, 1209}}, {'0', {941, 1336}}, {'#', {941, 1477}}, {'D', {941, 1633}}};

// Makes a 48 kHz 16-bit mono WAV with sox: silence, then each key for onMs followed by offMs
// of silence. Returns false when sox fails.
bool MakeKeyWav(const fs::path& dir, const std::string& name, const std::string& keys, int onMs,
                int offMs) {
    const std::string format = " -R -r 48000 -b 16 -c 1 ";
    std::string parts;
    const fs::path silence = dir / (name + "_off.wav");
    if (std::system((std::string(kSox) + " -n" + format + Quoted(silence) + " trim 0 " +
                     std::to_string(offMs / 1000.0))
                        .c_str()) != 0) {
        return false;
    }
    parts += Quoted(silence) + " ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto [row, column] = kKeyTones.at(keys[i]);
        const fs::path tone = dir / (name + "_" + std::to_string(i) + ".wav");
        const std::string cmd = std::string(kSox) + " -n" + format + Quoted(tone) + " synth " +
                                std::to_string(onMs / 1000.0) + " sine " + std::to_string(row) +
                                " sine " + std::to_string(column) + " channels 1 gain -3";
        if (std::system(cmd.c_str()) != 0) {
            return false;
        }
        parts += Quoted(tone) + " " + Quoted(silence) + " ";
    }
    return std::system((std::string(kSox) + " " + parts + Quoted(dir / (name + ".wav"))).c_str()) ==
           0;
}

// Keys that multimon-ng prints ("DTMF: 5" lines) for the WAV, resampled to its 22050 Hz.
std::string MultimonKeys(const fs::path& wav) {
    const fs::path out = wav.string() + ".multimon.txt";
    const std::string cmd = std::string(kSox) + " -R " + Quoted(wav) +
                            " -t raw -r 22050 -e signed-integer -b 16 -c 1 - | " + kMultimon +
                            " -q -a DTMF -t raw - > " + Quoted(out) + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out);
    std::string line;
    std::string keys;
    while (std::getline(in, line)) {
        if (line.rfind("DTMF: ", 0) == 0 && line.size() > 6) {
            keys += line[6];
        }
    }
    return keys;
}

// The samples of a 16-bit mono PCM WAV, checked chunk by chunk; empty when it is not one.
std::vector<double> ReadMonoWav(const fs::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8);
    };
    std::vector<double> samples;
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") {
        return samples;
    }
    bool pcmMono16 = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<long>(at),
                             bytes.begin() + static_cast<long>(at) + 4);
        const std::size_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            break;
        }
        if (id == "fmt " && size >= 16) {
            const unsigned tag = u16(body);
            pcmMono16 = (tag == 1 || tag == 0xFFFE) && u16(body + 2) == 1 &&
                        u32(body + 4) == 48000 && u16(body + 14) == 16;
        } else if (id == "data" && pcmMono16) {
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                samples.push_back(static_cast<std::int16_t>(u16(body + i)));
            }
            return samples;
        }
        at = body + size + (size & 1);
    }
    return samples;
}

std::string OurKeys(const std::vector<double>& signal) {
    TonePipeline pipe(kTabDtmf, kInputFmDetect);
    TDtmfDecoder dtmf;
    InitDtmfDecoder(dtmf);
    for (const auto& buffer : SplitIntoBuffers(signal)) {
        pipe.Feed(buffer);
        DecodeDtmf(dtmf, pipe.Shared());
    }
    return std::string(DtmfTextOf(dtmf));
}

TEST(DtmfPeer, SoxKeySequencesDecodeAlikeInMultimonAndHere) {
    if (!HaveProgram(kSox) || !HaveProgram(kMultimon)) {
        GTEST_SKIP() << "sox or multimon-ng is not installed; the outside DTMF check is skipped";
    }
    const fs::path dir = fs::path(RVV_BINARY_DIR) / "tests" / "analyser" / "dtmf_peer";
    fs::create_directories(dir);
    struct Case {
        const char* Name;
        const char* Keys;
        int OnMs;
        int OffMs;
    };
    for (const Case& c :
         {Case{"dtmf_all_keys", "123A456B789C*0#D", 100, 100},
          Case{"dtmf_long_key", "5", 1000, 300}, Case{"dtmf_fast_dial", "0741#9*", 70, 60}}) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(MakeKeyWav(dir, c.Name, c.Keys, c.OnMs, c.OffMs));
        const fs::path wav = dir / (std::string(c.Name) + ".wav");
        const std::vector<double> samples = ReadMonoWav(wav);
        ASSERT_FALSE(samples.empty());
        const std::string theirs = MultimonKeys(wav);
        EXPECT_EQ(theirs, c.Keys);
        EXPECT_EQ(OurKeys(samples), theirs);
    }
}

} // namespace
