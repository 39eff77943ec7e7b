// Test harness shared by the DCS, MSK, TRAIN and DTMF tests: the analyser core set up for a
// tab, and 48 kHz signals fed through its real input path (post-filter and decimation) into
// shared.DecimatedBlock, one 100 ms buffer at a time.
#pragma once

#include "analyser/core/analyser_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TonePipeline {
public:
    explicit TonePipeline(int tab, int inputType = kInputFmDetect)
        : core_(std::make_unique<TAnalyserCore>()) {
        core_->Shared.Settings.InpSigType = inputType;
        core_->Start();
        core_->SelectTab(tab);
    }

    TAnalyserShared& Shared() { return core_->Shared; }
    TAnalyserCore& Core() { return *core_; }

    // One buffer of 4800 mono samples on the left channel (the right one silent), through the
    // FM input path. Samples are rounded and limited to 16 bits as a sound card delivers them.
    void Feed(std::span<const double> mono) {
        std::array<std::int16_t, kAnaBufferSamples> block{};
        for (int j = 0; j < kAnaFrames && j < static_cast<int>(mono.size()); ++j) {
            const double v = std::clamp(std::round(mono[j]), -32768.0, 32767.0);
            block[2 * j] = static_cast<std::int16_t>(v);
        }
        DeinterleaveBuffer(core_->Input, block);
        ProcessFmInput(core_->Input, core_->Shared);
    }

    // One buffer of 4800 stereo frames through the input path of the input kind chosen (the I/Q
    // path for kInputIq, else the FM path), rounded and limited to 16 bits.
    void FeedStereo(std::span<const double> left, std::span<const double> right) {
        std::array<std::int16_t, kAnaBufferSamples> block{};
        const auto sample = [](std::span<const double> x, int j) {
            const double v = j < static_cast<int>(x.size()) ? x[j] : 0.0;
            return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
        };
        for (int j = 0; j < kAnaFrames; ++j) {
            block[2 * j] = sample(left, j);
            block[2 * j + 1] = sample(right, j);
        }
        DeinterleaveBuffer(core_->Input, block);
        if (core_->Shared.Settings.InpSigType == kInputIq) {
            DemodulateIq(core_->Input, core_->Shared);
        } else {
            ProcessFmInput(core_->Input, core_->Shared);
        }
    }

private:
    std::unique_ptr<TAnalyserCore> core_;
};

// Cuts a signal into buffers of 4800 samples (the last one padded with silence).
inline std::vector<std::vector<double>> SplitIntoBuffers(const std::vector<double>& signal) {
    std::vector<std::vector<double>> out;
    for (std::size_t at = 0; at < signal.size(); at += kAnaFrames) {
        std::vector<double> b(kAnaFrames, 0.0);
        std::copy(signal.begin() + static_cast<long>(at),
                  signal.begin() + static_cast<long>(std::min(signal.size(), at + kAnaFrames)),
                  b.begin());
        out.push_back(std::move(b));
    }
    return out;
}
