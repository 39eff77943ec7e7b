// DTMF against an outside decoder: key sequences made by sox are decoded by multimon-ng and by
// our decoder (through the DTMF tab's real input paths), and both must give the keys sent;
// speech (espeak-ng in several languages and voices, and the voice recordings ALSA ships) must
// give no more false keys here than in multimon-ng, plus one at the most.
#include "analyser/core/dtmf_decoder.h"

#include "tests/analyser/dtmf_pipeline.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSox = "sox";
constexpr const char* kMultimon = "multimon-ng";
constexpr const char* kEspeak = "espeak-ng";

bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

constexpr const char* kAllKeys = "123A456B789C*0#D";

// The row (low group) and column (high group) tone of each key.
const std::map<char, std::pair<int, int>> kKeyTones = {
    {'1', {697, 1209}}, {'2', {697, 1336}}, {'3', {697, 1477}}, {'A', {697, 1633}},
    {'4', {770, 1209}}, {'5', {770, 1336}}, {'6', {770, 1477}}, {'B', {770, 1633}},
    {'7', {852, 1209}}, {'8', {852, 1336}}, {'9', {852, 1477}}, {'C', {852, 1633}},
    {'*', {941, 1209}}, {'0', {941, 1336}}, {'#', {941, 1477}}, {'D', {941, 1633}}};

// How the keys of a sox-made recording are sent.
struct KeyWav {
    const char* Keys;
    int OnMs;
    int OffMs;
    double TwistDb = 0.0; // column tone above the row tone, dB (telephones send about +2)
    double Noise = 0.0;   // white noise mixed in, peak as a fraction of full scale
};

// Makes a 48 kHz 16-bit mono WAV with sox: silence, then each key for OnMs followed by OffMs
// of silence; both tones near half scale (split by the twist), mixed to one channel, and the
// noise over the whole recording (clipped where it takes them past full scale). Returns false
// when sox fails.
bool MakeKeyWav(const fs::path& dir, const std::string& name, const KeyWav& k) {
    const std::string format = " -R -r 48000 -b 16 -c 1 ";
    const auto run = [](const std::string& cmd) { return std::system(cmd.c_str()) == 0; };
    const std::string rowFactor = std::to_string(0.5 * std::pow(10.0, -k.TwistDb / 40.0));
    const std::string columnFactor = std::to_string(0.5 * std::pow(10.0, k.TwistDb / 40.0));
    const fs::path silence = dir / (name + "_off.wav");
    if (!run(std::string(kSox) + " -n" + format + Quoted(silence) + " trim 0 " +
             std::to_string(k.OffMs / 1000.0))) {
        return false;
    }
    std::string parts = Quoted(silence) + " ";
    const std::string keys = k.Keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto [row, column] = kKeyTones.at(keys[i]);
        const fs::path tone = dir / (name + "_" + std::to_string(i) + ".wav");
        if (!run(std::string(kSox) + " -n" + format + Quoted(tone) + " synth " +
                 std::to_string(k.OnMs / 1000.0) + " sine " + std::to_string(row) + " sine " +
                 std::to_string(column) + " remix 1v" + rowFactor + ",2v" + columnFactor +
                 " gain -3")) {
            return false;
        }
        parts += Quoted(tone) + " " + Quoted(silence) + " ";
    }
    const fs::path wav = dir / (name + ".wav");
    if (k.Noise <= 0.0) {
        return run(std::string(kSox) + " " + parts + Quoted(wav));
    }
    const fs::path clean = dir / (name + "_clean.wav");
    const fs::path noise = dir / (name + "_noise.wav");
    const double seconds =
        (k.OffMs + static_cast<double>(keys.size()) * (k.OnMs + k.OffMs)) / 1000.0;
    return run(std::string(kSox) + " " + parts + Quoted(clean)) &&
           run(std::string(kSox) + " -n" + format + Quoted(noise) + " synth " +
               std::to_string(seconds) + " whitenoise vol " + std::to_string(k.Noise)) &&
           run(std::string(kSox) + " -V1 -m -v 1 " + Quoted(clean) + " -v 1 " + Quoted(noise) +
               " " + Quoted(wav));
}

