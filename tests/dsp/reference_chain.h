// A slow, plain reference of the receive and transmit chains for the tests: every stage is a
// loop over its block in doubles, with filters from its own designers, so that a fault in the
// program's chains shows as a difference against it.
//
// Only the oscillator phases are kept in long double: they are the one place where rounding adds
// up over a run, and a reference that drifts less makes the program's own drift the whole of the
// difference. Each stage leaves its output in a tap (TRefReceiverTaps, TRefTransmitterTaps), so
// the program can be compared stage by stage.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/main_window_state.h"

inline constexpr int kRefFirTaps = 51;      // every FIR and predictor: order 50
inline constexpr int kRefLmsHistory = 40;   // inputs a predictor keeps
inline constexpr int kRef3DLength = 50;     // 3D stereo delay line
inline constexpr int kRefHilbertTaps = 101; // transmit Hilbert transformer

// One second-order section: w = x + a1*w1 + a2*w2, y = b0*w + b1*w1 + b2*w2.
struct TRefSection {
    double a1 = 0.0;
    double a2 = 0.0;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
};

// A cascade of sections with one channel's delay values.
struct TRefCascade {
    std::vector<TRefSection> Sections;
    std::vector<double> W1; // per section
    std::vector<double> W2;

    // New coefficients; the delay values are kept where the section count stays the same.
    void Set(const std::vector<TRefSection>& sections);
    void Clear();
    double Run(double x);
};

// A filter designed by the bilinear transform: cut-off and rate in one unit, an even order,
// pass +1 low-pass or -1 high-pass, kind 1 Butterworth or 2 Chebyshev with the ripple in dB.
std::vector<TRefSection> RefDesignIir(double cutoff, double rate, int order, double pass, int kind,
                                      double ripple);

// A Kaiser-windowed FIR of order+1 taps: kind 1 low-pass (f1), 2 high-pass (f1), 3 band-pass,
// 4 band-stop (f1..f2); frequencies and rate in one unit, attenuation in dB.
std::vector<double> RefDesignFir(double attenuation, int order, double f1, double f2, int kind,
                                 double rate);

// An oscillator: the phase advances by 2 pi f / rate before each use.
struct TRefOscillator {
    long double Phase = 0.0L;

    // Advances and returns the phase, brought into (-2 pi, 2 pi).
    long double Step(double hz, double rate);
};

// The adaptive predictor of the noise reduction (reference 2 samples back, output the
// prediction) and of the auto-notch (30 back, output the error).
struct TRefPredictor {
    int RefDelay = 2;
    double Mu = 0.000001;
    bool OutputError = false;
    std::vector<double> InitWeights;
    std::vector<double> Weights;
    std::vector<double> Delay = std::vector<double>(kRefLmsHistory, 0.0);  // [0] newest
    std::vector<double> Regressor = std::vector<double>(kRefFirTaps, 0.0); // [0] newest

    void Init(int refDelay, double mu, bool outputError, double attenuationDb);
    void Reset();
    void Run(std::vector<double>& audio);
};

// The receiver's stage outputs of one block.
struct TRefReceiverTaps {
    std::array<std::vector<double>, 2> Input; // after input gain and DC block, 2400 at 48 kHz
    std::array<std::vector<double>, 2> If;    // after mixer and IF low-pass, 2400 at 48 kHz
    std::array<std::vector<double>, 2> Agc;   // AGC output, 1200 at 24 kHz
    std::vector<double> AgcHistory;           // AGC level after each sample
    std::vector<double> Demod;                // demodulated audio
    std::vector<double> SqlLevel;             // squelch measure, margin included
    std::vector<double> SqlGate;              // 1 open, 0 closed
    std::vector<double> Predicted;            // after auto-notch and noise reduction
    std::vector<double> AfHp;                 // gated and through the AF high-pass
    std::vector<double> Record;               // after volume and limit (the record tap)
    std::vector<double> AfOut;                // after AF band-pass and beep, limited
    std::vector<double> Left;                 // speaker signals at 48 kHz
    std::vector<double> Right;
    std::vector<std::int16_t> OutBlock; // interleaved 16-bit stereo
    double SMeterDb = 0.0;
    double AfPeak = 0.0;
    bool SqlOpen = false;
    bool SpeakerForce = false;
};

