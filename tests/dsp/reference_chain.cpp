/*
 * A reference model of the receiver and transmitter chains, rebuilt from stated filter designs and
 * constants, that keeps every intermediate stage in taps_ so a test can compare it with the chain
 * sample by sample. The receiver's ProcessBlock scales and DC-blocks the input, mixes it with an
 * NCO and IF low-pass, runs the AGC on every second IF sample and demodulates. It then squelches,
 * runs the auto-notch and then the noise reduction, gates, high-passes and sets the volume,
 * band-passes, adds the beep and makes the stereo output. The transmitter decimates the microphone
 * or test tone to 8 kHz, band-passes it, forms a Hilbert pair, interpolates back to 48 kHz and
 * modulates a carrier. Filter delays, oscillator phases, the AGC level and the squelch state carry
 * from block to block, so blocks must be fed in order; Apply redesigns, while Follow only copies a
 * few options.
 */
#include "tests/dsp/reference_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPiRef = std::numbers::pi;
constexpr long double kTwoPiLong = 2.0L * std::numbers::pi_v<long double>;
// The loops rely on the ratios: audio sample j reads IF sample 2j, and speech sample n reads
// microphone sample 6n.
constexpr int kFrames = 2400; // 48 kHz frames per block
constexpr int kAudio = 1200;  // 24 kHz audio samples per block
constexpr int kSpeech = 400;  // 8 kHz speech samples per block

constexpr double kLimit = 32767.0; // every audio and output sample stays within +-32767

// A NaN fails both comparisons and comes back unchanged, which is why To16 tests for it first.
double Limit(double v) {
    if (v >= kLimit) {
        return kLimit;
    }
    if (v <= -kLimit) {
        return -kLimit;
    }
    return v;
}

// Limited, then truncated toward zero; a NaN becomes 0.
std::int16_t To16(double v) {
    // Examples: 1.9 gives 1, -1.9 gives -1, 40000 gives 32767, -infinity gives -32767; after Limit
    // the truncated value always fits an int16.
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<std::int16_t>(std::trunc(Limit(v)));
}

// Amplitude decibels: -20 gives 0.1, and -17 (kMicGainDb for mode 0) gives about 0.141.
double FromDb(double db) {
    return std::pow(10.0, db / 20.0);
}

// The series sum of ((x/2)^k / k!)^2, where term holds (x/2)^k / k!, cut after k = 19; x = 0 gives
// exactly 1.
double BesselI0Ref(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 20; ++k) {
        term = term * 0.5 * x / k;
        sum += term * term;
    }
    return sum;
}

// a - b brought into -pi .. pi by one turn at most.
double WrappedDifference(double a, double b) {
    const double d = a - b;
    if (d < -kPiRef) {
        return d + 2.0 * kPiRef;
    }
    if (d > kPiRef) {
        return d - 2.0 * kPiRef;
    }
    return d;
}

// Moves a delay line up by one and puts x in front.
void Push(std::vector<double>& line, double x) {
    // Element k holds the sample k steps back. The line must not be empty, since size() - 1 would
    // wrap.
    for (std::size_t k = line.size() - 1; k > 0; --k) {
        line[k] = line[k - 1];
    }
    line[0] = x;
}

// Runs over a's length, so b must be at least as long as a.
double DotProduct(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        s += a[k] * b[k];
    }
    return s;
}

// Also the index into kMicGainDb and kTxOutDb, so their five entries follow this order.
constexpr int kModeAm = 0;
constexpr int kModeFm = 1;
constexpr int kModeCw = 2;
constexpr int kModeLsb = 3;
constexpr int kModeUsb = 4;

// A recursive design: cut-off and rate in kHz, order, pass (+1 low-pass, -1 high-pass), kind
// (1 Butterworth, 2 Chebyshev) and ripple in dB.
struct TRefIirDesign {
    double Cutoff;
    double Rate;
    int Order;
    double Pass;
    int Kind;
    double Ripple;
};

constexpr double kLow = 1.0;
constexpr double kHigh = -1.0;
constexpr int kButter = 1;
constexpr int kCheby = 2;
// The kind numbers of RefDesignFir: 1 low-pass, 2 high-pass, 3 band-pass, 4 band-stop.
constexpr int kFirLow = 1;
constexpr int kFirBand = 3;
constexpr int kFirOrder = 50;
constexpr double kInputRateKHz = 48.0;
constexpr double kAudioRateKHz = 24.0;
constexpr double kAudioRate = 24000.0;
constexpr double kToneRate = 48000.0;   // the test tone's step is for 48 kHz
constexpr double kOptionStepHz = 100.0; // pitch, user bandwidths and tones are in 100 Hz units
constexpr double kOptionStepKHz = 0.1;
// InGain 40 gives 10^2 = 100, so one step is one decibel of amplitude.
constexpr double kDbPerGainStep = 0.05; // gain positions: 10^(position * 0.05)

