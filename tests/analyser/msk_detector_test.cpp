// The MSK burst detector through the real 6 kHz input path of the TRAIN tab.
#include "analyser/core/msk_detector.h"

#include "tests/analyser/dtmf_pipeline.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>

namespace {

constexpr double kRate = 48000.0;

class LampSink : public IAnalyserResultSink {
public:
    void ShowResult(std::string_view, int) override {}
    void MskLampSet(bool lit) override { Lamp.push_back(lit); }
    std::vector<bool> Lamp;
};

// Phase-continuous FFSK at 1200 bit/s: a 1 is 1200 Hz, a 0 is 1800 Hz. The preamble
// alternates 1 0 1 0 ...; after it come random bits.
std::vector<double> Ffsk(double seconds, double preambleSeconds, double amplitude,
                         unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution coin(0.5);
    const int samples = static_cast<int>(seconds * kRate);
    const double samplesPerBit = kRate / 1200.0;
    std::vector<double> out(static_cast<std::size_t>(samples));
    double phase = 0.0;
    long lastBit = -1;
    bool one = true;
    for (int n = 0; n < samples; ++n) {
        const long bit = static_cast<long>(n / samplesPerBit);
        if (bit != lastBit) {
            lastBit = bit;
            one = (n < preambleSeconds * kRate) ? (bit % 2 == 0) : coin(rng);
        }
        phase += 2.0 * std::numbers::pi * (one ? 1200.0 : 1800.0) / kRate;
        out[static_cast<std::size_t>(n)] = amplitude * std::sin(phase);
    }
    return out;
}

std::vector<double> Tone(double seconds, double hz, double amplitude) {
    std::vector<double> out(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate);
    }
    return out;
}

// Runs the signal through the TRAIN tab's input path and the detector; the lamp of every buffer.
std::vector<bool> Detect(const std::vector<double>& signal, bool mskDown = false,
                         std::vector<bool>* matches = nullptr) {
    TonePipeline pipe(kTabTrain);
    LampSink sink;
    pipe.Shared().Sink = &sink;
    pipe.Shared().Controls.MskDown = mskDown;
    TMskDetector msk;
    InitMskDetector(msk);
    std::vector<bool> detected;
    for (const auto& buffer : SplitIntoBuffers(signal)) {
        pipe.Feed(buffer);
        DetectMsk(msk, pipe.Shared());
        detected.push_back(msk.MskDetected);

        if (matches != nullptr) {
            matches->push_back(pipe.Shared().ToneMatch);
        }
    }
    EXPECT_EQ(sink.Lamp, detected);
    return detected;
}

int FirstDetection(const std::vector<bool>& d) {
    const auto it = std::find(d.begin(), d.end(), true);
    return it == d.end() ? -1 : static_cast<int>(it - d.begin());
}

std::vector<double> Noise(double seconds, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    std::vector<double> out(static_cast<std::size_t>(seconds * kRate));
    for (double& v : out) {
        v = gauss(rng);
    }
    return out;
}

// The clock resonator (bandwidth parameter 1 Hz) builds up with the time constant
// 1 / (pi * 1 Hz) = 0.32 s towards about twice the threshold on an alternating preamble, so
// the mean of a buffer crosses it after about 0.22 s: the burst is seen in the third or fourth
// buffer, whatever the signal's amplitude.
constexpr int kLatestDetectionBuffer = 3;

TEST(MskDetector, AlternatingPreambleIsDetectedWithinTheClockTimeConstant) {
    for (double amplitude : {300.0, 3000.0, 20000.0}) {
        const auto d = Detect(Ffsk(1.5, 1.5, amplitude));
        const int first = FirstDetection(d);
        EXPECT_GE(first, 2) << amplitude;
        EXPECT_LE(first, kLatestDetectionBuffer) << amplitude;
        // Once seen, the preamble stays detected.
        EXPECT_TRUE(std::all_of(d.begin() + first, d.end(), [](bool b) { return b; })) << amplitude;
    }
}

TEST(MskDetector, BurstAfterSilenceIsDetectedAndTheLampGoesOutAfterIt) {
    std::vector<double> signal(static_cast<std::size_t>(kRate), 0.0); // 1 s of silence
    const auto burst = Ffsk(0.8, 0.5, 5000.0);
    signal.insert(signal.end(), burst.begin(), burst.end());
    signal.resize(signal.size() + static_cast<std::size_t>(kRate), 0.0); // 1 s of silence
    const auto d = Detect(signal);
    EXPECT_EQ(FirstDetection(d), 10 + kLatestDetectionBuffer);
    EXPECT_FALSE(d.back());
    EXPECT_TRUE(std::none_of(d.begin(), d.begin() + 10, [](bool b) { return b; }));
}

TEST(MskDetector, SteadyTonesNoiseAndSilenceAreNotDetected) {
    for (double hz : {1000.0, 1200.0, 1500.0, 1800.0, 2400.0}) {
        const auto d = Detect(Tone(3.0, hz, 5000.0));
        EXPECT_EQ(FirstDetection(d), -1) << hz << " Hz";
    }
    for (double sigma : {30.0, 3000.0}) {
        const auto d = Detect(Noise(3.0, sigma, 7));
        EXPECT_EQ(FirstDetection(d), -1) << "noise " << sigma;
    }
    EXPECT_EQ(FirstDetection(Detect(std::vector<double>(3 * 4800, 0.0))), -1);
}

TEST(MskDetector, MskSquelchMatchesWhileNoBurstIsPresent) {
    std::vector<double> signal(static_cast<std::size_t>(kRate / 2), 0.0);
    const auto burst = Ffsk(1.0, 1.0, 5000.0);
    signal.insert(signal.end(), burst.begin(), burst.end());
    for (bool down : {true, false}) {
        std::vector<bool> matches;
        const auto d = Detect(signal, down, &matches);
        ASSERT_EQ(matches.size(), d.size());
        ASSERT_NE(FirstDetection(d), -1);
        for (std::size_t b = 0; b < d.size(); ++b) {
            EXPECT_EQ(matches[b], down && !d[b]) << b << " down " << down;
        }
    }
}

} // namespace