// What a receive block may take from outside the reference instead of its own upstream stages:
// the AGC output and levels of another receiver, so the stages behind the AGC see the same input.
struct TRefAgcSeed {
    const std::array<std::vector<double>, 2>* Agc = nullptr;
    const std::vector<double>* AgcHistory = nullptr;
};

// The receiver from a fresh start.
class TReferenceReceiver {
public:
    // Designs every filter for the options (as a fresh start does).
    explicit TReferenceReceiver(const MainWindowState& options);

    // Redesigns for changed options as a mode change does: IF and AF filters with cleared
    // delays, predictors restarted, fixed filters keeping their delay values.
    void Apply(const MainWindowState& options);

    // Takes the options the chain reads afresh every block (squelch, tuning offset, NR, AN, 3D,
    // pitch, beep level), without any redesign.
    void Follow(const MainWindowState& options);

    // An entry beep of count samples at hz from the phase 0.
    void StartBeep(int count, double hz);

    // One block of 2400 interleaved stereo frames (channel 0 first).
    void ProcessBlock(const std::int16_t* block, const TRefAgcSeed& seed = {});

    // The AGC as one step from a given level: the output pair and the level after it.
    static void AgcStep(double level, double release, double i, double q, double& a, double& b,
                        double& after);

    const TRefReceiverTaps& Taps() const { return taps_; }
    double AgcLevel = 1.0;   // level the next block starts from
    double AgcRelease = 0.0; // decrease per sample

private:
    void LoadInput(const std::int16_t* block);
    void MixAndFilter();
    void RunAgc(const TRefAgcSeed& seed);
    void Demodulate(const std::array<std::vector<double>, 2>& iq);
    void Squelch(const std::vector<double>& levels);
    void GateFilterAndVolume();
    void BandPassAndBeep();
    void Stereo();

    MainWindowState opt_;
    int ifShift_ = 0;
    double inGain_ = 1.0;
    double volume_ = 0.0;
    std::array<TRefCascade, 2> dc_, if_, outLp_;
    TRefCascade sqlNoise_, sqlSmooth_, deemph_, afHp_;
    std::vector<double> afTaps_, afDelay_ = std::vector<double>(kRefFirTaps, 0.0);
    std::vector<double> delay3D_ = std::vector<double>(kRef3DLength, 0.0);
    TRefPredictor nr_, an_;
    TRefOscillator nco_, bfo_, beep_;
    double fmLast_ = 0.0;
    int beepCount_ = 0;
    double beepHz_ = 0.0;
    TRefReceiverTaps taps_;
};

// The transmitter's stage outputs of one block.
struct TRefTransmitterTaps {
    std::vector<double> Mic;    // channel 0 after the microphone low-pass, 2400 at 48 kHz
    std::vector<double> Record; // microphone at 8 kHz before any gain, 400
    std::vector<double> Speech; // after the speech band-pass, 400 at 8 kHz
    std::array<std::vector<double>, 2> Iq; // I and Q after the interpolation (FM: I the deviation)
    std::array<std::vector<double>, 2> Levels; // output after filter and clipping, 2400
    std::vector<std::int16_t> OutBlock;        // interleaved 16-bit stereo
    double SMeterDb = 0.0;
    double AfPeak = 0.0;
};

// The transmitter from a fresh start.
class TReferenceTransmitter {
public:
    explicit TReferenceTransmitter(const MainWindowState& options);

    // Gains and mode for changed options; filters and phases carry on.
    void Apply(const MainWindowState& options);

    // Takes the options the chain reads afresh every block (mode, key level, test tone).
    void Follow(const MainWindowState& options);

    // One block of 2400 interleaved stereo frames; carrierHz is the carrier offset (12 kHz).
    void ProcessBlock(const std::int16_t* block, double carrierHz = 12000.0);

    const TRefTransmitterTaps& Taps() const { return taps_; }

    // The Hilbert transformer, element 50 the centre.
    static const std::array<double, kRefHilbertTaps>& HilbertTaps();

private:
    MainWindowState opt_;
    double micGain_ = 1.0;
    double outGain_ = 1.0;
    TRefCascade micLp_, fmLp_, cwShaper_;
    std::array<TRefCascade, 2> interp_, outLp_;
    std::vector<double> speechTaps_, speechDelay_ = std::vector<double>(kRefFirTaps, 0.0);
    std::vector<double> hilbertDelay_ = std::vector<double>(kRefHilbertTaps, 0.0);
    TRefOscillator carrier_, testTone_;
    TRefTransmitterTaps taps_;
};