// A design of order N gives N/2 second-order sections; kRxOutDesign is four sections of a 10 kHz
// low-pass with 1 dB ripple at 48 kHz, kDcBlockDesign one section of a 5 Hz high-pass.
constexpr TRefIirDesign kDcBlockDesign{0.005, kInputRateKHz, 2, kHigh, kButter, 0.0};
constexpr TRefIirDesign kRxOutDesign{10.0, kInputRateKHz, 8, kLow, kCheby, 1.0};
constexpr TRefIirDesign kSqlNoiseDesign{10.0, kAudioRateKHz, 8, kHigh, kButter, 0.0};
constexpr TRefIirDesign kAfHpDesign{0.1, kAudioRateKHz, 2, kHigh, kButter, 0.0};
constexpr TRefIirDesign kDeemphDesign{2.0, kAudioRateKHz, 2, kLow, kButter, 0.0};
// A 2 Hz low-pass, so the squelch measure follows changes over about half a second, not per
// sample.
constexpr TRefIirDesign kSqlSmoothDesign{0.002, kAudioRateKHz, 2, kLow, kButter, 0.0};
// Microphone, interpolation and FM deviation low-passes of the transmitter.
constexpr TRefIirDesign kSpeechLowPassDesign{3.0, kInputRateKHz, 8, kLow, kButter, 0.0};
constexpr TRefIirDesign kTxOutDesign{23.0, kInputRateKHz, 8, kLow, kButter, 0.0};
constexpr TRefIirDesign kCwShaperDesign{0.05, kAudioRateKHz, 2, kLow, kButter, 0.0};

std::vector<TRefSection> Design(const TRefIirDesign& d) {
    return RefDesignIir(d.Cutoff, d.Rate, d.Order, d.Pass, d.Kind, d.Ripple);
}

// Receiver.
constexpr double kIfRippleDb = 0.1;
// IF_BW 4 takes USerIFBW in 100 Hz units instead, e.g. 30 for 3000 Hz.
constexpr int kIfBwByChoice[4] = {500, 2700, 6000, 12000}; // Hz, IF_BW 0..3
constexpr int kIfBwUserChoice = 4;
constexpr int kIfBwSidebandMax = 10000; // Hz
constexpr double kAfAttenuationDb = 60.0;
constexpr double kAfLowKHz = 0.3;
constexpr double kAfHighKHz[2] = {3.0, 6.0}; // AF_FIL 0, 1
constexpr int kAfUserChoice = 2;
// At 24 kHz the Fast release of 0.0002 per sample takes 0.9 / 0.0002 = 4500 samples, 3.75 blocks,
// to fall from level 1 to the floor.
constexpr double kAgcReleaseByChoice[3] = {0.0002, 0.00006, 0.00002}; // Fast, Middle, Slow
// At the floor AgcStep divides the IF by 0.1^4 = 1e-4, a gain of 10000, and the meter reads 20 ln
// 0.1, about -46.05.
constexpr double kAgcFloor = 0.1;
// GainPos -150 gives volume 0, GainPos 0 gives 750.
constexpr int kVolumeOffset = 150; // AfVolume = (GainPos + 150) * 5
constexpr double kVolumeStep = 5.0;
constexpr double kAmScale = 10.0;
constexpr double kFmScale = 30.0;
constexpr double kProductScale = 10.0;
constexpr int kIfBwWideSquelch = 2; // IF_BW whose noise squelch takes the wide factors
constexpr double kAmSqlFactor[2] = {300.0, 1200.0}; // narrow, wide
constexpr double kAmSqlMargin[2] = {0.25, 1.0};
constexpr double kFmSqlFactor[2] = {9600.0, 19200.0};
constexpr double kFmSqlMargin[2] = {0.05, 0.1};
// In the level squelch SqlPos -100 opens above a smoothed level of 0.5 (x100 > 50); SqlPos -150
// holds the gate open in every mode.
constexpr double kLevelSqlScale = 100.0;
constexpr int kSqlHeldOpen = -150;
constexpr int kSqlRange = 150;
constexpr double kBeepScale = 1000.0;
// With x and the delayed d both 1, left is (1 - 0.5) x 2/3 = 1/3 and right (1 + 0.5) x 2/3 = 1.
constexpr double k3DMix = 0.5;
constexpr double k3DGain = 0.66666666666;
constexpr int k3DBack = 49; // samples back that the 3D stereo mixes in
// Below this the meter reads 0 instead of the logarithm of a vanishing value.
constexpr double kMeterFloor = 0.0000001;

// Predictors.
constexpr double kLmsInputLimit = 30000.0;
constexpr double kLmsStepGainLimit = 2.0;
constexpr double kLmsStartEdgeKHz = 20.0;
// The noise reduction predicts from 2 samples back and outputs the prediction; the auto-notch
// predicts from 30 back and outputs the error, so a steady tone is what it removes. Their start
// weights use Kaiser betas of 5.653 (60 dB) and 3.395 (40 dB).
constexpr int kNrDelay = 2;
constexpr double kNrStep = 0.000001;
constexpr double kNrStartDb = 60.0;
constexpr int kAnDelay = 30;
constexpr double kAnStep = 0.0000002;
constexpr double kAnStartDb = 40.0;

// Transmitter.
constexpr int kModGainOffset = 40; // MicGain = 10^((ModGainPos - 40) * 0.05)
constexpr double kSpeechAttenuationDb = 40.0;
constexpr double kSpeechLowKHz = 0.3;
constexpr double kSpeechHighKHz = 2.7;
constexpr double kSpeechRateKHz = 8.0;
constexpr int kSpeechDecimation = 6;
// The Hilbert taps are odd about this index, and the in-phase path takes the speech delayed by the
// same 50 samples.
constexpr int kHilbertCentre = 50;
constexpr double kTestToneAmplitude = 1000.0;
// Speech of 20 units gives 2000 Hz deviation; beyond 50 units the clamp holds it at 5000 Hz.
constexpr double kFmDeviationScale = 100.0; // Hz per unit of speech
constexpr double kFmDeviationLimit = 5000.0;
// AM amplitude is clamp(0.01 I + 0.5, 0, 1): I = 50 gives full carrier, I = -50 none.
constexpr double kAmDepth = 0.01;
constexpr double kAmCarrier = 0.5;
constexpr double kFmCarrier = 0.5;
constexpr double kSsbLevel = 100.0;
constexpr double kOutScale = 100.0;
constexpr double kTxMeterScale = 3.0;
// Indexed by RadioMode, which must therefore lie in 0 .. 4.
constexpr double kMicGainDb[5] = {-17.0, -24.0, 0.0, -9.0, -9.0};
constexpr double kTxOutDb[5] = {-50.0, -41.0, -41.0, -41.0, -41.0};

} // namespace

