#include "engine/dsp/noise_reduction.h"

#include "engine/dsp/filter_design.h"
#include "engine/dsp/simd.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStartOrder = kLmsTaps - 1;
constexpr double kStartEdgeKHz = 20.0;
constexpr double kStartRateKHz = 24.0;

enum class TLmsOutput { Prediction, Error };

// The predictor's input: limited to +-kLmsInputLimit; NaN, which no comparison catches, as 0.
double LimitInput(double x) {
    if (std::isnan(x)) {
        return 0.0;
    }
    return std::clamp(x, -kLmsInputLimit, kLmsInputLimit);
}

// Sum of a[t] * b[t] over the 51 taps, in eight independent partial sums (four pairs) so the
// additions do not wait on each other (differs from a plain running sum only by rounding).
double Dot(const double* a, const double* b) {
    TDouble2 s[4] = {};
    int t = 0;
    for (; t + 8 <= kLmsTaps; t += 8) {
        for (int k = 0; k < 4; ++k) {
            s[k] += LoadAt(a + t + 2 * k) * LoadAt(b + t + 2 * k);
        }
    }
    for (; t < kLmsTaps; ++t) {
        s[0][0] += a[t] * b[t];
    }
    return ((s[0][0] + s[0][1]) + (s[1][0] + s[1][1])) +
           ((s[2][0] + s[2][1]) + (s[3][0] + s[3][1]));
}

// w[t] += step * r[t] * e over the 51 taps, two at a time.
void UpdateWeights(double* w, const double* r, double step, double e) {
    int t = 0;
    for (; t + 2 <= kLmsTaps; t += 2) {
        StoreAt(w + t, LoadAt(w + t) + step * LoadAt(r + t) * e);
    }
    for (; t < kLmsTaps; ++t) {
        w[t] += step * r[t] * e;
    }
}

// Sum of squares of the 51 weights.
double WeightEnergy(const TLmsFilter& f) {
    return Dot(f.Weights.data(), f.Weights.data());
}

// Sum of squares of the 51 regressor entries.
double RegressorEnergy(const TLmsFilter& f) {
    const double* r = f.Regressor.data() + f.RegressorHead;
    return Dot(r, r);
}

// Takes x into the delay line and the reference sample into the regressor; returns the sample
// that left the regressor.
double Push(TLmsFilter& f, double x, int refDelay) {
    f.DelayHead = f.DelayHead == 0 ? kLmsDelayLength - 1 : f.DelayHead - 1;
    f.Delay[f.DelayHead] = x;
    const double ref = DelayEntry(f, refDelay);
    const double dropped = f.Regressor[f.RegressorHead + kLmsTaps - 1];
    f.RegressorHead = f.RegressorHead == 0 ? kLmsTaps - 1 : f.RegressorHead - 1;
    f.Regressor[f.RegressorHead] = ref;
    f.Regressor[f.RegressorHead + kLmsTaps] = ref;
    return dropped;
}

// The step size of one update. The update moves the prediction of this sample by mu * |r|^2
// times its error, so for mu * |r|^2 of 2 or more it lands at least as far beyond the sample as
// it was short of it: the error grows from sample to sample (a steady carrier's level in AM does
// this above about 200 for NR) until the weights run away. There the step that puts the
// prediction on the sample (mu * |r|^2 = 1) is taken instead; below, the step is mu unchanged.
double StableStep(double mu, double regEnergy) {
    return mu * regEnergy < kLmsStepGainLimit ? mu : kLmsLimitedStepGain / regEnergy;
}

void Restart(TLmsFilter& f) {
    ResetLmsFilter(f);
    ++f.Restarts;
}

void RunLms(TLmsFilter& f, double* audio, int count, int refDelay, double mu, TLmsOutput output) {
    // The weights' energy is carried along exactly enough for the divergence test without
    // summing 51 squares per sample: with the prediction y = w.r and the step d = mu*e,
    // |w + d r|^2 = |w|^2 + 2 d y + d^2 |r|^2; |r|^2 follows the entries in and out.
    double energy = WeightEnergy(f);
    double regEnergy = RegressorEnergy(f);
    for (int j = 0; j < count; ++j) {
        const double x = LimitInput(audio[j]);
        const double dropped = Push(f, x, refDelay);
        const double in = RegressorEntry(f, 0);
        regEnergy += in * in - dropped * dropped;
        const double* r = f.Regressor.data() + f.RegressorHead;
        double y = Dot(f.Weights.data(), r);
        if (!std::isfinite(y)) {
            // Only non-finite weights can do this (the inputs are limited): restart and predict
            // this sample from the cleared history.
            Restart(f);
            Push(f, x, refDelay);
            r = f.Regressor.data() + f.RegressorHead;
            y = Dot(f.Weights.data(), r);
            energy = WeightEnergy(f);
            regEnergy = RegressorEnergy(f);
        }
        const double e = x - y;
        audio[j] = output == TLmsOutput::Prediction ? y : e;
        const double step = StableStep(mu, regEnergy);
        UpdateWeights(f.Weights.data(), r, step, e);
        const double d = step * e;
        energy += 2.0 * d * y + d * d * regEnergy;
        if (!(energy <= kLmsWeightEnergyLimit)) { // also true for NaN
            // Confirm with the exact sum before restarting (the running value only estimates).
            energy = WeightEnergy(f);
            if (!(energy <= kLmsWeightEnergyLimit)) {
                Restart(f);
                energy = WeightEnergy(f);
                regEnergy = 0.0;
            }
        }
    }
}

} // namespace

void ResetLmsFilter(TLmsFilter& f) {
    f.Weights = f.InitWeights;
    f.Regressor.fill(0.0);
    f.RegressorHead = 0;
    f.Delay.fill(0.0);
    f.DelayHead = 0;
}

void InitLmsFilter(TLmsFilter& f, double attenuationDb) {
    DesignFirFilter(attenuationDb, kStartOrder, kStartEdgeKHz, 0.0, kFirLowPass, kStartRateKHz,
                    f.InitWeights.data());
    ResetLmsFilter(f);
    f.Restarts = 0;
}

void ProcessNr(TLmsFilter& nr, double* audio, int count) {
    RunLms(nr, audio, count, kNrRefDelay, kNrMu, TLmsOutput::Prediction);
}

void ProcessAn(TLmsFilter& an, double* audio, int count) {
    RunLms(an, audio, count, kAnRefDelay, kAnMu, TLmsOutput::Error);
}
