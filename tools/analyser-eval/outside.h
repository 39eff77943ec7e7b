// The outside programs of the analyser evaluation: espeak-ng (the spoken part of the talk-off
// corpus, cached by its parameters), sox (its GSM codec for phone-patch keys) and multimon-ng
// (the peer DTMF decoder). Every run is bounded by `timeout`; a missing program is reported by
// the caller and its rows marked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eval {

struct TOutsideTools {
    bool Espeak = false;
    bool Sox = false; // with its GSM format
    bool Multimon = false;
    std::string EspeakVersion;
};
TOutsideTools FindOutsideTools();

// The language voices and the variants espeak-ng lists.
std::vector<std::string> EspeakVoices();
std::vector<std::string> EspeakVariants();

// One spoken clip, made by espeak-ng or read from the cache folder (a file named by the hash
// of its parameters), as 48 kHz samples scaled to +-1 full scale. False when espeak-ng failed.
struct TSpeechParams {
    std::string Voice;
    std::string Variant;
    int Pitch = 50;  // espeak-ng -p, 0..99
    int Speed = 175; // words a minute
    std::string Text;
};
bool SpeakCached(const std::string& cacheDir, const std::string& espeakVersion,
                 const TSpeechParams& p, std::vector<double>& out);

// Audio (48 kHz, +-1 full scale) through sox's GSM codec at 8 kHz and back; false on failure.
bool GsmRoundTrip(const std::string& workDir, const std::string& name,
                  const std::vector<double>& in, std::vector<double>& out);

// The keys multimon-ng decodes from 48 kHz 16-bit audio (resampled to its 22050 Hz); false when
// it could not be run.
bool MultimonDtmf(const std::string& workDir, const std::string& name,
                  const std::vector<std::int16_t>& audio, std::string& keys);

} // namespace eval