// The delays are kept when the section count is unchanged, so a redesign of the same order
// continues from the old state; Apply clears the IF filters itself.
void TRefCascade::Set(const std::vector<TRefSection>& sections) {
    if (sections.size() != Sections.size()) {
        W1.assign(sections.size(), 0.0);
        W2.assign(sections.size(), 0.0);
    }
    Sections = sections;
}

void TRefCascade::Clear() {
    W1.assign(Sections.size(), 0.0);
    W2.assign(Sections.size(), 0.0);
}

// Direct form II per section, sections in series; a1 and a2 are added, so designs store the
// denominator's negated coefficients. An empty cascade returns x unchanged.
double TRefCascade::Run(double x) {
    for (std::size_t i = 0; i < Sections.size(); ++i) {
        const TRefSection& s = Sections[i];
        const double w = x + s.a1 * W1[i] + s.a2 * W2[i];
        x = s.b0 * w + s.b1 * W1[i] + s.b2 * W2[i];
        W2[i] = W1[i];
        W1[i] = w;
    }
    return x;
}

// A prewarped bilinear design. A high-pass is designed as a low-pass at rate/2 - cutoff and
// mirrored by pass = -1, which negates a1 and b1; e.g. kSqlNoiseDesign's 10 kHz high-pass at 24
// kHz starts from a 2 kHz low-pass. Each section has gain 1 at DC, or at half the rate for a
// high-pass: the numerator sums to 4b²/d, as does 1 - a1 - a2.
std::vector<TRefSection> RefDesignIir(double cutoff, double rate, int order, double pass, int kind,
                                      double ripple) {
    const double fp = pass >= 0.0 ? cutoff : rate / 2.0 - cutoff;
    double alpha = 0.0;
    if (kind == 2) {
        const double eps = std::sqrt(std::pow(10.0, ripple / 10.0) - 1.0);
        alpha = std::asinh(1.0 / eps) / order;
    }
    const double warped = std::tan(kPiRef * fp / rate);
    std::vector<TRefSection> out;
    for (int i = 0; i < order / 2; ++i) {
        const double theta = (2 * i + 1) * kPiRef / (2.0 * order);
        double rho = 1.0;
        double damping = std::cos(theta);
        if (kind == 2) {
            const double c = std::cos(theta) * std::sinh(alpha);
            const double s = std::sin(theta) * std::cosh(alpha);
            rho = std::sqrt(c * c + s * s);
            damping = std::sinh(alpha) * std::cos(theta) / rho;
        }
        const double b = warped * rho;
        const double d = b * b + 2.0 * b * damping + 1.0;
        TRefSection sec;
        sec.a1 = -2.0 * pass * (b * b - 1.0) / d;
        sec.a2 = -(b * b - 2.0 * b * damping + 1.0) / d;
        sec.b0 = b * b / d;
        sec.b1 = 2.0 * pass * sec.b0;
        sec.b2 = sec.b0;
        if (kind == 2) {
            // Over order/2 sections the total scale is 10^(-ripple/20), e.g. about 0.891 for the 1
            // dB, order 8 output low-pass.
            const double g = std::pow(10.0, -ripple / (10.0 * order));
            sec.b0 *= g;
            sec.b1 *= g;
            sec.b2 *= g;
        }
        out.push_back(sec);
    }
    return out;
}

// A Kaiser-windowed symmetric design of order + 1 taps, built from half + 1 values mirrored about
// the centre. A low-pass prototype at fp is normalised to a sum of 1, then shifted: alternate
// signs move it to half the rate (kind 2), 2 cos moves it to the band centre (kind 3), and the
// unit impulse minus that gives a band-stop (kind 4).
std::vector<double> RefDesignFir(double attenuation, int order, double f1, double f2, int kind,
                                 double rate) {
    double fp = f1;
    if (kind == 2) {
        fp = rate / 2.0 - f1;
    } else if (kind == 3 || kind == 4) {
        fp = (f2 - f1) / 2.0;
    }
    // Kaiser's beta: 60 dB gives 0.1102 x 51.3 = 5.653, 40 dB about 3.395, and below 21 dB beta 0,
    // a rectangular window.
    double beta = 0.0;
    if (attenuation >= 50.0) {
        beta = 0.1102 * (attenuation - 8.7);
    } else if (attenuation >= 21.0) {
        beta = 0.5842 * std::pow(attenuation - 21.0, 0.4) + 0.07886 * (attenuation - 21.0);
    }
    const int half = order / 2;
    std::vector<double> h(half + 1);
    for (int i = 0; i <= half; ++i) {
        const double x = 2.0 * i / order;
        const double w = BesselI0Ref(beta * std::sqrt(1.0 - x * x)) / BesselI0Ref(beta);
        h[i] = i == 0 ? 2.0 * fp / rate : std::sin(2.0 * kPiRef * i * fp / rate) / (kPiRef * i) * w;
    }
    double sum = h[0];
    for (int i = 1; i <= half; ++i) {
        sum += 2.0 * h[i];
    }
    for (double& v : h) {
        v /= sum;
    }
    // Pi (f1 + f2) / rate is 2 pi times the band centre; for the 0.3 .. 3.0 kHz AF band-pass at 24
    // kHz the prototype is 1.35 kHz wide and the centre 1.65 kHz.
    const double centre = kPiRef * (f1 + f2) / rate;
    for (int i = 0; i <= half; ++i) {
        if (kind == 2) {
            h[i] *= i % 2 == 0 ? 1.0 : -1.0;
        } else if (kind == 3) {
            h[i] *= 2.0 * std::cos(i * centre);
        } else if (kind == 4) {
            h[i] = i == 0 ? 1.0 - 2.0 * h[i] : -2.0 * std::cos(i * centre) * h[i];
        }
    }
    std::vector<double> out(order + 1);
    for (int i = 0; i <= half; ++i) {
        out[half - i] = h[i];
        out[half + i] = h[i];
    }
    return out;
}

