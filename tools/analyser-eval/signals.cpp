/*
 * Builds every evaluation signal at kRate from a caller's TRandom: key trains, sub-audible tones
 * and DCS streams, level-set noise, a telephone band-pass, and the named items of the synthetic
 * corpus. The corpus generators share three private helpers: HarmonicTone makes the source,
 * TResonance shapes vowels with formants, and Fade tapers each item's ends. Levels are set against
 * kKeyTone through DbFactor, and lengths come from seconds through Samples. Every random choice is
 * drawn from rng in a fixed order, so the same seed gives the same signals, and adding or moving a
 * draw changes every signal made after it.
 */
#include "tools/analyser-eval/signals.h"

#include "analyser/core/dcs_code.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eval {

namespace {

// Amplitude decibels: +6 dB gives about 2.0, -20 dB gives 0.1.
double DbFactor(double db) {
    return std::pow(10.0, db / 20.0);
}

// Rounded to the nearest sample; at 48 kHz, 0.002 s is 96 samples.
std::size_t Samples(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

// A two-pole resonator at hz of bandwidth bw, unit gain at its peak (formants).
struct TResonance {
    double a1, a2, g, y1 = 0.0, y2 = 0.0;
    // The pole radius r sets the bandwidth and the pole angle sets the centre; bw 100 Hz at 48 kHz
    // gives r ≈ 0.9935 and g ≈ 0.0065. Each instance keeps its own two past outputs, so one object
    // serves one stream.
    TResonance(double hz, double bw) {
        const double r = std::exp(-kPi * bw / kRate);
        a1 = 2.0 * r * std::cos(2.0 * kPi * hz / kRate);
        a2 = -r * r;
        g = 1.0 - r;
    }
    double Run(double x) {
        const double y = g * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A harmonic tone whose frequency follows f0(t), with harmonic amplitudes falling as 1/k^tilt,
// those above 3.4 kHz left out.
std::vector<double> HarmonicTone(std::size_t n, double f0, double vibratoHz, double vibratoPct,
                                 double tilt, int harmonics, TRandom& rng) {
    std::vector<double> x(n);
    // Index 0 is unused, so weight[k] belongs to harmonic k.
    std::vector<double> weight(static_cast<std::size_t>(harmonics) + 1);
    for (int k = 1; k <= harmonics; ++k) {
        weight[static_cast<std::size_t>(k)] = 1.0 / std::pow(k, tilt);
    }
    // phase counts cycles, not radians, and starts at a random point of the cycle.
    double phase = rng.Uniform();
    const double vibPhase = 2.0 * kPi * rng.Uniform();
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f =
            f0 * (1.0 + 0.01 * vibratoPct * std::sin(2 * kPi * vibratoHz * t + vibPhase));
        // Integrating the instantaneous frequency keeps the phase continuous while vibrato moves
        // f; the floor keeps it in [0, 1) so precision holds over long tones.
        phase += f / kRate;
        phase -= std::floor(phase);
        double v = 0.0;
        // The bound uses the current f, so the number of harmonics can change with vibrato: at 470
        // Hz harmonics 1 to 7 are summed (7 × 470 = 3290), while the eighth would be 3760.
        for (int k = 1; k <= harmonics && k * f < 3400.0; ++k) {
            v += std::sin(2.0 * kPi * k * phase) * weight[static_cast<std::size_t>(k)];
        }
        x[i] = v;
    }
    return x;
}

void Fade(std::vector<double>& x, double seconds) {
    // Capping at half the length keeps the two ramps from overlapping on short signals; 0.05 s is
    // 2400 samples at 48 kHz.
    const std::size_t m = std::min(x.size() / 2, Samples(seconds));
    for (std::size_t i = 0; i < m; ++i) {
        // Raised cosine from 0 at the first and last sample, rising towards 1 at m.
        const double g =
            0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(m));
        x[i] *= g;
        x[x.size() - 1 - i] *= g;
    }
}

} // namespace

void KeyTones(char key, double& rowHz, double& columnHz) {
    static constexpr double kRows[4] = {697.0, 770.0, 852.0, 941.0};
    static constexpr double kColumns[4] = {1209.0, 1336.0, 1477.0, 1633.0};
    const char* p = std::strchr(kAllKeys, key);
    // The key's position in kAllKeys picks row index/4 and column index%4: '5' is position 5,
    // giving 770 and 1336 Hz. When strchr finds no match the position is 0, the tones of '1'.
    const int index = p != nullptr ? static_cast<int>(p - kAllKeys) : 0;
    rowHz = kRows[index / 4];
    columnHz = kColumns[index % 4];
}

void AppendKey(std::vector<double>& audio, const TKeySpec& k, TRandom& rng) {
    double row = 0.0;
    double column = 0.0;
    KeyTones(k.Key, row, column);
    // E.g. OffsetPct 2 moves 697 Hz to 710.94 Hz.
    const double f = 1.0 + 0.01 * k.OffsetPct;
    const double a = kKeyTone * DbFactor(k.LevelDb);
    // Twist is split evenly: TwistDb 4 lowers the row tone by 2 dB and raises the column tone by 2
    // dB, a 4 dB difference around the same overall level.
    const double ar = a * DbFactor(-k.TwistDb / 2.0);
    const double ac = a * DbFactor(k.TwistDb / 2.0);
    const std::size_t on = Samples(k.OnMs / 1000.0);
    const std::size_t ramp = Samples(0.002);
    // Each tone gets its own random start phase, so the two tones' relative phase varies from key
    // to key.
    const double pr = 2.0 * kPi * rng.Uniform();
    const double pc = 2.0 * kPi * rng.Uniform();
    for (std::size_t i = 0; i < on; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double g = 1.0;
        // A rising raised cosine over the first ramp samples and a falling one over the last; the
        // rising branch is tested first, so it wins when a key is shorter than two ramps.
        if (i < ramp) {
            g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(ramp));
        } else if (on - i <= ramp) {
            g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(on - i) / static_cast<double>(ramp));
        }
        audio.push_back(g * (ar * std::sin(2 * kPi * row * f * t + pr) +
                             ac * std::sin(2 * kPi * column * f * t + pc)));
    }
    // Each key carries its own pause, so consecutive calls build a key train.
    AppendSilence(audio, k.OffMs / 1000.0);
}

