#include "analyser/core/msk_detector.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/fft.h" // PhaseDiff

// Defined constant here (the header declares them), so the tap places below are found while
// compiling.
constexpr std::array<double, kMskTaps> MskBandPassTaps = {
    0.0, 0.0,          0.0, 0.00654041318, 0.0, 0.00954368953, 0.0, 0.0,
    0.0, -0.018241938, 0.0, -0.0244759449, 0.0, 0.0,           0.0, 0.0436120988,
    0.0, 0.0594219631, 0.0, 0.0,           0.0, -0.132893412,  0.0, -0.273170459,
    0.0, 0.666666667,  0.0, -0.273170459,  0.0, -0.132893412,  0.0, 0.0,
    0.0, 0.0594219631, 0.0, 0.0436120988,  0.0, 0.0,           0.0, -0.0244759449,
    0.0, -0.018241938, 0.0, 0.0,           0.0, 0.00954368953, 0.0, 0.00654041318,
    0.0, 0.0,          0.0};

constexpr std::array<double, kMskTaps> HilbertTaps = {
    -0.00182936118, 0.0, -0.00289112792, 0.0, -0.00505594232, 0.0, -0.00817802418, 0.0,
    -0.0125333714,  0.0, -0.018486383,   0.0, -0.0265637371,  0.0, -0.0376171856,  0.0,
    -0.0532122041,  0.0, -0.0766909626,  0.0, -0.116791673,   0.0, -0.205742561,   0.0,
    -0.634440522,   0.0, 0.634440522,    0.0, 0.205742561,    0.0, 0.116791673,    0.0,
    0.0766909626,   0.0, 0.0532122041,   0.0, 0.0376171856,   0.0, 0.0265637371,   0.0,
    0.018486383,    0.0, 0.0125333714,   0.0, 0.00817802418,  0.0, 0.00505594232,  0.0,
    0.00289112792,  0.0, 0.00182936118};

namespace {

// The places of the taps that are not zero: more than half of both tables are zero, and a
// product with a zero tap adds nothing to the sum.
struct TNonZeroTaps {
    std::array<int, kMskTaps> Index{};
    int Count = 0;
};

constexpr TNonZeroTaps FindNonZeroTaps(const std::array<double, kMskTaps>& taps) {
    TNonZeroTaps t;
    for (int j = 0; j < kMskTaps; ++j) {
        if (taps[j] != 0.0) {
            t.Index[t.Count++] = j;
        }
    }
    return t;
}

constexpr TNonZeroTaps kBandPassNonZero = FindNonZeroTaps(MskBandPassTaps);
constexpr TNonZeroTaps kHilbertNonZero = FindNonZeroTaps(HilbertTaps);

constexpr double kClockHz = 1200.0; // bit clock of 1200 bit/s MSK
constexpr double kClockBandwidth = 1.0;
constexpr double kClockGain = 1.0;
constexpr double kStreamPeriod = 1.0 / 6000.0; // 6 kHz analysis stream
constexpr double kSmoothRateKHz = 6.0;
constexpr double kSmoothCutoffKHz = 0.01;
constexpr double kRipple = 0.1; // not read by a Butterworth design
constexpr int kHilbertDelay = 25;

// Shifts x into the delay line (newest at index 0) and returns the sum of taps x line, taken in
// the order of the taps.
double PushAndConvolve(std::array<double, kMskTaps>& line, const std::array<double, kMskTaps>& taps,
                       const TNonZeroTaps& nonZero, double x) {
    std::copy_backward(line.begin(), line.end() - 1, line.end());
    line[0] = x;
    double sum = 0.0;
    for (int i = 0; i < nonZero.Count; ++i) {
        const int j = nonZero.Index[i];
        sum += taps[j] * line[j];
    }
    return sum;
}

} // namespace

void InitMskDetector(TMskDetector& msk) {
    msk.MskResonator = MakeResonator(kClockHz, kClockBandwidth, kClockGain, kStreamPeriod);
    DesignBiquadFilter(msk.MskLowPass, kButterworth, kRipple, kLowPass, kSmoothRateKHz,
                       kSmoothCutoffKHz);
}

void DetectMsk(TMskDetector& msk, TAnalyserShared& shared) {
    const int n = std::clamp(shared.DecimatedCount, 0, kAnaMaxDecimated);
    const TResonator& res = msk.MskResonator;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double b = PushAndConvolve(msk.BandPassLine, MskBandPassTaps, kBandPassNonZero,
                                         shared.DecimatedBlock[i]);
        const double q = PushAndConvolve(msk.HilbertLine, HilbertTaps, kHilbertNonZero, b);
        const double p = msk.HilbertLine[kHilbertDelay]; // b in step with q
        const double theta = (p == 0.0 && q == 0.0) ? 0.0 : std::atan2(p, q);
        const double d = PhaseDiff(msk.PrevPhase, theta) - msk.MskPhaseOffset;
        msk.PrevPhase = theta;
        const double u = std::abs(d);
        const double y = res.g * u + res.a1 * msk.ClockY1 + res.a2 * msk.ClockY2;
        msk.ClockY2 = msk.ClockY1;
        msk.ClockY1 = y;
        msk.MskEnvelope[i] = msk.MskLowPass.Run(std::abs(y));
        sum += msk.MskEnvelope[i];
    }
    const double mean = n > 0 ? sum / n : 0.0;
    msk.MskDetected = mean > kMskThreshold;
    shared.Sink->MskLampSet(msk.MskDetected);
    shared.ToneMatch = shared.Controls.MskDown ? !msk.MskDetected : false;
}