// The phase advances before it is returned, so the first output is one step in; the beep test
// expects sin(2 pi f (j + 1) / 24000). One wrap per step holds it inside plus or minus one turn
// while |hz| does not exceed rate, and negative frequencies run it below zero.
long double TRefOscillator::Step(double hz, double rate) {
    Phase += kTwoPiLong * static_cast<long double>(hz) / static_cast<long double>(rate);
    if (Phase >= kTwoPiLong) {
        Phase -= kTwoPiLong;
    } else if (Phase <= -kTwoPiLong) {
        Phase += kTwoPiLong;
    }
    return Phase;
}

// Called from each Apply, so every redesign restarts the weights from InitWeights, a start FIR
// normalised to DC gain 1.
void TRefPredictor::Init(int refDelay, double mu, bool outputError, double attenuationDb) {
    RefDelay = refDelay;
    Mu = mu;
    OutputError = outputError;
    InitWeights =
        RefDesignFir(attenuationDb, kFirOrder, kLmsStartEdgeKHz, 0.0, kFirLow, kAudioRateKHz);
    Reset();
}

// RefDelay must index within Delay's kRefLmsHistory entries.
void TRefPredictor::Reset() {
    Weights = InitWeights;
    Delay.assign(kRefLmsHistory, 0.0);
    Regressor.assign(kRefFirTaps, 0.0);
}

// Works in place. Each sample's output uses the weights from before its own update. Because
// Delay[0] is x itself, Delay[RefDelay] is x delayed by RefDelay samples.
void TRefPredictor::Run(std::vector<double>& audio) {
    for (double& sample : audio) {
        const double x = std::clamp(sample, -kLmsInputLimit, kLmsInputLimit);
        Push(Delay, x);
        Push(Regressor, Delay[RefDelay]);
        const double y = DotProduct(Weights, Regressor);
        const double e = x - y;
        sample = OutputError ? e : y;
        // A step that would carry the prediction past the sample (step size times the
        // regressor's energy of 2 or more) is replaced by the one that lands on it.
        const double energy = DotProduct(Regressor, Regressor);
        // Example: Mu 1e-6 and energy 3e6 give 3, so the step becomes 1 / 3e6; the updated
        // prediction for the same regressor is then y + e = x.
        const double mu = Mu * energy >= kLmsStepGainLimit ? 1.0 / energy : Mu;
        for (std::size_t t = 0; t < Weights.size(); ++t) {
            Weights[t] += mu * Regressor[t] * e;
        }
    }
}

// The fixed filters are designed once here; Apply leaves their state alone.
TReferenceReceiver::TReferenceReceiver(const MainWindowState& options) {
    for (int ch = 0; ch < 2; ++ch) {
        dc_[ch].Set(Design(kDcBlockDesign));
        outLp_[ch].Set(Design(kRxOutDesign));
    }
    sqlNoise_.Set(Design(kSqlNoiseDesign));
    afHp_.Set(Design(kAfHpDesign));
    deemph_.Set(Design(kDeemphDesign));
    sqlSmooth_.Set(Design(kSqlSmoothDesign));
    Apply(options);
}

