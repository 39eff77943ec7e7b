// Signals of the analyser evaluation, made from a seed: DTMF keys, CTCSS tones, DCS streams and
// the synthetic part of the talk-off corpus (sustained vowels, singing-like tones, music-like
// notes, sweeps, noise). Audio is in the channel's message units (1.0 = the limiter's level).
#pragma once

#include "tools/analyser-eval/fm_channel.h"

#include <string>
#include <vector>

namespace eval {

// One tone of a nominal key, message units: the two tones together reach 60 % of the limiter's
// level before the pre-emphasis.
inline constexpr double kKeyTone = 0.3;

// How a key is sent.
struct TKeySpec {
    char Key = '1';
    double LevelDb = 0.0;   // both tones, against kKeyTone
    double TwistDb = 0.0;   // column tone over row tone
    double OffsetPct = 0.0; // both tones this far off their nominal frequency
    int OnMs = 70;
    int OffMs = 70;
};

// The row and column tone of a key ("123A456B789C*0#D").
void KeyTones(char key, double& rowHz, double& columnHz);
inline constexpr const char* kAllKeys = "123A456B789C*0#D";

// Appends a key (2 ms ramps at both ends) and its pause.
void AppendKey(std::vector<double>& audio, const TKeySpec& k, TRandom& rng);
void AppendSilence(std::vector<double>& audio, double seconds);
// The sixteen keys in an order drawn from rng.
std::string ShuffledKeys(TRandom& rng);

// A sine of amplitude kKeyTone at db under it, n samples, random start phase.
std::vector<double> SubTone(double hz, double dbUnderKeyTone, std::size_t n, TRandom& rng);
// A DCS stream: the code's word over and over at 134.4 bit/s, a one sent as the negative level
// (inverted: the other way round), low-passed below 300 Hz; its level db under one key tone.
// Starts at a random bit of the word.
std::vector<double> DcsStream(int codeIndex, bool inverted, double dbUnderKeyTone, std::size_t n,
                              TRandom& rng);
// Gaussian noise low-passed at hz, its RMS db under one key tone.
std::vector<double> LowPassedNoise(double hz, double dbUnderKeyTone, std::size_t n, TRandom& rng);

// Band-pass of a telephone line (300 to 3400 Hz).
std::vector<double> TelephoneBand(const std::vector<double>& x);

// The synthetic part of the corpus: items made at run time, each a few seconds.
struct TCorpusItem {
    std::string Name;
    std::vector<double> Audio; // message units, 48 kHz
};
std::vector<TCorpusItem> SustainedVowels(int count, TRandom& rng);
std::vector<TCorpusItem> SingingTones(int count, TRandom& rng);
std::vector<TCorpusItem> MusicLike(int count, TRandom& rng);
std::vector<TCorpusItem> SineSweeps(TRandom& rng);
std::vector<TCorpusItem> NoiseBursts(int count, TRandom& rng);

// Scales x so that its largest magnitude is peak.
void NormalisePeak(std::vector<double>& x, double peak);

} // namespace eval
