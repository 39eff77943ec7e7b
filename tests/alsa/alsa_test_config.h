// Per-test ALSA configurations: a test writes the PCMs it needs into its own folder and points
// ALSA_CONFIG_PATH there before it opens a device, so tests can run side by side. Header-only,
// shared by the test programs that use real ALSA devices.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class AlsaTestConfig {
public:
    // `pcms` is added to a configuration that defines only `null`.
    explicit AlsaTestConfig(const std::string& pcms) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rvv-alsa-XXXXXX").string();
        Dir = mkdtemp(tmpl.data());
        std::ofstream(Dir / "alsa.conf") << "pcm.null { type null }\n" << pcms;
        const char* old = std::getenv("ALSA_CONFIG_PATH");
        saved_ = old != nullptr ? old : "";
        setenv("ALSA_CONFIG_PATH", (Dir / "alsa.conf").c_str(), 1);
    }
    ~AlsaTestConfig() {
        setenv("ALSA_CONFIG_PATH", saved_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    AlsaTestConfig(const AlsaTestConfig&) = delete;
    AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

    // Appends PCM definitions (for those that name files of this folder).
    void Add(const std::string& pcms) const {
        std::ofstream(Dir / "alsa.conf", std::ios::app) << pcms;
    }
    std::string File(const std::string& name) const { return (Dir / name).string(); }

    std::filesystem::path Dir;

private:
    std::string saved_;
};

// A `file` PCM over `null`: capture reads `infile` (when given), playback writes `outfile`.
// `hint` (when given) lists it with that description. (ALSA gives a configured PCM no
// direction in its hints, so it is listed for capture and for playback.)
inline std::string FilePcm(const std::string& name, const std::string& infile,
                           const std::string& outfile, const std::string& hint = {}) {
    std::string s = "pcm." + name + " {\n type file\n slave.pcm null\n format raw\n";
    s += " file \"" + (outfile.empty() ? std::string("/dev/null") : outfile) + "\"\n";
    if (!infile.empty())
        s += " infile \"" + infile + "\"\n";
    if (!hint.empty()) {
        s += " hint {\n  show on\n  description \"" + hint + "\"\n }\n";
    }
    return s + "}\n";
}

inline void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Bytes that differ from block to block and from sample to sample: byte i is a function of i
// and the seed, so a block out of order or out of place shows.
inline std::vector<char> PatternBytes(std::size_t n, unsigned seed) {
    std::vector<char> v(n);
    std::uint32_t x = 2463534242u ^ seed;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x & 0xFF);
    }
    return v;
}