void TReferenceReceiver::Apply(const MainWindowState& options) {
    opt_ = options;
    // The IF low-pass: its width by the choice, no wider than 10 kHz in the sideband modes.
    const int sections = opt_.ShapeIF == 1 ? 6 : opt_.ShapeIF == 2 ? 10 : 2;
    // ShapeIF 1 and 2 choose 6 and 10 sections, any other value 2, so the IF filter is a Chebyshev
    // of order 12, 20 or 4. An IF_BW outside 0 .. 4 falls back to 0.
    if (opt_.IF_BW < 0 || opt_.IF_BW > kIfBwUserChoice) {
        opt_.IF_BW = 0;
    }
    int bw = opt_.IF_BW == kIfBwUserChoice ? opt_.USerIFBW * static_cast<int>(kOptionStepHz)
                                           : kIfBwByChoice[opt_.IF_BW];
    const bool sideband = opt_.Mode == kModeLsb || opt_.Mode == kModeUsb;
    if (sideband) {
        bw = std::min(bw, kIfBwSidebandMax);
    }
    // USB at IF_BW 1: bw 2700 and shift 1350, so the NCO runs 1350 Hz above FreqIQ and the 1.35
    // kHz IF low-pass keeps FreqIQ .. FreqIQ + 2700 Hz.
    ifShift_ = opt_.Mode == kModeLsb ? -(bw / 2) : opt_.Mode == kModeUsb ? bw / 2 : 0;
    for (int ch = 0; ch < 2; ++ch) {
        // The cut-off is half the bandwidth, in kHz.
        if_[ch].Set(
            RefDesignIir(bw * 0.0005, kInputRateKHz, 2 * sections, kLow, kCheby, kIfRippleDb));
        if_[ch].Clear();
    }
    // The AF band-pass by its choice.
    double low = kAfLowKHz;
    double high = kAfHighKHz[opt_.AF_FIL == 1 ? 1 : 0];
    // AF_FIL 1 raises the top to 6 kHz, 2 takes UserAFL and UserAFH in 100 Hz units, and any other
    // value keeps 0.3 .. 3.0 kHz; AGC outside 0 .. 2 falls back to Fast.
    if (opt_.AF_FIL == kAfUserChoice) {
        low = opt_.UserAFL * kOptionStepKHz;
        high = opt_.UserAFH * kOptionStepKHz;
    }
    afTaps_ = RefDesignFir(kAfAttenuationDb, kFirOrder, low, high, kFirBand, kAudioRateKHz);
    afDelay_.assign(kRefFirTaps, 0.0);
    // Gains and the AGC's release per sample.
    AgcRelease = kAgcReleaseByChoice[opt_.AGC >= 0 && opt_.AGC <= 2 ? opt_.AGC : 0];
    // Apply leaves the AGC level, oscillator phases, FM phase and squelch state as they were.
    volume_ = (opt_.GainPos + kVolumeOffset) * kVolumeStep;
    inGain_ = std::pow(10.0, opt_.InGain * kDbPerGainStep);
    nr_.Init(kNrDelay, kNrStep, false, kNrStartDb);
    an_.Init(kAnDelay, kAnStep, true, kAnStartDb);
}

// Copies only options that need no redesign; mode, bandwidths, gains and AGC changes take effect
// only through Apply.
void TReferenceReceiver::Follow(const MainWindowState& options) {
    opt_.SqlPos = options.SqlPos;
    opt_.FreqIQ = options.FreqIQ;
    opt_.NR = options.NR;
    opt_.AN = options.AN;
    opt_.N3D = options.N3D;
    opt_.PitchCW = options.PitchCW;
    opt_.BeepVol = options.BeepVol;
}

// Restarting the phase at 0 makes the beep's first sample sin of one step.
void TReferenceReceiver::StartBeep(int count, double hz) {
    beepCount_ = count;
    beepHz_ = hz;
    beep_.Phase = 0.0L;
}

// The IF is divided by level^4, so level 1 passes it unchanged and level 2 divides by 16. The new
// level jumps at once to the mean absolute output when that exceeds the old level, otherwise falls
// by release; both are floored at 0.1.
void TReferenceReceiver::AgcStep(double level, double release, double i, double q, double& a,
                                 double& b, double& after) {
    const double g = std::pow(level, 4.0);
    a = i / g;
    b = q / g;
    const double m = (std::fabs(a) + std::fabs(b)) * 0.5;
    after = m > level ? m : level - release;
    if (after < kAgcFloor) {
        after = kAgcFloor;
    }
}

// Block holds kFrames interleaved stereo int16 frames. With a seed the stages behind the AGC take
// the chain's own AGC output and levels, so their comparison does not depend on the AGC. The
// squelch decides on the demodulated audio before the predictors, but gates the predicted audio.
void TReferenceReceiver::ProcessBlock(const std::int16_t* block, const TRefAgcSeed& seed) {
    LoadInput(block);
    MixAndFilter();
    RunAgc(seed);
    // Behind the AGC the stages take the seed's output and levels where one is given.
    Demodulate(seed.Agc != nullptr ? *seed.Agc : taps_.Agc);
    Squelch(seed.AgcHistory != nullptr ? *seed.AgcHistory : taps_.AgcHistory);
    taps_.Predicted = taps_.Demod;
    if (opt_.AN) {
        an_.Run(taps_.Predicted);
    }
    if (opt_.NR) {
        nr_.Run(taps_.Predicted);
    }
    GateFilterAndVolume();
    BandPassAndBeep();
    // The meter: 20 ln of the block's largest AGC level.
    double peak = taps_.AgcHistory[0];
    for (double v : taps_.AgcHistory) {
        peak = std::max(peak, v);
    }
    // Natural log, so a peak AGC level of 1 reads 0 and 0.1 reads about -46.05.
    taps_.SMeterDb = peak < kMeterFloor ? 0.0 : 20.0 * std::log(peak);
    Stereo();
}

// Input gain first, then the per-channel DC block; channel 0 is the even entry of each frame.
void TReferenceReceiver::LoadInput(const std::int16_t* block) {
    for (int ch = 0; ch < 2; ++ch) {
        taps_.Input[ch].assign(kFrames, 0.0);
        for (int j = 0; j < kFrames; ++j) {
            taps_.Input[ch][j] = dc_[ch].Run(block[2 * j + ch] * inGain_);
        }
    }
}

// A complex mix by the NCO at FreqIQ + ifShift_, at opt_.SampleRate, while the IF filters stay
// designed for 48 kHz.
void TReferenceReceiver::MixAndFilter() {
    taps_.If[0].assign(kFrames, 0.0);
    taps_.If[1].assign(kFrames, 0.0);
    for (int i = 0; i < kFrames; ++i) {
        const long double phase = nco_.Step(opt_.FreqIQ + ifShift_, opt_.SampleRate);
        const double s = static_cast<double>(std::sin(phase));
        const double c = static_cast<double>(std::cos(phase));
        const double x0 = taps_.Input[0][i];
        const double x1 = taps_.Input[1][i];
        taps_.If[0][i] = if_[0].Run(x1 * s - x0 * c);
        taps_.If[1][i] = if_[1].Run(x1 * c + x0 * s);
    }
}

