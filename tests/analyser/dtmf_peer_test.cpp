// DTMF against an outside decoder: key sequences made by sox are decoded by multimon-ng and by
// our decoder (through the DTMF tab's real input paths), and both must give the keys sent;
// speech (espeak-ng in several languages and voices, and the voice recordings ALSA ships) must
// give no more false keys here than in multimon-ng, plus one at the most.
#include "analyser/core/dtmf_decoder.h"

#include "analyser/core/dcs_code.h"

#include "tests/analyser/dtmf_pipeline.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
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
    // Third-order intermodulation products of the two tones (2f1 - f2, 2f2 - f1, 2f1 + f2,
    // 2f2 + f1), as a transmitter's limiter makes them: each this many dB under one tone; 0 for
    // none.
    double ProductsDb = 0.0;
    // A sox effect each key goes through, the pair of tones 6 dB under full scale before it and
    // the key brought back to a peak 3 dB under full scale after it (the overdrive of a
    // transmitter); empty for none.
    const char* Effect = "";
};

// The gain that brings the sum of a key's tones (each 0.5 of full scale before it) below full
// scale: 3 dB, 6 with the products.
double KeyGainDb(const KeyWav& k) {
    return k.ProductsDb > 0.0 ? -6.0 : -3.0;
}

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
    const double productFactor = 0.5 * std::pow(10.0, -k.ProductsDb / 20.0);
    const std::string keyGain = " gain " + std::to_string(KeyGainDb(k));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto [row, column] = kKeyTones.at(keys[i]);
        std::string sines = " sine " + std::to_string(row) + " sine " + std::to_string(column);
        std::string remix = " remix 1v" + rowFactor + ",2v" + columnFactor;
        if (k.ProductsDb > 0.0) {
            int channel = 3;
            for (const int hz : {std::abs(2 * row - column), 2 * column - row, 2 * row + column,
                                 2 * column + row}) {
                sines += " sine " + std::to_string(hz);
                remix += "," + std::to_string(channel++) + "v" + std::to_string(productFactor);
            }
        }
        const fs::path tone = dir / (name + "_" + std::to_string(i) + ".wav");
        const std::string effect =
            *k.Effect != '\0' ? std::string(" gain -6 ") + k.Effect + " gain -n -3" : keyGain;
        if (!run(std::string(kSox) + " -n" + format + Quoted(tone) + " synth " +
                 std::to_string(k.OnMs / 1000.0) + sines + remix + effect)) {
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
           run(std::string(kSox) + " -V1 -R -m -v 1 " + Quoted(clean) + " -v 1 " + Quoted(noise) +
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
    // row-louder lies beyond the tolerance of 10 level units (4.3 dB) on every input; 6 dB
    // column-louder too on FM voice, while on FM detect and I/Q, taken before the receiver's
    // de-emphasis, a transmitter's pre-emphasis lifts the column tone that much (2.2 to 7.4 dB
    // above the tolerance, by key), and every key decodes.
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
        const char* PreEmphasisedKeys = nullptr; // on FM detect and I/Q, when not Keys
    };
    // Strong noise (peak 0.4 of full scale, the tones near 0.35 each) spreads over every bin;
    // it must not pass for the spread of speech.
    constexpr double kStrongNoise = 0.4;
    for (const Case& c :
         {Case{-2.0, 100, kAllKeys}, Case{0.0, 100, kAllKeys}, Case{2.0, 100, kAllKeys},
          Case{-2.0, 40, kAllKeys}, Case{0.0, 40, kAllKeys}, Case{2.0, 40, kAllKeys},
          Case{0.0, 100, kAllKeys, kStrongNoise}, Case{-6.0, 100, ""},
          Case{6.0, 100, "", kLightNoise, kAllKeys}}) {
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
            const bool lifted = c.PreEmphasisedKeys != nullptr && in.Type != kInputFmVoice;
            EXPECT_EQ(OurKeys(samples, in.Type), lifted ? c.PreEmphasisedKeys : c.Keys) << in.Name;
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
        // On a toned channel the speech carries its sub-audible tone, 0.15 of full scale.
        const fs::path tone = speech.Wav.string() + ".tone.wav";
        const fs::path toned = speech.Wav.string() + ".toned.wav";
        ASSERT_TRUE(RunCommand(std::string(kSox) + " " + Quoted(speech.Wav) + " " + Quoted(tone) +
                               " synth sine 88.5 vol 0.15") &&
                    RunCommand(std::string(kSox) + " -V1 -m -v 1 " + Quoted(speech.Wav) + " -v 1 " +
                               Quoted(tone) + " " + Quoted(toned)));
        for (const fs::path& wav : {speech.Wav, toned}) {
            SCOPED_TRACE(wav.filename().string());
            const std::vector<double> samples = ReadMonoWav(wav);
            ASSERT_FALSE(samples.empty());
            const std::string theirs = MultimonKeys(wav);
            for (const Input& in : kInputs) {
                const std::string ours = OurKeys(samples, in.Type);
                EXPECT_LE(ours.size(), theirs.size() + 1)
                    << in.Name << ": \"" << ours << "\", multimon-ng \"" << theirs << "\"";
            }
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

// A sine that runs under the keys: its frequency and its level in dB under one DTMF tone.
struct UnderSine {
    double Hz;
    double Db;
};

// What a tone- or code-squelched channel carries under its keys, as long as the keys.
struct ChannelUnder {
    std::vector<UnderSine> Sines; // a CTCSS tone, mains hum and its odd harmonics
    // A DCS stream (code 023, 134.4 bit/s NRZ low-passed by sox below 300 Hz), its peak this
    // many dB under one DTMF tone's.
    std::optional<double> DcsDb;
};

double KeyWavSeconds(const KeyWav& k) {
    return (k.OffMs + static_cast<double>(std::string(k.Keys).size()) * (k.OnMs + k.OffMs)) /
           1000.0;
}

// The DCS stream as 16-bit raw samples at 48 kHz: the bits of the code's word over and over,
// each held for 1/134.4 s at the full-scale levels (1 high), for sox to filter and scale.
bool WriteDcsBits(const fs::path& raw, double seconds) {
    constexpr double kBitRate = 134.4;
    constexpr std::int16_t kHigh = 32767;
    const TDcsWord word = MakeDcsWord(0); // "023"
    std::ofstream out(raw, std::ios::binary);
    const long count = std::lround(seconds * kAnaRate);
    for (long i = 0; i < count; ++i) {
        const long bit = static_cast<long>(static_cast<double>(i) * kBitRate / kAnaRate);
        const std::int16_t v = word[static_cast<std::size_t>(bit % kDcsWordBits)] ? kHigh : -kHigh;
        out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return static_cast<bool>(out);
}

// Mixes the signal under the keys of keys.wav into wav. The whole mix is turned down when its
// peak could pass full scale, keeping every level relative to the tones.
bool MixUnder(const fs::path& keys, const KeyWav& sent, const ChannelUnder& u,
              const fs::path& wav) {
    const std::string format = " -R -r 48000 -b 16 -c 1 ";
    const double seconds = KeyWavSeconds(sent);
    const std::string length = std::to_string(seconds);
    // One tone of a key (before the twist splits them), as a fraction of full scale.
    const double tone = 0.5 * std::pow(10.0, KeyGainDb(sent) / 20.0);
    const auto Amplitude = [tone](double dbUnderTone) {
        return tone * std::pow(10.0, -dbUnderTone / 20.0);
    };
    double peak = 2.0 * tone;
    std::vector<fs::path> inputs = {keys};
    if (!u.Sines.empty()) {
        std::string sines;
        std::string remix;
        int channel = 1;
        for (const UnderSine& sine : u.Sines) {
            sines += " sine " + std::to_string(sine.Hz);
            remix += (channel > 1 ? "," : " remix ") + std::to_string(channel) + "v" +
                     std::to_string(Amplitude(sine.Db));
            ++channel;
            peak += Amplitude(sine.Db);
        }
        const fs::path tones = wav.string() + ".sines.wav";
        if (!RunCommand(std::string(kSox) + " -n" + format + Quoted(tones) + " synth " + length +
                        sines + remix)) {
            return false;
        }
        inputs.push_back(tones);
    }
    if (u.DcsDb) {
        const fs::path raw = wav.string() + ".dcs.raw";
        const fs::path dcs = wav.string() + ".dcs.wav";
        // The low-pass rings a little over the bit level; 0.9 keeps the ringing in range.
        constexpr double kBitLevel = 0.9;
        if (!WriteDcsBits(raw, seconds) ||
            !RunCommand(std::string(kSox) +
                        " -V1 -R -t raw -r 48000 -e signed-integer -b 16 -c 1 " + Quoted(raw) +
                        format + Quoted(dcs) + " vol " + std::to_string(kBitLevel) +
                        " sinc -300 vol " + std::to_string(Amplitude(*u.DcsDb) / kBitLevel))) {
            return false;
        }
        inputs.push_back(dcs);
        peak += 1.1 * Amplitude(*u.DcsDb);
    }
    constexpr double kPeakMax = 0.95;
    const std::string v = " -v " + std::to_string(std::min(1.0, kPeakMax / peak)) + " ";
    std::string mix = std::string(kSox) + " -V1 -R -m";
    for (const fs::path& input : inputs) {
        mix += v + Quoted(input);
    }
    return RunCommand(mix + " " + Quoted(wav));
}

// How many of the keys sent come out in order (the longest common subsequence).
std::size_t KeysInOrder(const std::string& sent, const std::string& got) {
    std::vector<std::size_t> row(got.size() + 1, 0);
    for (const char s : sent) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= got.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = s == got[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row[got.size()];
}

// A recording of keys on a real channel, and what the two decoders make of it.
struct ChannelCase {
    const char* Name;
    KeyWav Sent;
    ChannelUnder Under;
    bool Refused = false; // beyond the twist rule: no key on any input
    // Column-louder within the pre-emphasis slope: refused on FM voice only, every key decoded
    // on FM detect and I/Q.
    bool LiftedColumn = false;
};

struct ChannelResult {
    bool Made = false;
    std::string Theirs;
    std::array<std::string, std::size(kInputs)> Ours;
};

ChannelResult DecodeChannel(const fs::path& dir, const ChannelCase& c) {
    ChannelResult r;
    const std::string name = c.Name;
    const fs::path keys = dir / (name + "_keys.wav");
    const fs::path wav = dir / (name + ".wav");
    if (!MakeKeyWav(dir, name + "_keys", c.Sent)) {
        return r;
    }
    if (c.Under.Sines.empty() && !c.Under.DcsDb) {
        fs::rename(keys, wav);
    } else if (!MixUnder(keys, c.Sent, c.Under, wav)) {
        return r;
    }
    const std::vector<double> samples = ReadMonoWav(wav);
    r.Made = !samples.empty();
    r.Theirs = MultimonKeys(wav);
    for (std::size_t i = 0; i < std::size(kInputs); ++i) {
        r.Ours[i] = OurKeys(samples, kInputs[i].Type);
    }
    return r;
}

TEST(DtmfPeer, KeysOnTonedHummingAndDistortingChannelsDecodeWhereMultimonDoes) {
    // All sixteen keys under what a real channel carries with them: a CTCSS tone of the
    // standard set 6 to 10 dB under one DTMF tone, a DCS stream as strong, mains hum, a
    // transmitter's distortion, and twist at the edge of the rule and beyond it. Wherever
    // multimon-ng decodes all sixteen, ours must too, in order and nothing more, on every input
    // (the FM-voice input's high-pass takes the sub-audible part off before the decoder).
    if (!HaveProgram(kSox) || !HaveProgram(kMultimon)) {
        GTEST_SKIP() << "sox or multimon-ng is not installed; the outside DTMF check is skipped";
    }
    const auto tone = [](double hz, double db) { return ChannelUnder{{{hz, db}}, {}}; };
    const auto dcs = [](double db) { return ChannelUnder{{}, db}; };
    // The fundamental 3 dB under one tone, its odd harmonics a step weaker each.
    const auto hum = [](double hz, double stepDb, int lastHarmonic) {
        constexpr double kHumDb = 3.0;
        ChannelUnder u;
        for (int h = 1; h <= lastHarmonic; h += 2) {
            u.Sines.push_back({hz * h, kHumDb + stepDb * (h - 1) / 2.0});
        }
        return u;
    };
    const ChannelUnder none;
    constexpr int kOnMs = 70; // and as long between the keys
    const KeyWav keys{kAllKeys, kOnMs, kOnMs};
    const auto twisted = [](double db) { return KeyWav{kAllKeys, kOnMs, kOnMs, db}; };
    const auto products = [](double db) { return KeyWav{kAllKeys, kOnMs, kOnMs, 0.0, 0.0, db}; };
    const auto overdriven = [](const char* effect) {
        return KeyWav{kAllKeys, kOnMs, kOnMs, 0.0, 0.0, 0.0, effect};
    };
    const ChannelCase cases[] = {
        {"ctcss_67.0_6dB", keys, tone(67.0, 6.0)},
        {"ctcss_88.5_6dB", keys, tone(88.5, 6.0)},
        {"ctcss_88.5_10dB", keys, tone(88.5, 10.0)},
        {"ctcss_123.0_8dB", keys, tone(123.0, 8.0)},
        {"ctcss_162.2_6dB", keys, tone(162.2, 6.0)},
        {"ctcss_203.5_10dB", keys, tone(203.5, 10.0)},
        {"ctcss_254.1_6dB", keys, tone(254.1, 6.0)},
        {"dcs_023_6dB", keys, dcs(6.0)},
        {"dcs_023_10dB", keys, dcs(10.0)},
        // Up to 450 or 540 Hz, 6 dB weaker each; and up to 540 Hz only 1 dB weaker each, so
        // that 420 and 540 Hz stand 6 and 7 dB under one tone inside the band.
        {"hum_50", keys, hum(50.0, 6.0, 9)},
        {"hum_60", keys, hum(60.0, 6.0, 9)},
        {"hum_60_strong_harmonics", keys, hum(60.0, 1.0, 9)},
        // Third-order products 17 and 15 dB under the tones, and sox's overdrive, whose products
        // lie about 17 dB under at 10 dB of drive and about 13 dB under at 20 dB.
        {"products_17dB", products(17.0), none},
        {"products_15dB", products(15.0), none},
        {"products_17dB_ctcss_88.5_6dB", products(17.0), tone(88.5, 6.0)},
        {"overdrive_10dB", overdriven("overdrive 10"), none},
        {"overdrive_20dB", overdriven("overdrive 20"), none},
        // The twist rule (4.3 dB) for every key, whichever bins its tones fall between, and on
        // FM detect and I/Q the column tone up to the pre-emphasis slope higher.
        {"twist_-3dB", twisted(-3.0), none},
        {"twist_+3dB", twisted(3.0), none},
        {"twist_-3dB_ctcss_88.5_6dB", twisted(-3.0), tone(88.5, 6.0)},
        {"twist_-6dB", twisted(-6.0), none, true},
        {"twist_+6dB", twisted(6.0), none, true, true},
    };
    // The recordings are made and decoded a few at a time side by side (sox and multimon-ng are
    // processes of their own), the checks made here.
    const fs::path dir = PeerFolder();
    constexpr std::size_t kSideBySide = 4;
    std::vector<ChannelResult> results;
    for (std::size_t first = 0; first < std::size(cases); first += kSideBySide) {
        std::vector<std::future<ChannelResult>> batch;
        for (std::size_t i = first; i < std::min(std::size(cases), first + kSideBySide); ++i) {
            batch.push_back(std::async(std::launch::async, DecodeChannel, dir, cases[i]));
        }
        for (auto& b : batch) {
            results.push_back(b.get());
        }
    }
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const ChannelCase& c = cases[n];
        const ChannelResult& r = results[n];
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(r.Made);
        const auto count = [&](const std::string& got) {
            const std::size_t found = KeysInOrder(c.Sent.Keys, got);
            return std::to_string(found) + "/16" + (got.size() > found ? " and more" : "");
        };
        std::string line = std::string(c.Name) + ": multimon-ng " + count(r.Theirs);
        for (std::size_t i = 0; i < std::size(kInputs); ++i) {
            line += std::string(", ") + kInputs[i].Name + " " + count(r.Ours[i]);
            if (c.LiftedColumn && kInputs[i].Type != kInputFmVoice) {
                EXPECT_EQ(r.Ours[i], c.Sent.Keys) << kInputs[i].Name;
            } else if (c.Refused) {
                EXPECT_EQ(r.Ours[i], "") << kInputs[i].Name;
            } else if (r.Theirs == c.Sent.Keys) {
                EXPECT_EQ(r.Ours[i], c.Sent.Keys) << kInputs[i].Name;
            }
        }
        if (c.Refused) {
            EXPECT_EQ(r.Theirs, "") << "the outside decoder";
        }
        std::printf("%s\n", line.c_str());
    }
}

} // namespace