void AppendSilence(std::vector<double>& audio, double seconds) {
    audio.insert(audio.end(), Samples(seconds), 0.0);
}

std::string ShuffledKeys(TRandom& rng) {
    std::string keys = kAllKeys;
    // Fisher–Yates: each position from the end swaps with one at or before it, so each of the
    // sixteen keys appears exactly once.
    for (std::size_t i = keys.size() - 1; i > 0; --i) {
        const auto j = static_cast<std::size_t>(rng.Next() % (i + 1));
        std::swap(keys[i], keys[j]);
    }
    return keys;
}

std::vector<double> SubTone(double hz, double dbUnderKeyTone, std::size_t n, TRandom& rng) {
    std::vector<double> x(n);
    // Peak amplitude; 20 dB under gives 0.03.
    const double a = kKeyTone * DbFactor(-dbUnderKeyTone);
    const double p = 2.0 * kPi * rng.Uniform();
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = a * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate + p);
    }
    return x;
}

std::vector<double> DcsStream(int codeIndex, bool inverted, double dbUnderKeyTone, std::size_t n,
                              TRandom& rng) {
    constexpr double kBitRate = 134.4;
    const TDcsWord word = MakeDcsWord(codeIndex);
    const double a = kKeyTone * DbFactor(-dbUnderKeyTone);
    // A whole-number starting bit in [0, kDcsWordBits).
    const double start = std::floor(rng.Uniform() * kDcsWordBits);
    TFilter low = ButterworthLowPass(4, 300.0);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The bit position advances 134.4 / kRate per sample, about 357 samples per bit at 48 kHz;
        // the modulo repeats the word endlessly.
        const auto bit = static_cast<long>(start + static_cast<double>(i) * kBitRate / kRate);
        // The != against inverted acts as an exclusive-or, flipping every bit before a one is
        // mapped to -a.
        const bool one = (word[static_cast<std::size_t>(bit % kDcsWordBits)] != 0) != inverted;
        // Low-passing the two levels rounds the bit edges; the filter is local, so each stream
        // starts from its own state.
        x[i] = low.Run(one ? -a : a);
    }
    return x;
}

std::vector<double> LowPassedNoise(double hz, double dbUnderKeyTone, std::size_t n, TRandom& rng) {
    TFilter low = ButterworthLowPass(4, hz);
    std::vector<double> x(n);
    double power = 0.0;
    for (double& v : x) {
        v = low.Run(rng.Gauss());
        power += v * v;
    }
    // The max with 1 avoids a division by zero when n is 0.
    const double rms = std::sqrt(power / std::max<std::size_t>(1, n));
    // A sine of amplitude kKeyTone has RMS kKeyTone/√2, so noise at 0 dB carries the power of one
    // key tone; a zero RMS leaves every sample at zero.
    const double want = kKeyTone / std::sqrt(2.0) * DbFactor(-dbUnderKeyTone);
    for (double& v : x) {
        v *= rms > 0.0 ? want / rms : 0.0;
    }
    return x;
}