// The AGC on the even IF samples. With a seed, each step starts from the seed's level before
// that sample, so the comparison is of one step at a time.
void TReferenceReceiver::RunAgc(const TRefAgcSeed& seed) {
    taps_.Agc[0].assign(kAudio, 0.0);
    taps_.Agc[1].assign(kAudio, 0.0);
    taps_.AgcHistory.assign(kAudio, 0.0);
    for (int j = 0; j < kAudio; ++j) {
        // The first step of every block starts from the carried AgcLevel, even with a seed.
        double before = AgcLevel;
        if (seed.AgcHistory != nullptr && j > 0) {
            before = (*seed.AgcHistory)[j - 1];
        }
        AgcStep(before, AgcRelease, taps_.If[0][2 * j], taps_.If[1][2 * j], taps_.Agc[0][j],
                taps_.Agc[1][j], AgcLevel);
        taps_.AgcHistory[j] = AgcLevel;
    }
    // Hands the next block the chain's last level, so the two do not drift apart.
    if (seed.AgcHistory != nullptr) {
        AgcLevel = seed.AgcHistory->back();
    }
}

// A mode outside the five gives silence. Every mode advances only its own state, so a mode change
// leaves the others' phases where they stopped.
void TReferenceReceiver::Demodulate(const std::array<std::vector<double>, 2>& iq) {
    taps_.Demod.assign(kAudio, 0.0);
    for (int j = 0; j < kAudio; ++j) {
        const double a = iq[0][j];
        const double b = iq[1][j];
        double out = 0.0;
        if (opt_.Mode == kModeAm) {
            out = std::sqrt(a * a + b * b) * kAmScale;
        } else if (opt_.Mode == kModeFm) {
            const double phase = a == 0.0 && b == 0.0 ? 0.0 : std::atan2(a, b);
            const double d = WrappedDifference(fmLast_, phase);
            fmLast_ = phase;
            out = deemph_.Run(d * kFmScale);
        } else if (opt_.Mode == kModeCw || opt_.Mode == kModeLsb || opt_.Mode == kModeUsb) {
            // The BFO runs at the CW pitch (PitchCW 8 gives 800 Hz) or at ifShift_, which is
            // negative in LSB, at the 24 kHz audio rate.
            const double hz = opt_.Mode == kModeCw ? opt_.PitchCW * kOptionStepHz : ifShift_;
            const long double phase = bfo_.Step(hz, kAudioRate);
            out = (b * static_cast<double>(std::sin(phase)) -
                   a * static_cast<double>(std::cos(phase))) *
                  kProductScale;
        }
        taps_.Demod[j] = out;
    }
}

// Per sample, with SqlOpen carried across blocks. AM and FM measure the demodulated noise above 10
// kHz, rectified, smoothed and scaled; the sideband and CW modes measure the smoothed AGC level
// x100.
void TReferenceReceiver::Squelch(const std::vector<double>& levels) {
    taps_.SqlLevel.assign(kAudio, 0.0);
    taps_.SqlGate.assign(kAudio, 0.0);
    const int wide = opt_.IF_BW == kIfBwWideSquelch ? 1 : 0;
    for (int j = 0; j < kAudio; ++j) {
        bool open = taps_.SqlOpen;
        if (opt_.Mode == kModeFm || opt_.Mode == kModeAm) {
            const bool fm = opt_.Mode == kModeFm;
            const double factor = fm ? kFmSqlFactor[wide] : kAmSqlFactor[wide];
            const double margin = fm ? kFmSqlMargin[wide] : kAmSqlMargin[wide];
            const double y = sqlNoise_.Run(taps_.Demod[j]);
            double n = sqlSmooth_.Run(std::fabs(y)) * factor;
            // Hysteresis: in AM wide at SqlPos 0 the gate opens below 150 and, with the margin of
            // 1.0, closes again only at a raw level of 149 or more. SqlLevel keeps the margin.
            if (open) {
                n += margin;
            }
            taps_.SqlLevel[j] = n;
            open = opt_.SqlPos == kSqlHeldOpen || kSqlRange - opt_.SqlPos > n;
        } else {
            const double n = sqlSmooth_.Run(levels[j]) * kLevelSqlScale;
            taps_.SqlLevel[j] = n;
            open = opt_.SqlPos == kSqlHeldOpen || n > opt_.SqlPos + kSqlRange;
        }
        taps_.SqlOpen = open;
        taps_.SqlGate[j] = open ? 1.0 : 0.0;
    }
}

// The high-pass runs on the gated audio even while closed, so its state decays in silence. Record
// is the record tap: no beep and no band-pass.
void TReferenceReceiver::GateFilterAndVolume() {
    taps_.AfHp.assign(kAudio, 0.0);
    taps_.Record.assign(kAudio, 0.0);
    for (int j = 0; j < kAudio; ++j) {
        taps_.AfHp[j] = afHp_.Run(taps_.Predicted[j] * taps_.SqlGate[j]);
        taps_.Record[j] = Limit(taps_.AfHp[j] * volume_);
    }
}