// Keys that multimon-ng prints ("DTMF: 5" lines) for the WAV, resampled to its 22050 Hz.
std::string MultimonKeys(const fs::path& wav) {
    const fs::path out = wav.string() + ".multimon.txt";
    const std::string cmd = std::string(kSox) + " -V1 -R " + Quoted(wav) +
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

// The FM signal of the I/Q input: a carrier on the 12 kHz channel centre (right in phase, left
// the negated quadrature) whose frequency follows the audio, 3 kHz of deviation at full scale.
std::pair<std::vector<double>, std::vector<double>> IqFromAudio(const std::vector<double>& audio) {
    constexpr double kCarrierHz = 12000.0;
    constexpr double kDeviationHz = 3000.0;
    constexpr double kFullScale = 32768.0;
    constexpr double kAmplitude = 10000.0;
    std::vector<double> left(audio.size());
    std::vector<double> right(audio.size());
    double phase = 0.0;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        phase +=
            2.0 * std::numbers::pi * (kCarrierHz + kDeviationHz * audio[i] / kFullScale) / kAnaRate;
        phase = std::remainder(phase, 2.0 * std::numbers::pi);
        right[i] = kAmplitude * std::cos(phase);
        left[i] = -kAmplitude * std::sin(phase);
    }
    return {left, right};
}

// The keys our decoder finds in the audio, sent on one of the three inputs (the FM inputs take
// it on the left channel; the I/Q input takes it frequency modulated onto the 12 kHz channel).
std::string OurKeys(const std::vector<double>& audio, int inputType = kInputFmDetect) {
    TonePipeline pipe(kTabDtmf, inputType);
    TDtmfDecoder dtmf;
    InitDtmfDecoder(dtmf);
    std::vector<double> left = audio;
    std::vector<double> right(audio.size(), 0.0);
    if (inputType == kInputIq) {
        std::tie(left, right) = IqFromAudio(audio);
    }
    const auto lefts = SplitIntoBuffers(left);
    const auto rights = SplitIntoBuffers(right);
    for (std::size_t b = 0; b < lefts.size(); ++b) {
        pipe.FeedStereo(lefts[b], rights[b]);
        DecodeDtmf(dtmf, pipe.Shared());
    }
    return std::string(DtmfTextOf(dtmf));
}

// The three input kinds of the settings dialog.
struct Input {
    int Type;
    const char* Name;
};
const Input kInputs[] = {
    {kInputFmVoice, "FM voice"}, {kInputFmDetect, "FM detect"}, {kInputIq, "12kHz I/Q"}};

// A folder of this test process's own: ctest runs these tests as separate processes side by
// side, and each makes its recordings, so no process reads a file another is still writing.
fs::path PeerFolder() {
    static const TTempFolder dir("rvv-dtmf-peer");
    return dir.Dir;
}