std::vector<double> TelephoneBand(const std::vector<double>& x) {
    TFilter high = ButterworthHighPass(4, 300.0);
    // A fourth-order high-pass at 300 Hz feeds an eighth-order low-pass at 3400 Hz, sample by
    // sample.
    TFilter low = ButterworthLowPass(8, 3400.0);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = low.Run(high.Run(x[i]));
    }
    return y;
}

void NormalisePeak(std::vector<double>& x, double peak) {
    double m = 0.0;
    for (double v : x) {
        m = std::max(m, std::abs(v));
    }
    // Empty or all-zero input is left unchanged rather than divided by zero.
    if (m > 0.0) {
        for (double& v : x) {
            v *= peak / m;
        }
    }
}

std::vector<TCorpusItem> SustainedVowels(int count, TRandom& rng) {
    // Formants (Hz) of a, e, i, o, u for a man's voice; women's and children's higher.
    static constexpr double kFormants[5][3] = {{730, 1090, 2440},
                                               {530, 1840, 2480},
                                               {270, 2290, 3010},
                                               {570, 840, 2410},
                                               {300, 870, 2240}};
    static constexpr const char* kNames = "aeiou";
    std::vector<TCorpusItem> out;
    for (int v = 0; v < count; ++v) {
        // The vowel changes every item and the voice scale every five items: item 7 is 'i' with
        // scale 1.35, its formants 1.35 times the table.
        const int vowel = v % 5;
        const double scale = 1.0 + 0.35 * (v / 5 % 3);             // man, woman, child
        const double f0 = (100.0 + 250.0 * rng.Uniform()) * scale; // 100 .. 470 Hz
        const std::size_t n = Samples(2.0 + 2.0 * rng.Uniform());
        // A glottal source: the harmonic tone with a steep tilt, a little vibrato and breath.
        std::vector<double> src = HarmonicTone(n, f0, 5.0, 0.6, 1.0, 40, rng);
        std::vector<TResonance> formants;
        for (double f : kFormants[vowel]) {
            // The bandwidth grows with the unscaled formant: 730 Hz gives 96.5 Hz.
            formants.emplace_back(f * scale, 60.0 + 0.05 * f);
        }
        for (double& s : src) {
            // Breath is drawn per sample and added to the source before every resonator, so all
            // three formants shape the same noise.
            const double breath = 0.02 * rng.Gauss();
            double y = 0.0;
            for (TResonance& r : formants) {
                // The resonators run in parallel and their outputs are summed, not chained.
                y += r.Run(s + breath);
            }
            s = y;
        }
        Fade(src, 0.05);
        // The name truncates f0 to whole hertz.
        out.push_back({std::string("vowel ") + kNames[vowel] + " " +
                           std::to_string(static_cast<int>(f0)) + " Hz",
                       std::move(src)});
    }
    return out;
}

std::vector<TCorpusItem> SingingTones(int count, TRandom& rng) {
    std::vector<TCorpusItem> out;
    for (int v = 0; v < count; ++v) {
        // Notes from 196 Hz (G3) to 1047 Hz (C6), held with vibrato of 5 to 7 Hz.
        const int semitone = static_cast<int>(rng.Uniform() * 29.0);
        // Equal-tempered steps above 196 Hz: index 12 gives 392 Hz.
        const double f0 = 196.0 * std::pow(2.0, semitone / 12.0);
        const std::size_t n = Samples(1.5 + 2.5 * rng.Uniform());
        std::vector<double> x =
            HarmonicTone(n, f0, 5.0 + 2.0 * rng.Uniform(), 1.0 * rng.Uniform(), 1.5, 12, rng);
        Fade(x, 0.08);
        out.push_back({"sung " + std::to_string(static_cast<int>(f0)) + " Hz", std::move(x)});
    }
    return out;
}

