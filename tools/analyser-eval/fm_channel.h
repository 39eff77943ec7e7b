// The FM channel of the analyser evaluation: a transmitter (pre-emphasis, limiter, splatter
// filter, sub-audible signalling added after them, frequency modulation), receiver noise set by
// SINAD, and the three receiver outputs the analyser takes: the limiter-discriminator audio
// ("FM detect"), the de-emphasised, band-limited speaker audio ("FM voice") and the same
// channel as a complex pair on 12 kHz ("12kHz I/Q", its frequency sense turned so that the
// analyser's demodulator gives the message with the sign it was sent with). All at 48 kHz.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace eval {

inline constexpr double kRate = 48000.0;
inline constexpr double kPi = 3.14159265358979323846;

// Deterministic random numbers (xoshiro256**, seeded by splitmix64) with uniform and Gaussian
// draws of its own, so a seed gives the same signals with every standard library.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed);
    std::uint64_t Next();
    double Uniform(); // [0, 1)
    double Gauss();   // mean 0, variance 1

private:
    std::array<std::uint64_t, 4> s_{};
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

// A mix of a seed and a name, for sub-streams that do not depend on the order they are made in.
std::uint64_t MixSeed(std::uint64_t seed, const char* name, std::uint64_t index = 0);

// A biquad section (direct form II transposed).
struct TBiquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // y = b.x - a1 y1 - a2 y2
    double z1 = 0.0, z2 = 0.0;
    double Run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A cascade of sections.
struct TFilter {
    std::vector<TBiquad> Sections;
    double Gain = 1.0;
    double Run(double x) {
        double y = x * Gain;
        for (TBiquad& s : Sections) {
            y = s.Run(y);
        }
        return y;
    }
    void Reset() {
        for (TBiquad& s : Sections) {
            s.z1 = s.z2 = 0.0;
        }
    }
};

// Butterworth low- or high-pass of an even order at 48 kHz.
TFilter ButterworthLowPass(int order, double hz);
TFilter ButterworthHighPass(int order, double hz);
// First-order shelf (1 + s t1) / (1 + s t2), scaled to unit gain at 1 kHz: with t1 > t2 the
// transmitter's pre-emphasis, with t1 < t2 the receiver's de-emphasis.
TFilter FirstOrderShelf(double t1, double t2);
// |H| of a filter at hz.
double FilterGain(const TFilter& f, double hz);

// Pre-emphasis time constants: 750 us (212 Hz), and a pole at 3.5 kHz above the voice band.
inline constexpr double kPreEmphasisZero = 750e-6;
inline constexpr double kPreEmphasisPole = 1.0 / (2.0 * kPi * 3500.0);

// The transmitter's settings.
struct TTransmitter {
    double DeviationHz = 5000.0; // deviation of a message at 1.0 (the limiter's level)
    bool PreEmphasis = true;     // voice-band audio is pre-emphasised before the limiter
};

// What the channel carries in one stretch of time.
enum class TAir {
    Carrier,   // the transmitter is on
    Tail,      // the carrier has dropped and the squelch is still open: noise
    OpenNoise, // no carrier, squelch held open: noise on every output
    Closed,    // no carrier, squelch closed: the FM outputs carry the sound card's floor
    Dither,    // +-1 LSB of dither on every output, the I/Q pair included (no receiver noise)
};

// The output scales: 2 units per Hz of deviation on both FM outputs; the I/Q carrier at 6000.
inline constexpr double kDetectPerHz = 2.0;
inline constexpr double kVoicePerHz = 2.0;
inline constexpr double kIqAmplitude = 6000.0;

// One 48 kHz sample of the three outputs.
struct TOutputs {
    double Voice = 0.0;  // FM voice
    double Detect = 0.0; // FM detect
    double IqLeft = 0.0; // 12 kHz I/Q: left the negated quadrature, right in phase
    double IqRight = 0.0;
};

// The channel, sample by sample. Noise is white complex Gaussian of NoiseSigma per component
// before the receiver's 8 kHz channel filter (a 16 kHz channel).
class TFmChannel {
public:
    TFmChannel(const TTransmitter& tx, double noiseSigma, std::uint64_t seed);
    // audio: voice-band message (1.0 = the limiter's level); sub: sub-audible part, added after
    // the limiter in the same units.
    TOutputs Step(TAir air, double audio, double sub);

private:
    TTransmitter tx_;
    double sigma_;
    TRandom rng_;
    TFilter pre_, splatter_, ifI_, ifQ_, deemph_, voiceHigh_, voiceLow_;
    double phase_ = 0.0;
    double carrierPhase_ = 0.0;
    double prevI_ = 1.0, prevQ_ = 0.0;
};

// The noise sigma that gives the SINAD (dB) on the FM-voice output for a 1 kHz tone at 60 % of
// the deviation, found by bisection on a second of the channel. Infinite SINAD gives 0.
double NoiseSigmaForSinad(const TTransmitter& tx, double sinadDb);
// The SINAD measured for a sigma (the calibration's own measurement, for the report).
double MeasureSinad(const TTransmitter& tx, double sigma);

// Band-limited resampling between whole sample rates (windowed-sinc, polyphase).
std::vector<double> Resample(const std::vector<double>& x, int fromRate, int toRate);

} // namespace eval