// The beep is added behind the band-pass, BeepVol x 1000 (7 gives 7000), and its count falls per
// sample across blocks; SpeakerForce marks a block that carries any of it. AfPeak starts at 0 and
// takes the largest signed record value.
void TReferenceReceiver::BandPassAndBeep() {
    taps_.AfOut.assign(kAudio, 0.0);
    taps_.SpeakerForce = false;
    taps_.AfPeak = 0.0;
    for (int j = 0; j < kAudio; ++j) {
        Push(afDelay_, taps_.Record[j]);
        double acc = DotProduct(afTaps_, afDelay_);
        taps_.AfPeak = std::max(taps_.AfPeak, taps_.Record[j]);
        if (beepCount_ > 0) {
            --beepCount_;
            acc += static_cast<double>(std::sin(beep_.Step(beepHz_, kAudioRate))) * opt_.BeepVol *
                   kBeepScale;
            taps_.SpeakerForce = true;
        }
        taps_.AfOut[j] = Limit(acc);
    }
}

// The Left and Right taps keep the low-pass outputs unclipped, so they may exceed 32767 while
// OutBlock is limited by To16.
void TReferenceReceiver::Stereo() {
    taps_.Left.assign(kFrames, 0.0);
    taps_.Right.assign(kFrames, 0.0);
    taps_.OutBlock.assign(2 * kFrames, 0);
    for (int i = 0; i < kAudio; ++i) {
        const double x = taps_.AfOut[i];
        double left = x;
        double right = x;
        if (opt_.N3D) {
            Push(delay3D_, x);
            const double d = delay3D_[k3DBack];
            left = (x - k3DMix * d) * k3DGain;
            right = (x + k3DMix * d) * k3DGain;
        }
        // Each sample held for two output samples, then the output low-pass.
        for (int k = 0; k < 2; ++k) {
            // Each 24 kHz sample is held for two 48 kHz samples, then each side runs its own 10
            // kHz Chebyshev low-pass.
            taps_.Left[2 * i + k] = outLp_[0].Run(left);
            taps_.Right[2 * i + k] = outLp_[1].Run(right);
        }
    }
    for (int j = 0; j < kFrames; ++j) {
        taps_.OutBlock[2 * j] = To16(taps_.Left[j]);
        taps_.OutBlock[2 * j + 1] = To16(taps_.Right[j]);
    }
}

// Built on the first call and kept. Index 50 stays 0, as does any entry past 100.
const std::array<double, kRefHilbertTaps>& TReferenceTransmitter::HilbertTaps() {
    // Elements 51 .. 100; element 50 - k is the negative of element 50 + k.
    static const double upper[kHilbertCentre] = {
        0.635479024,    1.42411656e-6, 0.208806371,    2.79350853e-6, 0.121729486,    4.05661149e-6,
        0.0832628801,   5.16794747e-6, 0.0611069784,   6.09061216e-6, 0.0464741494,   6.79814437e-6,
        0.0359974841,   7.27565606e-6, 0.0281120724,   7.52017099e-6, 0.0219905472,   7.54015615e-6,
        0.017151071,    7.35433886e-6, 0.0132896897,   6.98991995e-6, 0.0102006494,   6.48033407e-6,
        0.00773552932,  5.8627734e-6,  0.00578112181,  5.17565789e-6, 0.00424702131,  4.45623588e-6,
        0.0030585077,   3.73851773e-6, 0.00215241907,  3.05161175e-6, 0.00147473918,  2.41860744e-6,
        0.000979161492, 1.85598503e-6, 0.000626189595, 1.37357786e-6, 0.000382507673, 9.75005395e-7,
        0.000220462736, 6.58489005e-7, 0.000117569489, 4.17931005e-7, 5.59948228e-5,  2.26053109e-7,
        2.43593916e-5,  1.87613168e-7};
    static const std::array<double, kRefHilbertTaps> taps = [] {
        std::array<double, kRefHilbertTaps> t{};
        for (int k = 1; k <= kHilbertCentre; ++k) {
            t[kHilbertCentre + k] = upper[k - 1];
            t[kHilbertCentre - k] = -upper[k - 1];
        }
        return t;
    }();
    return taps;
}

// The fixed designs are built once here; the speech band-pass is 0.3 .. 2.7 kHz at 8 kHz with beta
// 3.395.
TReferenceTransmitter::TReferenceTransmitter(const MainWindowState& options) {
    micLp_.Set(Design(kSpeechLowPassDesign));
    fmLp_.Set(Design(kSpeechLowPassDesign));
    for (int ch = 0; ch < 2; ++ch) {
        interp_[ch].Set(Design(kSpeechLowPassDesign));
        outLp_[ch].Set(Design(kTxOutDesign));
    }
    cwShaper_.Set(Design(kCwShaperDesign));
    speechTaps_ = RefDesignFir(kSpeechAttenuationDb, kFirOrder, kSpeechLowKHz, kSpeechHighKHz,
                               kFirBand, kSpeechRateKHz);
    Apply(options);
}

// ModGainPos 40 gives a microphone gain of 1, OutGainPos 0 an output gain of 1. No filter state is
// reset.
void TReferenceTransmitter::Apply(const MainWindowState& options) {
    opt_ = options;
    micGain_ = std::pow(10.0, (opt_.ModGainPos - kModGainOffset) * kDbPerGainStep);
    outGain_ = std::pow(10.0, opt_.OutGainPos * kDbPerGainStep);
}

// Only these options are taken without a redesign of the gains.
void TReferenceTransmitter::Follow(const MainWindowState& options) {
    opt_.RadioMode = options.RadioMode;
    opt_.KeyLevel = options.KeyLevel;
    opt_.TxOsc = options.TxOsc;
    opt_.OscFreq = options.OscFreq;
}

