/*
 * Models the FM channel the evaluation sends its signals through. It provides a small
 * deterministic random generator, biquad filter design (Butterworth cascades and a first-order
 * shelf), a sample-by-sample transmitter, noise and receiver chain, a SINAD calibration that
 * searches for the noise level, and a polyphase resampler. TFmChannel::Step frequency-modulates
 * one sample of message and sub-audible signal, adds noise, filters and discriminates it, and
 * returns the three receiver outputs. Its filters, phase, previous I/Q sample and mixing index
 * carry over between calls, so samples must be stepped in time order. NoiseSigmaForSinad builds a
 * fresh channel for every trial through MeasureSinad.
 */
#include "tools/analyser-eval/fm_channel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace eval {

namespace {

// One splitmix64 step: it advances the state by a fixed odd increment and mixes the result. The
// TRandom constructor calls it four times to fill the xoshiro state from one seed.
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must lie in 1..63, because a right shift by 64 is undefined; the callers use only 7 and 45.
std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// Biquad low- or high-pass at hz with quality q. w is the cutoff in radians per sample and alpha =
// sin w / 2q. Every coefficient is divided by a0, so the recursion needs no leading coefficient.
// Both designs share b2 = b0 and the same poles.
TBiquad RbjSection(bool high, double hz, double q) {
    const double w = 2.0 * kPi * hz / kRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    TBiquad s;
    if (high) {
        s.b0 = (1.0 + c) / 2.0 / a0;
        s.b1 = -(1.0 + c) / a0;
    } else {
        s.b0 = (1.0 - c) / 2.0 / a0;
        s.b1 = (1.0 - c) / a0;
    }
    s.b2 = s.b0;
    s.a1 = -2.0 * c / a0;
    s.a2 = (1.0 - alpha) / a0;
    return s;
}

// An order of N gives N/2 second-order sections at one cutoff, each with the Q of one conjugate
// pole pair. For order 4 the Qs are 1/(2 cos 22.5°) ≈ 0.541 and 1/(2 cos 67.5°) ≈ 1.307.
TFilter Butterworth(bool high, int order, double hz) {
    TFilter f;
    for (int k = 0; k < order / 2; ++k) {
        const double q = 1.0 / (2.0 * std::cos(kPi * (2.0 * k + 1.0) / (2.0 * order)));
        f.Sections.push_back(RbjSection(high, hz, q));
    }
    return f;
}

// Sine of the quarter-rate carrier: the 12 kHz channel centre is a quarter of 48 kHz.
constexpr double kQuarterCos[4] = {1.0, 0.0, -1.0, 0.0};
// The index steps 0..3 once per sample, so these give cos and sin of n·90° and the 12 kHz mix
// needs no trigonometry per sample.
constexpr double kQuarterSin[4] = {0.0, 1.0, 0.0, -1.0};

} // namespace

// The four state words are successive splitmix64 outputs drawn from one seed.
TRandom::TRandom(std::uint64_t seed) {
    for (auto& v : s_) {
        v = SplitMix(seed);
    }
}

// xoshiro256** output: s_[1] is scrambled (times 5, rotate 7, times 9) before the state is
// stepped, and then the xor, shift and rotate update mixes the four words.
std::uint64_t TRandom::Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