std::vector<TCorpusItem> MusicLike(int count, TRandom& rng) {
    std::vector<TCorpusItem> out;
    for (int v = 0; v < count; ++v) {
        // Notes of a major scale from 220 to 1760 Hz, two or three at once, each a plucked
        // harmonic tone that decays.
        static constexpr int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
        const std::size_t n = Samples(4.0);
        std::vector<double> x(n, 0.0);
        // One step of 0.25 to 0.5 s sets the chord rate for the whole item.
        const std::size_t step = Samples(0.25 + 0.25 * rng.Uniform());
        // A new chord starts each step while a full step still fits, so a final partial step adds
        // no notes.
        for (std::size_t at = 0; at + step <= n; at += step) {
            const int voices = 2 + static_cast<int>(rng.Uniform() * 2.0);
            for (int k = 0; k < voices; ++k) {
                // Degrees 0 to 20 span three octaves of the scale: degree 9 is octave 1 plus 4
                // semitones, 16 semitones above 220 Hz, about 554 Hz.
                const int degree = static_cast<int>(rng.Uniform() * 21.0);
                const double f =
                    220.0 * std::pow(2.0, (12 * (degree / 7) + kScale[degree % 7]) / 12.0);
                // Each note lasts three steps, cut at the end of the item, so successive chords
                // overlap.
                const std::size_t len = std::min(n - at, 3 * step);
                std::vector<double> note = HarmonicTone(len, f, 0.0, 0.0, 2.0, 6, rng);
                for (std::size_t i = 0; i < len; ++i) {
                    // An exponential decay reaching e^-3, about 5 %, after 0.4 s.
                    x[at + i] += note[i] * std::exp(-3.0 * static_cast<double>(i) / kRate / 0.4);
                }
            }
        }
        Fade(x, 0.02);
        out.push_back({"music " + std::to_string(v + 1), std::move(x)});
    }
    return out;
}

std::vector<TCorpusItem> SineSweeps(TRandom& rng) {
    std::vector<TCorpusItem> out;
    struct Sweep {
        double From, To, Seconds;
        bool Log;
    };
    // The ten sweeps are fixed; only each start phase comes from rng.
    for (const Sweep s :
         {Sweep{300, 3000, 1.0, false}, Sweep{3000, 300, 1.0, false}, Sweep{300, 3000, 3.0, false},
          Sweep{3000, 300, 3.0, false}, Sweep{300, 3000, 5.0, true}, Sweep{3000, 300, 5.0, true},
          Sweep{300, 3000, 2.0, true}, Sweep{3000, 300, 2.0, true}, Sweep{300, 3000, 10.0, false},
          Sweep{3000, 300, 10.0, true}}) {
        const std::size_t n = Samples(s.Seconds);
        std::vector<double> x(n);
        double phase = rng.Uniform();
        for (std::size_t i = 0; i < n; ++i) {
            // u runs from 0 to just under 1, so the last sample is one step short of To.
            const double u = static_cast<double>(i) / static_cast<double>(n);
            const double f =
                s.Log ? s.From * std::pow(s.To / s.From, u) : s.From + (s.To - s.From) * u;
            phase += f / kRate;
            phase -= std::floor(phase);
            x[i] = std::sin(2.0 * kPi * phase);
        }
        Fade(x, 0.01);
        out.push_back({"sweep " + std::to_string(static_cast<int>(s.From)) + "-" +
                           std::to_string(static_cast<int>(s.To)) + (s.Log ? " log" : " lin"),
                       std::move(x)});
    }
    return out;
}

std::vector<TCorpusItem> NoiseBursts(int count, TRandom& rng) {
    std::vector<TCorpusItem> out;
    for (int v = 0; v < count; ++v) {
        // White, low-passed (dull) and band noise, 0.5 to 2 s.
        const std::size_t n = Samples(0.5 + 1.5 * rng.Uniform());
        const int kind = v % 3;
        // Kind 0 passes 100 Hz to 3 kHz, kind 1 100 to 800 Hz, kind 2 1 to 3 kHz, each through two
        // second-order filters in series.
        TFilter low = ButterworthLowPass(2, kind == 1 ? 800.0 : 3000.0);
        TFilter high = ButterworthHighPass(2, kind == 2 ? 1000.0 : 100.0);
        std::vector<double> x(n);
        // No level is set here; each item's level follows the Gaussian source and its band.
        for (double& s : x) {
            s = low.Run(high.Run(rng.Gauss()));
        }
        Fade(x, 0.02);
        out.push_back({kind == 0   ? "white noise"
                       : kind == 1 ? "dull noise"
                                   : "band noise",
                       std::move(x)});
    }
    return out;
}

} // namespace eval
