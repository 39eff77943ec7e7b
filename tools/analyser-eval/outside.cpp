/*
 * Runs the evaluation's outside programs through the shell, each wrapped in `timeout`, and moves
 * audio between them and the evaluation through files on disk. Quoted builds shell arguments, Run
 * and Capture execute commands and discard or collect their output, and ReadWav and WriteWav
 * convert between 16-bit mono WAV and doubles at ±1 full scale. FindOutsideTools belongs first:
 * without `timeout` it reports every program absent, and the espeak-ng version it captures becomes
 * part of SpeakCached's cache key. Working files are named from the caller's name or a per-thread
 * suffix, and each function removes them before it returns, except for a finished clip that is
 * renamed into the cache.
 */
#include "tools/analyser-eval/outside.h"

#include "common/wav_io.h"
#include "tools/analyser-eval/fm_channel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace eval {

namespace fs = std::filesystem;

namespace {

// Bound of every outside run, seconds.
constexpr const char* kTimeout = "timeout -k 5 120 ";

// Wraps s in single quotes for the shell; each quote inside closes the quoting, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'. Paths and voice names therefore reach the
// program as one unexpanded word.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// True only when the bounded command exits with status 0; a run cut off by timeout returns nonzero
// and counts as failed. Output and errors are discarded.
bool Run(const std::string& cmd) {
    return std::system((std::string(kTimeout) + cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a command (bounded), empty when it failed.
std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen((std::string(kTimeout) + cmd + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    // Any nonzero close status, including a run stopped by timeout, drops what was read, so
    // callers never parse the partial output of a failed command.
    if (pclose(p) != 0) {
        out.clear();
    }
    return out;
}

bool Have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The fifth column of espeak-ng's voice list, or the second ("Language").
std::vector<std::string> VoiceColumn(const std::string& list, bool file) {
    std::vector<std::string> out;
    std::istringstream in(list);
    std::string line;
    // The first line holds the column titles and is skipped; an empty list gives no names.
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string pty, lang, gender, name, path;
        // Lines with fewer than five whitespace-separated fields are skipped rather than giving a
        // partial entry.
        if (!(cols >> pty >> lang >> gender >> name >> path)) {
            continue;
        }
        if (file) {
            // Only the last path segment is kept, e.g. a field x/y/z gives z.
            const std::size_t slash = path.rfind('/');
            out.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
        } else {
            out.push_back(lang);
        }
    }
    return out;
}

// Per byte, xor into the state and multiply by the constant, wrapping modulo 2^64; the same key
// always gives the same file name.
std::uint64_t Hash(const std::string& s) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : s) {
        h = (h ^ c) * 0x100000001B3ull;
    }
    return h;
}

bool ReadWav(const std::string& path, std::vector<double>& samples, int& rate) {
    TSampleReader r;
    // Only mono files are accepted; a stereo WAV is a failure, not mixed down.
    if (!r.OpenWav(path) || r.Format().Channels != 1) {
        return false;
    }
    rate = r.Format().Rate;
    samples.clear();
    std::vector<std::int16_t> buf(4096);
    int got = 0;
    while ((got = r.Read(buf.data(), static_cast<int>(buf.size()))) > 0) {
        for (int i = 0; i < got; ++i) {
            // Dividing by 32768 maps the int16 range to [-1, 1): -32768 gives exactly -1.0, 32767
            // a little under 1.0.
            samples.push_back(buf[static_cast<std::size_t>(i)] / 32768.0);
        }
    }
    // A clean end of data returns true even when no samples were read, so callers check for
    // emptiness themselves.
    return !r.ReadFailed();
}

bool WriteWav(const std::string& path, const std::vector<double>& x, int rate) {
    TWavWriter w;
    if (!w.Open(path, TSampleFormat{1, rate})) {
        return false;
    }
    std::vector<std::int16_t> s(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The inverse of ReadWav's scaling, rounded and clamped: 1.0 gives 32768, clamped to
        // 32767, and values beyond ±1 saturate instead of wrapping.
        s[i] = static_cast<std::int16_t>(std::clamp(std::lround(x[i] * 32768.0), -32768L, 32767L));
    }
    return w.Write(s.data(), static_cast<int>(s.size())) && w.Close();
}

} // namespace

TOutsideTools FindOutsideTools() {
    TOutsideTools t;
    // Checked first because Run and Capture prefix every command with it; without it all three
    // flags stay false.
    if (!Have("timeout")) {
        return t; // every outside run is bounded by it
    }
    t.Espeak = Have("espeak-ng");
    if (t.Espeak) {
        // The whole output, newline included, is kept and enters SpeakCached's cache key, so clips
        // are remade when espeak-ng's version text changes.
        t.EspeakVersion = Capture("espeak-ng --version");
    }
    // sox counts only when its help text lists gsm among its formats; without it every
    // GsmRoundTrip would fail.
    t.Sox = Have("sox") && Capture("sox -h").find(" gsm ") != std::string::npos;
    t.Multimon = Have("multimon-ng");
    return t;
}

std::vector<std::string> EspeakVoices() {
    return VoiceColumn(Capture("espeak-ng --voices"), false);
}

std::vector<std::string> EspeakVariants() {
    return VoiceColumn(Capture("espeak-ng --voices=variant"), true);
}

bool SpeakCached(const std::string& cacheDir, const std::string& espeakVersion,
                 const TSpeechParams& p, std::vector<double>& out) {
    // Every parameter that changes the clip goes into the key, separated by |.
    const std::string key = espeakVersion + "|" + p.Voice + "|" + p.Variant + "|" +
                            std::to_string(p.Pitch) + "|" + std::to_string(p.Speed) + "|" + p.Text;
    char name[40];
    std::snprintf(name, sizeof name, "speech-%016llx.wav",
                  static_cast<unsigned long long>(Hash(key)));
    const fs::path wav = fs::path(cacheDir) / name;
    std::vector<double> raw;
    int rate = 0;
    // A cached file that exists but cannot be read as mono WAV is treated as missing and made
    // again.
    if (!fs::exists(wav) || !ReadWav(wav.string(), raw, rate)) {
        std::error_code ec;
        fs::create_directories(cacheDir, ec);
        // Made under a name of this thread's own and renamed when whole, so that another run
        // on the same cache never reads a half-written clip.
        const std::string own = std::to_string(
            std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
            static_cast<std::size_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        const fs::path part = wav.string() + "." + own + ".part.wav";
        const fs::path text = wav.string() + "." + own + ".txt";
        // The text reaches espeak-ng through the file given to -f, never through the command line,
        // so the shell never parses it.
        std::ofstream(text) << p.Text << "\n";
        // Voice v and variant w are passed as -v 'v+w'.
        const bool ok = Run("espeak-ng -v " + Quoted(p.Voice + "+" + p.Variant) + " -p " +
                            std::to_string(p.Pitch) + " -s " + std::to_string(p.Speed) + " -w " +
                            Quoted(part.string()) + " -f " + Quoted(text.string()));
        fs::remove(text, ec);
        // A failed run, an unreadable file or an empty clip removes the partial file, so it is
        // never renamed into the cache.
        if (!ok || !ReadWav(part.string(), raw, rate) || raw.empty()) {
            fs::remove(part, ec);
            return false;
        }
        // A failed rename is ignored: raw already holds the clip, so this call still succeeds and
        // a later call makes the file again.
        fs::rename(part, wav, ec);
    }
    // Only a clip whose rate differs from kRate is resampled.
    out = rate == static_cast<int>(kRate) ? raw : Resample(raw, rate, static_cast<int>(kRate));
    return !out.empty();
}

bool GsmRoundTrip(const std::string& workDir, const std::string& name,
                  const std::vector<double>& in, std::vector<double>& out) {
    std::error_code ec;
    fs::create_directories(workDir, ec);
    // All three files share the caller's name as a prefix, so concurrent calls need distinct
    // names.
    const std::string base = (fs::path(workDir) / name).string();
    const std::string wavIn = base + ".in.wav";
    const std::string gsm = base + ".gsm";
    const std::string wavOut = base + ".out.wav";
    int rate = 0;
    // -D: no dither, so the same input gives the same output.
    const bool ok = WriteWav(wavIn, in, static_cast<int>(kRate)) &&
                    Run("sox -D " + Quoted(wavIn) + " -r 8000 -c 1 " + Quoted(gsm)) &&
                    Run("sox -D " + Quoted(gsm) + " -b 16 " + Quoted(wavOut)) &&
                    ReadWav(wavOut, out, rate) && rate == 8000;
    for (const std::string& f : {wavIn, gsm, wavOut}) {
        fs::remove(f, ec);
    }
    if (!ok) {
        return false;
    }
    out = Resample(out, 8000, static_cast<int>(kRate));
    // Forces the output to the input's length, truncating or zero-padding, so it lines up with the
    // input sample for sample.
    out.resize(in.size(), 0.0);
    return true;
}

bool MultimonDtmf(const std::string& workDir, const std::string& name,
                  const std::vector<std::int16_t>& audio, std::string& keys) {
    constexpr int kMultimonRate = 22050;
    std::error_code ec;
    fs::create_directories(workDir, ec);
    const std::string raw = (fs::path(workDir) / (name + ".raw")).string();
    {
        // The int16 values are copied unscaled, so the resampled signal stays in int16 units and
        // is rounded straight back.
        std::vector<double> x(audio.begin(), audio.end());
        const std::vector<double> y = Resample(x, static_cast<int>(kRate), kMultimonRate);
        // Headerless 16-bit samples in the machine's byte order; the enclosing block closes the
        // file before multimon-ng reads it.
        std::ofstream f(raw, std::ios::binary);
        for (double v : y) {
            const auto s = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
            f.write(reinterpret_cast<const char*>(&s), sizeof s);
        }
        if (!f) {
            fs::remove(raw, ec);
            return false;
        }
    }
    FILE* p = popen(
        (std::string(kTimeout) + "multimon-ng -q -a DTMF -t raw " + Quoted(raw) + " 2>/dev/null")
            .c_str(),
        "r");
    if (p == nullptr) {
        fs::remove(raw, ec);
        return false;
    }
    keys.clear();
    char line[256];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        // Only lines starting "DTMF: " count, and only their seventh character, the key; e.g.
        // "DTMF: 5" adds '5'.
        if (std::string_view(line).rfind("DTMF: ", 0) == 0 && line[6] != '\0' && line[6] != '\n') {
            keys += line[6];
        }
    }
    const int rc = pclose(p);
    fs::remove(raw, ec);
    // keys keeps whatever was parsed even when a nonzero exit status makes this return false.
    return rc == 0;
}

} // namespace eval