bool RunCommand(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

// A speech recording of the fixture set: 48 kHz 16-bit mono, normalised to a peak level and
// mixed with light white noise.
struct SpeechWav {
    std::string Name;
    fs::path Wav;
};

// One sentence spoken by espeak-ng.
struct Spoken {
    const char* Name;
    const char* Voice; // language and variant
    int PeakDb;        // peak level, dB below full scale
    const char* Text;
};

const Spoken kSpoken[] = {
    {"speech_en_m1", "en+m1", 1,
     "Repeater check, this is a test of the input on channel two. Please come back if you can "
     "hear me, over."},
    {"speech_de_f3", "de+f3", 6,
     "Hallo zusammen, ich höre euch gut, das Signal ist klar. Bis später und einen schönen "
     "Abend noch."},
    {"speech_fr_m2", "fr-fr+m2", 12,
     "Bonjour, je vous reçois cinq sur cinq, la liaison est bonne ce soir. À vous la parole."},
    {"speech_es_f4", "es+f4", 18,
     "Hola, te escucho bien desde la montaña, la señal llega limpia y fuerte. Cambio."},
    {"speech_it_m5", "it+m5", 24,
     "Ciao a tutti, vi sento forte e chiaro, ci sentiamo domani mattina. Passo."},
    {"speech_en_f2", "en-us+f2", 3,
     "Seventy three and thanks for the contact, the weather here is fine and sunny today, and "
     "the beam is pointing north east."},
};

// The voice recordings of the ALSA speaker test, one after the other, at two peak levels.
constexpr int kAlsaPeakDb[] = {2, 20};
const char* const kAlsaVoices[] = {"Front_Center", "Front_Left", "Front_Right", "Rear_Center",
                                   "Rear_Left",    "Rear_Right", "Side_Left",   "Side_Right"};
const fs::path kAlsaSounds = "/usr/share/sounds/alsa";

// Joins the recordings (sox inputs, quoted), normalises them to the peak level and mixes in
// white noise at 0.2 % of full scale.
bool FinishSpeech(const std::string& inputs, int peakDb, const fs::path& wav) {
    const fs::path level = wav.string() + ".level.wav";
    const fs::path noise = wav.string() + ".noise.wav";
    const std::string format = " -r 48000 -b 16 -c 1 ";
    return RunCommand(std::string(kSox) + " " + inputs + format + Quoted(level) + " gain -n -" +
                      std::to_string(peakDb)) &&
           // synth over an input makes noise exactly as long as the speech.
           RunCommand(std::string(kSox) + " " + Quoted(level) + format + Quoted(noise) +
                      " synth whitenoise vol 0.002") &&
           RunCommand(std::string(kSox) + " -m -v 1 " + Quoted(level) + " -v 1 " + Quoted(noise) +
                      " " + Quoted(wav));
}

// The speech set, made once per test program (empty when espeak-ng, sox or the ALSA recordings
// are missing, or a step failed).
const std::vector<SpeechWav>& SpeechSet() {
    static const std::vector<SpeechWav> set = [] {
        std::vector<SpeechWav> out;
        if (!HaveProgram(kSox) || !HaveProgram(kEspeak) ||
            !fs::exists(kAlsaSounds / "Front_Center.wav")) {
            return out;
        }
        const fs::path dir = PeerFolder() / "speech";
        fs::create_directories(dir);
        for (const Spoken& s : kSpoken) {
            const fs::path text = dir / (std::string(s.Name) + ".txt");
            std::ofstream(text) << s.Text << "\n";
            const fs::path raw = dir / (std::string(s.Name) + "_raw.wav");
            const fs::path wav = dir / (std::string(s.Name) + ".wav");
            if (!RunCommand(std::string(kEspeak) + " -v " + s.Voice + " -w " + Quoted(raw) +
                            " -f " + Quoted(text)) ||
                !FinishSpeech(Quoted(raw), s.PeakDb, wav)) {
                return std::vector<SpeechWav>{};
            }
            out.push_back({s.Name, wav});
        }
        std::string voices;
        for (const char* v : kAlsaVoices) {
            voices += Quoted(kAlsaSounds / (std::string(v) + ".wav")) + " ";
        }
        for (const int peakDb : kAlsaPeakDb) {
            const std::string name = "speech_alsa_" + std::to_string(peakDb);
            const fs::path wav = dir / (name + ".wav");
            if (!FinishSpeech(voices, peakDb, wav)) {
                return std::vector<SpeechWav>{};
            }
            out.push_back({name, wav});
        }
        return out;
    }();
    return set;
}

TEST(DtmfPeer, SoxKeySequencesDecodeAlikeInMultimonAndHere) {
    if (!HaveProgram(kSox) || !HaveProgram(kMultimon)) {
        GTEST_SKIP() << "sox or multimon-ng is not installed; the outside DTMF check is skipped";
    }
    const fs::path dir = PeerFolder();
    struct Case {
        const char* Name;
        KeyWav Sent;
    };
    for (const Case& c :
         {Case{"dtmf_all_keys", {kAllKeys, 100, 100}}, Case{"dtmf_long_key", {"5", 1000, 300}},
          Case{"dtmf_fast_dial", {"0741#9*", 70, 60}}}) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(MakeKeyWav(dir, c.Name, c.Sent));
        const fs::path wav = dir / (std::string(c.Name) + ".wav");
        const std::vector<double> samples = ReadMonoWav(wav);
        ASSERT_FALSE(samples.empty());
        const std::string theirs = MultimonKeys(wav);
        EXPECT_EQ(theirs, c.Sent.Keys);
        EXPECT_EQ(OurKeys(samples), theirs);
    }
}

