// Noise reduction (NR) and automatic notch (AN): two adaptive linear predictors of the same
// shape over the receiver's demodulated audio at 24 000 samples per second.
//
// Each predicts the current sample from older ones with 51 weights adapted by the least-mean-
// squares rule. NR feeds the predictor the input 2 samples back and outputs the prediction (the
// correlated part of the audio); AN feeds it the input 30 samples back and outputs the error, so
// steady tones, which such a long-delayed prediction follows, are removed. When both run, AN goes
// first over the whole block and NR works on its output.
//
// An update with the fixed step size moves the prediction of its sample by the step size times
// the regressor's energy times the error. From a product of 2 on it lands at least as far beyond
// the sample as it was short of it, and the error grows from sample to sample: a steady strong
// carrier in AM or CW (a burst, too, clamped to the input limit) ran the weights away and filled
// the speaker with full-scale noise. There an update takes the step that makes the prediction of
// the sample exact (the normalised step); below it the fixed step size is used unchanged.
//
// As a last guard a predictor restarts from its start weights (history cleared) when its
// prediction is non-finite (weights set from outside), or when its weights' energy (sum of
// squares) passes kLmsWeightEnergyLimit after an update. The start weights have an energy of
// about 3 and stay below about 20 while adapting to audio at the demodulators' levels.
#pragma once

#include <array>

inline constexpr int kLmsTaps = 51;                     // weights and regressor entries
inline constexpr int kLmsDelayLength = 40;              // inputs kept in the history
inline constexpr double kLmsInputLimit = 30000.0;       // input clamp of the predictor
inline constexpr double kLmsWeightEnergyLimit = 1000.0; // sum of squared weights: diverged
inline constexpr double kLmsStepGainLimit = 2.0;        // step size x regressor energy: overshoots
inline constexpr double kLmsLimitedStepGain = 1.0;      // the same product of the step taken there

inline constexpr int kNrRefDelay = 2;                 // samples back fed to the NR predictor
inline constexpr int kAnRefDelay = 30;                // samples back fed to the AN predictor
inline constexpr double kNrMu = 0.000001;             // NR step size
inline constexpr double kAnMu = 0.0000002;            // AN step size
inline constexpr double kNrStartAttenuationDb = 60.0; // start-weight design of NR
inline constexpr double kAnStartAttenuationDb = 40.0; // start-weight design of AN

// State of one predictor. The two histories are rings, so a sample costs no shifting: use
// DelayEntry and RegressorEntry to read them in age order.
struct TLmsFilter {
    std::array<double, kLmsDelayLength> Delay{}; // last 40 inputs (clamped), ring
    int DelayHead = 0;                           // slot of the newest input
    // Predictor input, written twice (slots h and h + 51) so that the 51 entries from
    // RegressorHead on are always contiguous, newest first.
    std::array<double, 2 * kLmsTaps> Regressor{};
    int RegressorHead = 0;
    std::array<double, kLmsTaps> Weights{};     // adapted weights
    std::array<double, kLmsTaps> InitWeights{}; // start weights
    int Restarts = 0; // restarts after divergence since the start weights were designed
};

// The input `age` samples back (0 the newest), age 0 .. kLmsDelayLength - 1.
inline double DelayEntry(const TLmsFilter& f, int age) {
    return f.Delay[(f.DelayHead + age) % kLmsDelayLength];
}

// Regressor entry `age` (0 the newest), age 0 .. kLmsTaps - 1.
inline double RegressorEntry(const TLmsFilter& f, int age) {
    return f.Regressor[f.RegressorHead + age];
}

// Designs the start weights (51-tap Kaiser low-pass, edge 20 kHz at a 24 kHz rate, with the
// given attenuation in dB) and resets the predictor to them; Restarts := 0.
void InitLmsFilter(TLmsFilter& f, double attenuationDb);

// InitLmsFilter with the NR (60 dB) and AN (40 dB) start designs.
inline void InitNrFilter(TLmsFilter& f) {
    InitLmsFilter(f, kNrStartAttenuationDb);
}
inline void InitAnFilter(TLmsFilter& f) {
    InitLmsFilter(f, kAnStartAttenuationDb);
}

// Weights := InitWeights; Regressor and Delay cleared. Used when NR or AN is switched on.
void ResetLmsFilter(TLmsFilter& f);

// Noise reduction over audio[0 .. count-1] in place (count: 1200 per block).
void ProcessNr(TLmsFilter& nr, double* audio, int count);

// Automatic notch over audio[0 .. count-1] in place (count: 1200 per block).
void ProcessAn(TLmsFilter& an, double* audio, int count);