double TRandom::Uniform() {
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

// Polar method: a point drawn uniformly in the unit disc (s ≥ 1 and s = 0 are rejected, the latter
// because log would fail) is turned into two independent normals. The second is kept in spare_, so
// calls alternate between drawing a new pair and returning the spare.
double TRandom::Gauss() {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        u = 2.0 * Uniform() - 1.0;
        v = 2.0 * Uniform() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    // m scales (u, v) to a Gaussian radius; for example, s = 0.25 gives m = sqrt(2·1.386/0.25) ≈
    // 3.33.
    const double m = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v * m;
    haveSpare_ = true;
    return u * m;
}

// The name's bytes are hashed into the seed with xor-multiply steps, the index is folded in times
// a fixed odd constant, and a splitmix64 step finishes it. The same (seed, name, index) always
// gives the same value, while different names or indices give differently mixed seeds.
std::uint64_t MixSeed(std::uint64_t seed, const char* name, std::uint64_t index) {
    std::uint64_t h = seed ^ 0xCBF29CE484222325ull;
    for (const char* p = name; *p != '\0'; ++p) {
        h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001B3ull;
    }
    h ^= index * 0x9E3779B97F4A7C15ull;
    return SplitMix(h);
}

TFilter ButterworthLowPass(int order, double hz) {
    return Butterworth(false, order, hz);
}

TFilter ButterworthHighPass(int order, double hz) {
    return Butterworth(true, order, hz);
}

// Bilinear transform without prewarping, s → 2·fs·(1 − z⁻¹)/(1 + z⁻¹), which gives one zero and
// one pole. Gain then divides out the magnitude at 1 kHz; FilterGain still reads Gain as 1 at that
// point.
TFilter FirstOrderShelf(double t1, double t2) {
    const double k = 2.0 * kRate;
    const double d0 = 1.0 + k * t2;
    TBiquad s;
    s.b0 = (1.0 + k * t1) / d0;
    s.b1 = (1.0 - k * t1) / d0;
    s.b2 = 0.0;
    s.a1 = (1.0 - k * t2) / d0;
    s.a2 = 0.0;
    TFilter f;
    f.Sections.push_back(s);
    f.Gain = 1.0 / FilterGain(f, 1000.0);
    return f;
}

// Evaluates the cascade on the unit circle at z⁻¹ = e^{−jω}, ω = 2π·hz/fs, including Gain. At hz =
// 0 each section reduces to (b0 + b1 + b2)/(1 + a1 + a2).
double FilterGain(const TFilter& f, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    std::complex<double> h = f.Gain;
    for (const TBiquad& s : f.Sections) {
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    }
    return std::abs(h);
}

// pre_ and deemph_ are the same shelf with zero and pole swapped, both at unit gain at 1 kHz, so
// with pre-emphasis on they cancel in the voice path.
TFmChannel::TFmChannel(const TTransmitter& tx, double noiseSigma, std::uint64_t seed)
    : tx_(tx), sigma_(noiseSigma), rng_(seed),
      pre_(FirstOrderShelf(kPreEmphasisZero, kPreEmphasisPole)),
      splatter_(ButterworthLowPass(4, 3200.0)), ifI_(ButterworthLowPass(6, 8000.0)),
      ifQ_(ButterworthLowPass(6, 8000.0)),
      deemph_(FirstOrderShelf(kPreEmphasisPole, kPreEmphasisZero)),
      voiceHigh_(ButterworthHighPass(6, 300.0)), voiceLow_(ButterworthLowPass(4, 3000.0)) {}

// The clamp (the limiter) and the 3.2 kHz splatter filter act only on the voice-band message. The
// sub-audible part is added after both, so it is never clipped or filtered by them.
TOutputs TFmChannel::Step(TAir air, double audio, double sub) {
    double x = tx_.PreEmphasis ? pre_.Run(audio) : audio;
    x = splatter_.Run(std::clamp(x, -1.0, 1.0));
    // Per sample, the phase advances by 2π·DeviationHz·(x + sub)/fs; at 5 kHz deviation a
    // full-scale message adds 2π·5000/48000 ≈ 0.654 rad.
    phase_ += 2.0 * kPi * tx_.DeviationHz * (x + sub) / kRate;
    // Wrapping to [−π, π] keeps the accumulated phase small, so cos and sin stay precise over long
    // runs.
    phase_ = std::remainder(phase_, 2.0 * kPi);
    const bool carrier = air == TAir::Carrier;
    double i = carrier ? kIqAmplitude * std::cos(phase_) : 0.0;
    double q = carrier ? kIqAmplitude * std::sin(phase_) : 0.0;
    // Only Dither skips the noise. Tail, OpenNoise and Closed all carry receiver noise on the I/Q
    // pair, though Closed later replaces the FM outputs.
    if (air != TAir::Dither) {
        i += sigma_ * rng_.Gauss();
        q += sigma_ * rng_.Gauss();
    }
    // The 8 kHz channel filters band-limit the white noise together with the signal before the
    // discriminator.
    i = ifI_.Run(i);
    q = ifQ_.Run(q);
    // The phase step is the angle of the current sample times the conjugate of the previous one,
    // in (−π, π]. It is taken as 0 when either sample is exactly zero, that is, with no carrier
    // and no noise. prevI_ starts at 1, so the first step is measured against zero phase.
    const double dphi = (i == 0.0 && q == 0.0) || (prevI_ == 0.0 && prevQ_ == 0.0)
                            ? 0.0
                            : std::atan2(q * prevI_ - i * prevQ_, i * prevI_ + q * prevQ_);
    prevI_ = i;
    prevQ_ = q;
    // A step of 0.654 rad gives 5000 Hz, so Detect reaches 10000 at full deviation.
    const double hz = dphi * kRate / (2.0 * kPi);
    TOutputs out;
    out.Detect = hz * kDetectPerHz;
    out.Voice = voiceLow_.Run(voiceHigh_.Run(deemph_.Run(hz))) * kVoicePerHz;
    // carrierPhase_ cycles 0, 1, 2, 3, 0, … once per sample, so the products below shift the pair
    // by a quarter of the sample rate (12 kHz), with the sense set by their signs.
    const int step = static_cast<int>(carrierPhase_);
    carrierPhase_ = static_cast<double>((step + 1) & 3);
    const double c = kQuarterCos[step];
    const double s = kQuarterSin[step];
    // The analyser's I/Q discriminator reads a rising carrier frequency as a falling output, so
    // the pair is sent with the carrier's frequency moving the other way: every input then reads
    // the message with the sign it was sent with (a DCS code arrives with its polarity).
    out.IqRight = i * c + q * s;
    out.IqLeft = -(i * s - q * c);
    // In Closed and Dither the FM outputs become the sound card's floor. In Closed the I/Q pair
    // keeps the filtered receiver noise; in Dither it also becomes ±1 LSB.
    if (air == TAir::Closed || air == TAir::Dither) {
        // The squelch is closed: the sound card's own floor (mostly 0, now and then one LSB).
        const auto floorSample = [this, air] {
            if (air == TAir::Dither) {
                // floor(3U) − 1 gives −1, 0 or +1 with equal chance.
                return std::floor(rng_.Uniform() * 3.0) - 1.0;
            }
            // round(0.4 g) is nonzero when |g| ≥ 1.25, about one sample in five, and reaches ±2
            // only beyond |g| = 3.75.
            return std::round(0.4 * rng_.Gauss());
        };
        out.Voice = floorSample();
        out.Detect = floorSample();
        if (air == TAir::Dither) {
            out.IqLeft = floorSample();
            out.IqRight = floorSample();
        }
    }
    return out;
}

// A 0.6-level 1 kHz tone runs for 14400 samples (0.3 s) so the filters settle, then for one second
// on the voice output. The tone's amplitude and phase are fitted by correlating with cos and sin,
// which is exact because one second holds whole 1 kHz cycles. What remains after subtracting the
// fit is noise plus distortion. The fixed seed makes each sigma measure the same every time.
double MeasureSinad(const TTransmitter& tx, double sigma) {
    TFmChannel ch(tx, sigma, 0x5151AD);
    constexpr int kSettle = 14400;
    constexpr int kMeasure = 48000;
    double sc = 0.0;
    double ss = 0.0;
    std::vector<double> y;
    y.reserve(kMeasure);
    for (int n = 0; n < kSettle + kMeasure; ++n) {
        const double t = n / kRate;
        const TOutputs o = ch.Step(TAir::Carrier, 0.6 * std::sin(2.0 * kPi * 1000.0 * t), 0.0);
        if (n >= kSettle) {
            y.push_back(o.Voice);
        }
    }
    for (int n = 0; n < kMeasure; ++n) {
        const double w = 2.0 * kPi * 1000.0 * (n + kSettle) / kRate;
        sc += y[n] * std::cos(w);
        ss += y[n] * std::sin(w);
    }
    sc *= 2.0 / kMeasure;
    ss *= 2.0 / kMeasure;
    double total = 0.0;
    double rest = 0.0;
    for (int n = 0; n < kMeasure; ++n) {
        const double w = 2.0 * kPi * 1000.0 * (n + kSettle) / kRate;
        const double r = y[n] - sc * std::cos(w) - ss * std::sin(w);
        total += y[n] * y[n];
        rest += r * r;
    }
    // Total power over residual power in dB; a zero residual returns 200 dB instead of dividing by
    // zero.
    return rest > 0.0 ? 10.0 * std::log10(total / rest) : 200.0;
}

// Bisection on ln sigma between 1 and 1e5: a measured SINAD above the target means too little
// noise, so the lower bound moves up. Eighteen halvings of ln 1e5 ≈ 11.5 leave a width of about
// 4.4e-5, which puts sigma within about 0.004 %. Each step runs 1.3 s of channel, and a target
// outside the bounds' range ends close to one bound.
double NoiseSigmaForSinad(const TTransmitter& tx, double sinadDb) {
    // Infinite SINAD (the noiseless jobs) gives sigma 0 without searching.
    if (!std::isfinite(sinadDb)) {
        return 0.0;
    }
    double lo = std::log(1.0);   // high SINAD
    double hi = std::log(1.0e5); // far below any SINAD asked for
    for (int k = 0; k < 18; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (MeasureSinad(tx, std::exp(mid)) > sinadDb) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return std::exp(0.5 * (lo + hi));
}

// Example, 48 kHz to 8 kHz: up = 1, down = 6, cutoff = 0.075 cycles per input sample, span = 160
// input samples, 321 taps. Example, 8 kHz to 48 kHz: up = 6, down = 1, cutoff = 0.45, reach = 27,
// 55 taps in each of the six phase rows.
std::vector<double> Resample(const std::vector<double>& x, int fromRate, int toRate) {
    // Polyphase: output m lies at input position m M / L; its fraction is one of L phases, each
    // with its own row of taps of a windowed sinc below 45 % of the lower rate.
    constexpr int kHalf = 24; // zero crossings of the kernel each side
    const int g = std::gcd(fromRate, toRate);
    const long up = toRate / g;
    const long down = fromRate / g;
    const double cutoff = 0.45 * std::min(fromRate, toRate) / fromRate; // cycles per input sample
    const double span = kHalf * 0.5 / cutoff;                           // input samples each side
    const long reach = static_cast<long>(std::ceil(span));
    const long taps = 2 * reach + 1;
    std::vector<double> table(static_cast<std::size_t>(up * taps));
    for (long phase = 0; phase < up; ++phase) {
        const double frac = static_cast<double>(phase) / static_cast<double>(up);
        for (long t = 0; t < taps; ++t) {
            const double d = frac - static_cast<double>(t - reach); // position minus input index
            double v = 0.0;
            // Taps beyond span stay 0. Inside it, a sinc scaled by 2·cutoff, so a row sums to
            // about 1, is tapered by a three-cosine window over ±span.
            if (std::abs(d) < span) {
                const double a = 2.0 * kPi * cutoff * d;
                const double sinc = std::abs(a) < 1e-12 ? 1.0 : std::sin(a) / a;
                const double w =
                    0.42 + 0.5 * std::cos(kPi * d / span) + 0.08 * std::cos(2.0 * kPi * d / span);
                v = 2.0 * cutoff * sinc * w;
            }
            table[static_cast<std::size_t>(phase * taps + t)] = v;
        }
    }
    const auto n = static_cast<long>(x.size());
    // The length is rounded down; 1000 samples from 48 kHz to 8 kHz give 166.
    const long count = n * up / down;
    std::vector<double> y(static_cast<std::size_t>(count));
    for (long m = 0; m < count; ++m) {
        // Output m lies at input position m·down/up: base is its whole part and phase its fraction
        // in units of 1/up, which picks the table row.
        const long base = m * down / up;
        const long phase = m * down % up;
        const double* row = &table[static_cast<std::size_t>(phase * taps)];
        double sum = 0.0;
        for (long t = 0; t < taps; ++t) {
            const long k = base + t - reach;
            // Taps that reach before the start or past the end see zeros.
            if (k >= 0 && k < n) {
                sum += x[static_cast<std::size_t>(k)] * row[t];
            }
        }
        y[static_cast<std::size_t>(m)] = sum;
    }
    return y;
}

} // namespace eval