// Carrier frequency and mode come from the caller and from RadioMode, which must lie in 0 .. 4.
// Only channel 0 of the microphone block is used.
void TReferenceTransmitter::ProcessBlock(const std::int16_t* block, double carrierHz) {
    const int mode = opt_.RadioMode;

    // The source: the test tone on channel 0, or the microphone as it came.
    std::vector<double> source(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        // The test tone is stepped at 48 kHz whatever opt_.SampleRate is; OscFreq 10 gives 1000
        // Hz.
        if (opt_.TxOsc) {
            source[i] = kTestToneAmplitude * static_cast<double>(std::cos(testTone_.Step(
                                                 opt_.OscFreq * kOptionStepHz, kToneRate)));
        } else {
            source[i] = block[2 * i];
        }
    }
    taps_.Mic.assign(kFrames, 0.0);
    for (int i = 0; i < kFrames; ++i) {
        taps_.Mic[i] = micLp_.Run(source[i]);
    }

    // The speech path at 8 kHz: band-pass, Hilbert pair, interpolation back to 48 kHz.
    taps_.Record.assign(kSpeech, 0.0);
    taps_.Speech.assign(kSpeech, 0.0);
    taps_.Iq[0].assign(kFrames, 0.0);
    taps_.Iq[1].assign(kFrames, 0.0);
    taps_.AfPeak = 0.0;
    const auto& hilbert = HilbertTaps();
    for (int n = 0; n < kSpeech; ++n) {
        // Every sixth sample of the 3 kHz low-passed microphone enters the speech path. The record
        // tap takes it before any gain.
        Push(speechDelay_, taps_.Mic[kSpeechDecimation * n] * micGain_ * FromDb(kMicGainDb[mode]));
        const double s = DotProduct(speechTaps_, speechDelay_);
        taps_.Speech[n] = s;
        taps_.Record[n] = taps_.Mic[kSpeechDecimation * n];
        taps_.AfPeak = std::max(taps_.AfPeak, taps_.Record[n]);
        Push(hilbertDelay_, s);
        double q = 0.0;
        for (int j = 0; j < kRefHilbertTaps; ++j) {
            q += hilbertDelay_[j] * hilbert[j];
        }
        const double i = hilbertDelay_[kHilbertCentre];
        for (int k = 0; k < kSpeechDecimation; ++k) {
            taps_.Iq[0][kSpeechDecimation * n + k] = interp_[0].Run(i);
            taps_.Iq[1][kSpeechDecimation * n + k] = interp_[1].Run(q);
        }
    }
    if (mode == kModeCw) {
        taps_.AfPeak = 0.0;
    }
    if (mode == kModeFm) {
        for (int i = 0; i < kFrames; ++i) {
            const double d = std::clamp(taps_.Iq[0][i] * kFmDeviationScale, -kFmDeviationLimit,
                                        kFmDeviationLimit);
            taps_.Iq[0][i] = fmLp_.Run(d);
        }
    }

    // Modulation onto the carrier, output gain, clip, output low-pass, clip.
    taps_.Levels[0].assign(kFrames, 0.0);
    taps_.Levels[1].assign(kFrames, 0.0);
    taps_.OutBlock.assign(2 * kFrames, 0);
    for (int i = 0; i < kFrames; ++i) {
        double a = 0.0;
        double f = 0.0;
        // SSB multiplies the Hilbert pair by 100. LSB rotates (I, Q) and USB (Q, I), which flips
        // the sideband. The other modes rotate the amplitude a at full scale.
        if (mode == kModeAm) {
            a = std::clamp(kAmDepth * taps_.Iq[0][i] + kAmCarrier, 0.0, 1.0);
        } else if (mode == kModeFm) {
            a = kFmCarrier;
            f = taps_.Iq[0][i];
        } else if (mode == kModeCw) {
            a = cwShaper_.Run(opt_.KeyLevel);
        } else {
            a = kSsbLevel;
        }
        const long double phase = carrier_.Step(carrierHz + f, opt_.SampleRate);
        const double c = static_cast<double>(std::cos(phase));
        const double s = -static_cast<double>(std::sin(phase));
        double o[2];
        if (mode == kModeLsb || mode == kModeUsb) {
            const double x = (mode == kModeLsb ? taps_.Iq[0][i] : taps_.Iq[1][i]) * a;
            const double y = (mode == kModeLsb ? taps_.Iq[1][i] : taps_.Iq[0][i]) * a;
            o[0] = x * c - y * s;
            o[1] = x * s + y * c;
        } else {
            o[0] = kLimit * a * c;
            o[1] = kLimit * a * s;
        }
        for (int ch = 0; ch < 2; ++ch) {
            // Example: AM at full carrier with OutGainPos 0 scales by 100 x 10^(-2.5), about
            // 0.316, giving about 10362. The second Limit catches the low-pass's overshoot.
            const double v = Limit(outGain_ * kOutScale * FromDb(kTxOutDb[mode]) * o[ch]);
            const double y = Limit(outLp_[ch].Run(v));
            taps_.Levels[ch][i] = y;
            taps_.OutBlock[2 * i + ch] = To16(y);
        }
    }
    double m = 0.0;
    for (double v : taps_.Levels[0]) {
        m = std::max(m, v);
    }
    // The meter is 3 ln of channel 0's largest value, e.g. 3 ln 10362, about 27.7; below the floor
    // it reads 0.
    taps_.SMeterDb = m >= kMeterFloor ? kTxMeterScale * std::log(m) : 0.0;
}
