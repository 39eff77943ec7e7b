// Small helpers of the analyser core's tests: recording sinks and signal makers.
#pragma once

#include "analyser/core/analyser_core.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace anatest {

constexpr double kPi = std::numbers::pi;

struct ShownResult {
    std::string text;
    int kind;
    bool operator==(const ShownResult&) const = default;
};

// Records every call of the result interface.
class RecordingSink : public IAnalyserResultSink {
public:
    void ShowResult(std::string_view text, int kind) override {
        shown.push_back({std::string(text), kind});
    }
    void ToneChoiceSet(int item) override { toneChoices.push_back(item); }
    void ScanListCellMarked(int index, bool codes) override {
        markedCells.push_back(codes ? -1 - index : index);
    }
    std::vector<ShownResult> shown;
    std::vector<int> toneChoices;
    std::vector<int> markedCells; // tone index, or -1 - code index
};

// Records every monitor buffer written.
class RecordingOutput : public IMonitorOutput {
public:
    void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples> samples) override {
        buffers.emplace_back(samples.begin(), samples.end());
    }
    std::vector<std::vector<std::int16_t>> buffers;
};

// A continuous sine on one or both channels of consecutive capture buffers.
class ToneSource {
public:
    ToneSource(double hz, double amplitude, int channelMask = 3)
        : hz_(hz), amplitude_(amplitude), mask_(channelMask) {}

    std::vector<std::int16_t> Next() {
        std::vector<std::int16_t> b(kAnaBufferSamples);
        for (int j = 0; j < kAnaFrames; ++j, ++n_) {
            const auto v = static_cast<std::int16_t>(
                std::lround(amplitude_ * std::sin(2 * kPi * hz_ * n_ / kAnaRate)));
            b[2 * j] = (mask_ & 1) ? v : std::int16_t{0};
            b[2 * j + 1] = (mask_ & 2) ? v : std::int16_t{0};
        }
        return b;
    }

private:
    double hz_;
    double amplitude_;
    int mask_;
    long n_ = 0;
};

inline std::span<const std::int16_t, kAnaBufferSamples>
AsBuffer(const std::vector<std::int16_t>& v) {
    return std::span<const std::int16_t, kAnaBufferSamples>(v.data(), kAnaBufferSamples);
}

// Amplitude of the component at hz in x (sampled at rate), by a single-bin DFT.
inline double ToneAmplitude(std::span<const double> x, double hz, double rate) {
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        sum += x[n] * std::polar(1.0, -2 * kPi * hz * static_cast<double>(n) / rate);
    }
    return 2.0 * std::abs(sum) / static_cast<double>(x.size());
}

} // namespace anatest

namespace anatest {

// |H(e^jw)| of a cascade of sections at hz for a sample rate.
inline double CascadeGain(std::span<const BiquadSection> sections, double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * hz / rate);
    std::complex<double> h = 1.0;
    for (const BiquadSection& s : sections) {
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 - s.a1 * z1 - s.a2 * z1 * z1);
    }
    return std::abs(h);
}

} // namespace anatest