TEST(DtmfPeer, EveryKeyAtTheTwistsTelephonesSendDecodesOnEveryInput) {
    // The FM-voice input high-passes the stream at 800 Hz, which takes 4.5 dB off 697 Hz and
    // 0.6 dB off 1209 Hz; the tones must still be judged as they were sent. A twist of 6 dB
    // either way lies beyond the tolerance of 10 level units (4.3 dB) on every input.
    if (!HaveProgram(kSox)) {
        GTEST_SKIP() << "sox is not installed; the recordings cannot be made";
    }
    const bool multimon = HaveProgram(kMultimon);
    const fs::path dir = PeerFolder();
    constexpr double kLightNoise = 0.003;
    struct Case {
        double TwistDb;
        int OnMs;         // keys on and as long off
        const char* Keys; // the keys decoded
        double Noise = kLightNoise;
    };
    // Strong noise (peak 0.4 of full scale, the tones near 0.35 each) spreads over every bin;
    // it must not pass for the spread of speech.
    constexpr double kStrongNoise = 0.4;
    for (const Case& c :
         {Case{-2.0, 100, kAllKeys}, Case{0.0, 100, kAllKeys}, Case{2.0, 100, kAllKeys},
          Case{-2.0, 40, kAllKeys}, Case{0.0, 40, kAllKeys}, Case{2.0, 40, kAllKeys},
          Case{0.0, 100, kAllKeys, kStrongNoise}, Case{-6.0, 100, ""}, Case{6.0, 100, ""}}) {
        const std::string name = "dtmf_twist_" + std::to_string(static_cast<int>(c.TwistDb)) + "_" +
                                 std::to_string(c.OnMs) + (c.Noise == kStrongNoise ? "_noise" : "");
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeKeyWav(dir, name, {kAllKeys, c.OnMs, c.OnMs, c.TwistDb, c.Noise}));
        const fs::path wav = dir / (name + ".wav");
        const std::vector<double> samples = ReadMonoWav(wav);
        ASSERT_FALSE(samples.empty());
        if (multimon && *c.Keys != '\0') {
            EXPECT_EQ(MultimonKeys(wav), kAllKeys) << "the outside decoder";
        }
        for (const Input& in : kInputs) {
            EXPECT_EQ(OurKeys(samples, in.Type), c.Keys) << in.Name;
        }
    }
}

TEST(DtmfPeer, SpeechGivesNoMoreFalseKeysHereThanInMultimonPlusOne) {
    if (!HaveProgram(kMultimon)) {
        GTEST_SKIP() << "multimon-ng is not installed; the outside DTMF check is skipped";
    }
    const std::vector<SpeechWav>& set = SpeechSet();
    if (set.empty()) {
        GTEST_SKIP() << "espeak-ng, sox or the ALSA voice recordings are missing";
    }
    for (const SpeechWav& speech : set) {
        SCOPED_TRACE(speech.Name);
        const std::vector<double> samples = ReadMonoWav(speech.Wav);
        ASSERT_FALSE(samples.empty());
        const std::string theirs = MultimonKeys(speech.Wav);
        for (const Input& in : kInputs) {
            const std::string ours = OurKeys(samples, in.Type);
            EXPECT_LE(ours.size(), theirs.size() + 1)
                << in.Name << ": \"" << ours << "\", multimon-ng \"" << theirs << "\"";
        }
    }
}

TEST(DtmfPeer, KeysBetweenStretchesOfSpeechDecodeExactly) {
    // Someone talks, dials, talks on: the keys come out as sent and in order, nothing more.
    const std::vector<SpeechWav>& set = SpeechSet();
    if (set.empty()) {
        GTEST_SKIP() << "espeak-ng, sox or the ALSA voice recordings are missing";
    }
    const fs::path dir = PeerFolder();
    struct Case {
        const char* Name;
        KeyWav Sent;
    };
    for (const Case& c : {Case{"dtmf_after_speech", {"#159*0D", 70, 70, 2.0, 0.002}},
                          Case{"dtmf_short_after_speech", {"2468AC", 40, 40, -2.0, 0.002}}}) {
        SCOPED_TRACE(c.Name);
        const std::string name = c.Name;
        ASSERT_TRUE(MakeKeyWav(dir, name + "_keys", c.Sent));
        const fs::path wav = dir / (name + ".wav");
        ASSERT_TRUE(RunCommand(std::string(kSox) + " " + Quoted(set.front().Wav) + " " +
                               Quoted(dir / (name + "_keys.wav")) + " " + Quoted(set.back().Wav) +
                               " " + Quoted(wav)));
        const std::vector<double> samples = ReadMonoWav(wav);
        ASSERT_FALSE(samples.empty());
        for (const Input& in : kInputs) {
            EXPECT_EQ(OurKeys(samples, in.Type), c.Sent.Keys) << in.Name;
        }
    }
}

} // namespace
