/*
 * Each TRAIN buffer slides new samples into the tone window, runs the windowed 2048-point FFT and
 * takes the strongest bin below 3 kHz as the tone. A four-entry bin history gates both the squelch
 * and the display, and a stable in-range tone without MSK is shown.
 */
#include "analyser/core/train_tone.h"

#include <algorithm>
#include <charconv>

#include "analyser/core/tone_fft.h"

namespace {

constexpr int kPeakBins = kTrainFftSize / 2; // 0 .. 3 kHz
constexpr double kHzPerBinTenths = 0.293;    // bin to tens of hertz, as the display rounds
constexpr int kHzStep = 10;

} // namespace

// Bin 100 gives 100 × 0.293 + 0.5 = 29.8, truncated to 29, so 290 Hz.
int TrainBinToHz(int bin) {
    return static_cast<int>(bin * kHzPerBinTenths + 0.5) * kHzStep;
}

void AnalyzeTrainTone(TTrainAnalyser& train, bool mskDetected, TAnalyserShared& shared) {
    const int n = std::clamp(shared.DecimatedCount, 0, kToneSampleCount);
    auto& buf = shared.ToneSampleBuf;
    // The oldest n samples leave the front and the new block fills the end; n = 0 leaves the
    // buffer unchanged.
    std::copy(buf.begin() + n, buf.end(), buf.begin());
    std::copy(shared.DecimatedBlock.begin(), shared.DecimatedBlock.begin() + n, buf.end() - n);

    ToneFft& fft = shared.Fft;
    for (int i = 0; i < kTrainFftSize; ++i) {
        fft.Re[i] = buf[i] * fft.Window[i];
        fft.Im[i] = 0.0;
    }
    ComputeBinLevels(fft);

    // A peak must exceed level 0 and ties keep the lower bin; with no such level the bin stays 0,
    // which reads 0 Hz.
    double best = 0.0;
    int bin = 0;
    for (int k = 0; k < kPeakBins; ++k) {
        if (fft.Level[k] > best) {
            best = fft.Level[k];
            bin = k;
        }
    }
    train.TrainToneFreq = TrainBinToHz(bin);
    auto& h = train.TrainHistory;
    std::copy_backward(h.begin(), h.end() - 1, h.end()); // newest first
    h[0] = bin;

    TAnalyserControls& c = shared.Controls;
    if (c.TrainDown) {
        shared.ToneMatch = !(train.TrainToneFreq == shared.TrainSetFreq && h[0] == h[1]);
    }

    // The same bin four analyses in a row.
    const bool stable = h[0] == h[1] && h[1] == h[2] && h[2] == h[3];
    if (stable && train.TrainToneFreq >= kTrainLowestHz && train.TrainToneFreq <= kTrainHighestHz &&
        !mskDetected) {
        if (!c.TrainDown) {
            c.TrainPos = train.TrainToneFreq / kHzStep;
            shared.SetTrainFreq();
            shared.Sink->TrainPosSet(c.TrainPos);
        }
        char text[8];
        const auto end = std::to_chars(text, text + sizeof text, train.TrainToneFreq).ptr;
        shared.ShowResult(std::string_view(text, static_cast<std::size_t>(end - text)),
                          kResultTrain);
    } else {
        shared.ShowResult("", kResultBlank);
    }
    // Runs after the tone or blank result, so "MSK" replaces it.
    if (mskDetected) {
        shared.ShowResult("MSK", kResultMsk);
        shared.ResultHold = kResultHoldBuffers;
    }
}
