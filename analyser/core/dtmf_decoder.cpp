#include "analyser/core/dtmf_decoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "analyser/core/tone_fft.h"

namespace {

constexpr double kRateKHz = 6.0;
constexpr double kHighPassKHz = 0.8;
constexpr double kRipple = 0.1; // not read by a Butterworth design
constexpr int kGroupSize = 4;   // tones per group (rows 0..3, columns 4..7)
constexpr double kRise = 40.0;  // level rise over the block two before (e^2, 17.4 dB)
constexpr double kTwist = 10.0; // largest level difference of the two tones (e^0.5, 4.3 dB)
// Bins above the DTMF band that both tones must stand kRise above: 2953 Hz and 2484 Hz.
constexpr int kGuardBinHigh = 63;
constexpr int kGuardBinLow = 53;
// Talk-off guard: a tone's lobe is its bin and two bins either side, which hold all but a
// fraction of a percent of a steady tone under the window (and most of the spread of a block it
// fills only partly); of the rise block or the confirming block, one must have more than
// kPurity of its power in the lobes of the key's two tones (see TonePurity). Set against
// speech in many voices and languages, which gives no key with 0.94 already, and keys of 40 ms,
// which all decode with 0.98 still.
constexpr int kLobeHalfWidth = 2;
constexpr double kPurity = 0.96;
constexpr int kPurityBins = kDtmfFftSize / 2 - 1; // bins 1..63
constexpr double kNoiseFloorShare = 0.5;          // of the median bin power
constexpr double kLevelPerPower = 10.0;           // level 20 ln |X|: power |X|^2 = exp(level / 10)
static_assert(DtmfBins.front() - kLobeHalfWidth >= 1 &&
              DtmfBins.back() + kLobeHalfWidth <= kPurityBins);

// Gain of one section at a frequency given in cycles per sample (0 .. 0.5).
double SectionGain(const BiquadSection& s, double cyclesPerSample) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * cyclesPerSample);
    return std::abs((s.b0 + (s.b1 + s.b2 * z1) * z1) / (1.0 - (s.a1 + s.a2 * z1) * z1));
}

void AppendKey(TDtmfDecoder& dtmf, char key) {
    if (dtmf.DtmfTextLength == kDtmfTextMax) { // keep the newest keys
        std::copy(dtmf.DtmfText.begin() + 1, dtmf.DtmfText.begin() + kDtmfTextMax,
                  dtmf.DtmfText.begin());
        --dtmf.DtmfTextLength;
    }
    dtmf.DtmfText[static_cast<std::size_t>(dtmf.DtmfTextLength++)] = key;
    dtmf.DtmfText[static_cast<std::size_t>(dtmf.DtmfTextLength)] = '\0';
}

// Power of a bin (|X|^2) from its level; an empty bin (level exactly 0) has none.
double BinPower(const std::array<double, kToneFftMax>& level, int bin) {
    const double l = level[static_cast<std::size_t>(bin)];
    return l == 0.0 ? 0.0 : std::exp(l / kLevelPerPower);
}

// The share of a block's power (bins 1..63, 47 .. 2953 Hz, as the transform shows it) that lies
// in the lobes of a key's two tones, after half the median bin power (the noise floor) is taken
// off every bin outside them: noise under a key then costs it little, while the harmonics and
// formants of speech, which stand far above the median, still count in full. 0 for a block
// without power.
double TonePurity(const std::array<double, kToneFftMax>& level, int row, int column) {
    std::array<double, kPurityBins> power{};
    double total = 0.0;
    for (int k = 1; k <= kPurityBins; ++k) {
        power[static_cast<std::size_t>(k - 1)] = BinPower(level, k);
        total += power[static_cast<std::size_t>(k - 1)];
    }
    double tones = 0.0;
    for (const int tone : {row, column}) {
        const int bin = DtmfBins[static_cast<std::size_t>(tone)];
        // The lobes (bins 13..37) lie inside bins 1..63, whose powers are at hand.
        for (int k = bin - kLobeHalfWidth; k <= bin + kLobeHalfWidth; ++k) {
            tones += power[static_cast<std::size_t>(k - 1)];
        }
    }
    if (total <= 0.0) {
        return 0.0;
    }
    const auto median = power.begin() + kPurityBins / 2;
    std::nth_element(power.begin(), median, power.end());
    constexpr int kOutsideBins = kPurityBins - 2 * (2 * kLobeHalfWidth + 1);
    const double others = std::max(0.0, total - tones - kNoiseFloorShare * *median * kOutsideBins);
    return tones / (tones + others);
}

