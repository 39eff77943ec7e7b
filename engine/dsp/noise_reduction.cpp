#include "engine/dsp/noise_reduction.h"

#include "engine/dsp/filter_design.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStartOrder = kLmsTaps - 1;
constexpr double kStartEdgeKHz = 20.0;
constexpr double kStartRateKHz = 24.0;

enum class LmsOutput { Prediction, Error };

// The predictor's input: limited to +-kLmsInputLimit; NaN, which no comparison catches, as 0.
double LimitInput(double x) {
    if (std::isnan(x)) {
        return 0.0;
    }
    return std::clamp(x, -kLmsInputLimit, kLmsInputLimit);
}

// Takes x into the delay line and the reference sample into the regressor; returns the
// prediction from the current weights.
double Predict(TLmsFilter& f, double x, int refDelay) {
    std::copy_backward(f.Delay.begin(), f.Delay.end() - 1, f.Delay.end());
    f.Delay[0] = x;
    std::copy_backward(f.Regressor.begin(), f.Regressor.end() - 1, f.Regressor.end());
    f.Regressor[0] = f.Delay[refDelay];
    double y = 0.0;
    for (int t = 0; t < kLmsTaps; ++t) {
        y += f.Weights[t] * f.Regressor[t];
    }
    return y;
}

void Restart(TLmsFilter& f) {
    ResetLmsFilter(f);
    ++f.Restarts;
}

void RunLms(TLmsFilter& f, double* audio, int count, int refDelay, double mu, LmsOutput output) {
    for (int j = 0; j < count; ++j) {
        const double x = LimitInput(audio[j]);
        double y = Predict(f, x, refDelay);
        if (!std::isfinite(y)) {
            // Only non-finite weights can do this (the inputs are limited): restart and predict
            // this sample from the cleared history.
            Restart(f);
            y = Predict(f, x, refDelay);
        }
        const double e = x - y;
        audio[j] = output == LmsOutput::Prediction ? y : e;
        double energy = 0.0;
        for (int t = 0; t < kLmsTaps; ++t) {
            f.Weights[t] += mu * f.Regressor[t] * e;
            energy += f.Weights[t] * f.Weights[t];
        }
        if (!(energy <= kLmsWeightEnergyLimit)) { // also true for NaN
            Restart(f);
        }
    }
}

} // namespace

void ResetLmsFilter(TLmsFilter& f) {
    f.Weights = f.InitWeights;
    f.Regressor.fill(0.0);
    f.Delay.fill(0.0);
}

void InitLmsFilter(TLmsFilter& f, double attenuationDb) {
    DesignFirFilter(attenuationDb, kStartOrder, kStartEdgeKHz, 0.0, kFirLowPass, kStartRateKHz,
                    f.InitWeights.data());
    ResetLmsFilter(f);
    f.Restarts = 0;
}

void ProcessNr(TLmsFilter& nr, double* audio, int count) {
    RunLms(nr, audio, count, kNrRefDelay, kNrMu, LmsOutput::Prediction);
}

void ProcessAn(TLmsFilter& an, double* audio, int count) {
    RunLms(an, audio, count, kAnRefDelay, kAnMu, LmsOutput::Error);
}