// One 128-point block: levels of the eight tones, the rise and confirmation rules. With the
// high-pass in the stream (voice) every level the rules read has the high-pass's loss at its bin
// added back; an empty bin (level exactly 0) stays 0, so silence still leaves A and B at 0.
void DecodeBlock(TDtmfDecoder& dtmf, TAnalyserShared& shared, bool voice) {
    const auto& level = shared.Fft.Level;
    const auto L = [&](int bin) {
        const double l = level[static_cast<std::size_t>(bin)];
        return voice && l != 0.0 ? l + dtmf.DtmfHighPassLoss[static_cast<std::size_t>(bin)] : l;
    };
    dtmf.A = 0.0;
    for (int j = 0; j < 2 * kGroupSize; ++j) {
        if (L(DtmfBins[j]) > dtmf.A) {
            dtmf.A = L(DtmfBins[j]);
            dtmf.ia = j;
        }
    }
    dtmf.B = 0.0;
    const int other = dtmf.ia >= kGroupSize ? 0 : kGroupSize;
    for (int j = other; j < other + kGroupSize; ++j) {
        if (L(DtmfBins[j]) > dtmf.B) {
            dtmf.B = L(DtmfBins[j]);
            dtmf.ib = j;
        }
    }
    if (dtmf.ia > dtmf.ib) {
        std::swap(dtmf.ia, dtmf.ib); // ia the row, ib - 4 the column
    }
    const double A = dtmf.A;
    const double B = dtmf.B;
    const int key = dtmf.ia * kGroupSize + (dtmf.ib - kGroupSize);
    const bool twistOk = A > B && B + kTwist > A;
    const double purity = TonePurity(level, dtmf.ia, dtmf.ib);
    const bool afterConfirmation = dtmf.DtmfConfirmed;
    dtmf.DtmfConfirmed = false;
    if (dtmf.DtmfPending) {
        // One of the two blocks must be nearly all tone: a short tone fills one block at least
        // seven eighths, while the block with its first or last few samples spreads over the
        // bins. Speech, whose harmonics and formants fill the band, stays well below.
        if (twistOk && B - kRise > L(kGuardBinHigh) && B - kRise > L(kGuardBinLow) &&
            key == dtmf.DtmfPendingKey && std::max(purity, dtmf.DtmfPendingPurity) > kPurity) {
            const std::string_view name = DtmfKeys[static_cast<std::size_t>(key)];
            shared.ShowResult(name, kResultDtmf);
            shared.ResultHold = kDtmfResultHoldBuffers;
            AppendKey(dtmf, name[0]);
            shared.Sink->DtmfTextSet(DtmfTextOf(dtmf));
            dtmf.DtmfConfirmed = true;
        }
        dtmf.DtmfPending = false;
    }
    // A block that did not confirm the candidate may start one of its own: a block with only
    // the first few samples of a tone can show a neighbouring key, or too little of the tone,
    // and the next block, which holds it, must still be able to start the key. The rise is
    // taken over the quieter of the two blocks before: with 40 ms between keys the block two
    // before can still hold the end of the previous key.
    const double baseA = std::min(dtmf.DtmfLevelHistory[0][0], dtmf.DtmfLevelHistory[0][1]);
    const double baseB = std::min(dtmf.DtmfLevelHistory[1][0], dtmf.DtmfLevelHistory[1][1]);
    if (!dtmf.DtmfConfirmed && !afterConfirmation && A - kRise > baseA && B - kRise > baseB &&
        twistOk) {
        // B above kRise means it was found in the other group this block, so the key is valid.
        dtmf.DtmfPending = true;
        dtmf.DtmfPendingKey = key;
        dtmf.DtmfPendingPurity = purity;
    }
    for (auto& row : dtmf.DtmfLevelHistory) {
        std::copy_backward(row.begin(), row.end() - 1, row.end());
    }
    dtmf.DtmfLevelHistory[0][0] = A;
    dtmf.DtmfLevelHistory[1][0] = B;
}

} // namespace

void InitDtmfDecoder(TDtmfDecoder& dtmf) {
    DesignBiquadFilter(dtmf.DtmfHighPass, kButterworth, kRipple, kHighPass, kRateKHz, kHighPassKHz);
    dtmf.DtmfHighPassLoss.fill(0.0);
    for (int k = 1; k < kDtmfFftSize / 2; ++k) {
        const double gain =
            SectionGain(dtmf.DtmfHighPass.Sections[0], static_cast<double>(k) / kDtmfFftSize);
        dtmf.DtmfHighPassLoss[static_cast<std::size_t>(k)] = -20.0 * std::log(gain);
    }
}

std::string_view DtmfTextOf(const TDtmfDecoder& dtmf) {
    return std::string_view(dtmf.DtmfText.data(), static_cast<std::size_t>(dtmf.DtmfTextLength));
}

void ClearDtmfText(TDtmfDecoder& dtmf) {
    dtmf.DtmfText.fill('\0');
    dtmf.DtmfTextLength = 0;
}

void DecodeDtmf(TDtmfDecoder& dtmf, TAnalyserShared& shared) {
    const int n = std::clamp(shared.DecimatedCount, 0, kAnaMaxDecimated);
    auto& x = shared.DecimatedBlock;
    const bool voice = shared.Settings.InpSigType == kInputFmVoice;
    if (voice) {
        for (int i = 0; i < n; ++i) {
            x[i] = dtmf.DtmfHighPass.Run(x[i]);
        }
    }
    ToneFft& fft = shared.Fft;
    for (int b = 0; b < kDtmfBlocksPerBuffer; ++b) {
        // Blocks of 128 samples; the last one holds 88 samples and 40 zeros.
        for (int i = 0; i < kDtmfFftSize; ++i) {
            const int at = b * kDtmfFftSize + i;
            const double v = at < n ? x[at] : 0.0;
            shared.ToneSampleBuf[i] = v;
            fft.Re[i] = v * fft.Window[i];
            fft.Im[i] = 0.0;
        }
        ComputeBinLevels(fft);
        DecodeBlock(dtmf, shared, voice);
    }
}
