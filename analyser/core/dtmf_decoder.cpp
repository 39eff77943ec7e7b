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
// Bins above the DTMF band that both tones must stand kRise above: 2953 Hz and 2484 Hz. Where
// one of the key's own third-order products lies within a bin of a guard bin, the nearest bin
// free of them stands in for it (for a few keys 2859 .. 2906 Hz or 2438 .. 2531 Hz), so a
// transmitter's distortion does not pass for noise.
constexpr int kGuardBinHigh = 63;
constexpr int kGuardBinLow = 53;
constexpr double kGuardProductDistance = 1.0; // bins
// Talk-off guard: a tone's lobe is its bin and two bins either side, which hold all but a
// fraction of a percent of a steady tone under the window (and most of the spread of a block it
// fills only partly); of the rise block or the confirming block, one must have more than
// kPurity of the DTMF band's power in the lobes of the key's two tones (see TonePurity). Set
// against speech in many voices and languages (43 minutes in 18 languages, half of it over a
// sub-audible tone, reach 0.94 at the most) and keys of 40 ms, which all decode with 0.98 still.
constexpr int kLobeHalfWidth = 2;
// A tone's bin stands at most this far under the strongest bin of its lobe (12 dB): a tone 1.5 %
// off its bin reads at most 2 dB under the bin beside it, a line two or three bins away far more.
constexpr double kLobeDip = 27.6;
constexpr double kPurity = 0.96;
// A key whose column tone stands more than kTwist above its row tone (passing on the
// pre-emphasis slope alone) needs both blocks above kPurity and one above kSlopePurity: steady
// notes of music near a row and a column tone reach such twists with one block above kPurity,
// while pre-emphasised keys hold both blocks nearly all tone.
constexpr double kSlopePurity = 0.985;
// The band the guard judges: bins 10..63 (469 .. 2953 Hz). Below it lie the sub-audible tones
// (67 .. 254 Hz), a DCS stream (below 300 Hz) and mains hum with its third, fifth and seventh
// harmonics, none of which speaks against a key.
constexpr int kPurityFirstBin = 10;
constexpr int kPurityLastBin = kDtmfBins - 1;
constexpr double kNoiseFloorShare = 0.5;  // of the median bin power of the band
constexpr double kLevelPerPower = 10.0;   // level 20 ln |X|: power |X|^2 = exp(level / 10)
constexpr double kProductHalfWidth = 1.5; // bins either side of a product left out
// A product bin is left out only while it stands this far under the key's weaker tone (10 dB):
// a transmitter's limiter puts its products 13 to 25 dB under the tones, while the harmonics of
// speech that lie there stand near them, and they are what tells speech from a key.
constexpr double kProductUnder = 23.0;
static_assert(DtmfBins.front() - kLobeHalfWidth >= kPurityFirstBin &&
              DtmfBins.back() + kLobeHalfWidth <= kPurityLastBin);
constexpr double kStreamHz = kRateKHz * 1000.0;
constexpr double kBinHz = kStreamHz / kDtmfFftSize; // 46.875 Hz

// Gain of one section at a frequency given in cycles per sample (0 .. 0.5).
double SectionGain(const BiquadSection& s, double cyclesPerSample) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * cyclesPerSample);
    return std::abs((s.b0 + (s.b1 + s.b2 * z1) * z1) / (1.0 - (s.a1 + s.a2 * z1) * z1));
}

// The Hann window's response to a steady tone that lies offset bins from the bin it is read in,
// relative to a tone on the bin (1 at offset 0, 0.85 half-way between two bins).
double WindowGain(double offset) {
    std::complex<double> sum = 0.0;
    double onBin = 0.0;
    for (int n = 0; n < kDtmfFftSize; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kDtmfFftSize);
        sum += std::polar(w, -2.0 * std::numbers::pi * offset * n / kDtmfFftSize);
        onBin += w;
    }
    return std::abs(sum) / onBin;
}

// Bits of the bins within halfWidth of a frequency (Hz) in the stream's spectrum.
std::uint64_t BinsNear(double hz, double halfWidth) {
    std::uint64_t bins = 0;
    for (int k = 1; k < kDtmfBins; ++k) {
        if (std::abs(k - hz / kBinHz) <= halfWidth) {
            bins |= std::uint64_t{1} << k;
        }
    }
    return bins;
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

using TBinPowers = std::array<double, kDtmfBins>;

// Power of a bin (|X|^2) from its level; an empty bin (level exactly 0) has none.
double BinPower(const std::array<double, kToneFftMax>& level, int bin) {
    const double l = level[static_cast<std::size_t>(bin)];
    return l == 0.0 ? 0.0 : std::exp(l / kLevelPerPower);
}

bool HasBin(std::uint64_t bins, int k) {
    return ((bins >> k) & 1U) != 0;
}

// The share of the DTMF band's power (bins 10..63 as the transform shows them) that lies in a
// key's lobes. Of every other bin only what it holds above the background (its power in the
// blocks before the key: a steady hum harmonic, a tone that ran before) counts, the key's own
// products that stand well under its tones (leftOut) do not count at all, and half the median
// bin power of the band (the noise floor) is
// taken off the sum of the rest: noise under a key then costs it little, while the harmonics
// and formants of speech, which stand far above the median and come and go, still count in
// full. 0 for a band without power.
double TonePurity(const TBinPowers& power, const TBinPowers& background, std::uint64_t lobes,
                  std::uint64_t leftOut) {
    // The band's bins as the guard weighs them: the lobes as they are, the products left out as
    // empty,
    // the others above their background.
    constexpr int kBandBins = kPurityLastBin - kPurityFirstBin + 1;
    constexpr int kOutsideBins = kBandBins - 2 * (2 * kLobeHalfWidth + 1);
    std::array<double, kBandBins> band{};
    double tones = 0.0;
    double others = 0.0;
    for (int k = kPurityFirstBin; k <= kPurityLastBin; ++k) {
        const double p = power[static_cast<std::size_t>(k)];
        double& weighed = band[static_cast<std::size_t>(k - kPurityFirstBin)];
        if (HasBin(lobes, k)) {
            weighed = p;
            tones += p;
        } else if (!HasBin(leftOut, k)) {
            weighed = std::max(0.0, p - background[static_cast<std::size_t>(k)]);
            others += weighed;
        }
    }
    if (tones <= 0.0) {
        return 0.0;
    }
    const auto median = band.begin() + kBandBins / 2;
    std::nth_element(band.begin(), median, band.end());
    others = std::max(0.0, others - kNoiseFloorShare * *median * kOutsideBins);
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
    // The eight tones' levels with the window's loss (and the high-pass's) at each tone added.
    const auto& toneLoss = voice ? dtmf.DtmfVoiceToneLoss : dtmf.DtmfToneLoss;
    std::array<double, 2 * kGroupSize> tone{};
    for (int j = 0; j < 2 * kGroupSize; ++j) {
        const double l = level[static_cast<std::size_t>(DtmfBins[j])];
        tone[j] = l != 0.0 ? l + toneLoss[j] : l;
    }
    dtmf.A = 0.0;
    for (int j = 0; j < 2 * kGroupSize; ++j) {
        if (tone[j] > dtmf.A) {
            dtmf.A = tone[j];
            dtmf.ia = j;
        }
    }
    dtmf.B = 0.0;
    const int other = dtmf.ia >= kGroupSize ? 0 : kGroupSize;
    for (int j = other; j < other + kGroupSize; ++j) {
        if (tone[j] > dtmf.B) {
            dtmf.B = tone[j];
            dtmf.ib = j;
        }
    }
    if (dtmf.ia > dtmf.ib) {
        std::swap(dtmf.ia, dtmf.ib); // ia the row, ib - 4 the column
    }
    const double A = dtmf.A;
    const double B = dtmf.B;
    const int key = dtmf.ia * kGroupSize + (dtmf.ib - kGroupSize);
    // Each tone must be the line of its lobe, not the skirt of a line beside it: a sine between a
    // row and a column bin (1080 Hz, between 941 and 1209 Hz) leaks into both equally, rises
    // there as it moves and, held steady, passes the purity as what stood before.
    const auto centred = [&](int j) {
        const int bin = DtmfBins[static_cast<std::size_t>(j)];
        double lobeMax = L(bin);
        for (int k = bin - kLobeHalfWidth; k <= bin + kLobeHalfWidth; ++k) {
            lobeMax = std::max(lobeMax, L(k));
        }
        return L(bin) > lobeMax - kLobeDip;
    };
    // Without a tone in each group (a silent block, or one whose B stayed 0.0) ia and ib do not
    // name a key, and no rule below passes.
    const bool validKey = dtmf.ia < kGroupSize && dtmf.ib >= kGroupSize;
    const auto at = static_cast<std::size_t>(validKey ? key : 0);
    // The twist (column level less row level) is judged on the levels as the bins read them and
    // on the tone levels with the window's loss added back, and passes on either: the rule's
    // window reads the bins, while the corrected levels treat every key alike. Where the audio
    // is taken before the receiver's de-emphasis (FM detect, I/Q), the column tone may also stand
    // above the row tone by the transmitter's pre-emphasis slope between the two; a twist that
    // only the slope lets pass must hold on both readings, and the confirmation asks more of
    // the purity (see kSlopePurity), as steady notes of music reach such twists too.
    const double preEmphasis = voice ? 0.0 : dtmf.DtmfPreEmphasis[at];
    const auto within = [&](double row, double column, double slope) {
        const double twist = column - row;
        return twist > -kTwist && twist < kTwist + slope;
    };
    const double binRow = L(DtmfBins[dtmf.ia]);
    const double binColumn = L(DtmfBins[dtmf.ib]);
    const bool lines = A > B && centred(dtmf.ia) && centred(dtmf.ib);
    const bool twistFlat =
        lines && (within(binRow, binColumn, 0.0) || within(tone[dtmf.ia], tone[dtmf.ib], 0.0));
    const bool twistOk = twistFlat || (lines && within(binRow, binColumn, preEmphasis) &&
                                       within(tone[dtmf.ia], tone[dtmf.ib], preEmphasis));
    // The background is the quieter of the two blocks before the rise: for a candidate (the
    // confirming block) the two before the rise block, else the two before this block.
    auto& history = dtmf.DtmfPowerHistory;
    const std::size_t before = dtmf.DtmfPending ? 1 : 0;
    TBinPowers power{};
    TBinPowers background{};
    for (int k = kPurityFirstBin; k <= kPurityLastBin; ++k) {
        const auto at = static_cast<std::size_t>(k);
        power[at] = BinPower(level, k);
        background[at] = std::min(history[before][at], history[before + 1][at]);
    }
    // The key's product bins that stand well under its weaker tone, each read as the tones are
    // (with the high-pass's loss there added back on the FM-voice input).
    const double productLimit =
        std::min(tone[static_cast<std::size_t>(dtmf.ia)], tone[static_cast<std::size_t>(dtmf.ib)]) -
        kProductUnder;
    std::uint64_t leftOut = 0;
    for (int k = kPurityFirstBin; k <= kPurityLastBin; ++k) {
        if (HasBin(dtmf.DtmfProductBins[at], k) && L(k) < productLimit) {
            leftOut |= std::uint64_t{1} << k;
        }
    }
    const double purity =
        validKey ? TonePurity(power, background, dtmf.DtmfLobeBins[at], leftOut) : 0.0;
    std::copy_backward(history.begin(), history.end() - 1, history.end());
    history[0] = power;
    const bool afterConfirmation = dtmf.DtmfConfirmed;
    dtmf.DtmfConfirmed = false;
    if (dtmf.DtmfPending) {
        // One of the two blocks must be nearly all tone: a short tone fills one block at least
        // seven eighths, while the block with its first or last few samples spreads over the
        // bins. Speech, whose harmonics and formants fill the band, stays well below.
        const auto& guard = dtmf.DtmfGuardBins[at];
        const bool pure = twistFlat ? std::max(purity, dtmf.DtmfPendingPurity) > kPurity
                                    : std::min(purity, dtmf.DtmfPendingPurity) > kPurity &&
                                          std::max(purity, dtmf.DtmfPendingPurity) > kSlopePurity;
        if (twistOk && B - kRise > L(guard[0]) && B - kRise > L(guard[1]) &&
            key == dtmf.DtmfPendingKey && pure) {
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
    const BiquadSection& highPass = dtmf.DtmfHighPass.Sections[0];
    dtmf.DtmfHighPassLoss.fill(0.0);
    for (int k = 1; k < kDtmfBins; ++k) {
        const double gain = SectionGain(highPass, static_cast<double>(k) / kDtmfFftSize);
        dtmf.DtmfHighPassLoss[static_cast<std::size_t>(k)] = -20.0 * std::log(gain);
    }
    for (std::size_t j = 0; j < DtmfBins.size(); ++j) {
        const double offset = DtmfToneHz[j] / kBinHz - DtmfBins[j];
        dtmf.DtmfToneLoss[j] = -20.0 * std::log(WindowGain(offset));
        dtmf.DtmfVoiceToneLoss[j] =
            dtmf.DtmfToneLoss[j] -
            20.0 * std::log(SectionGain(highPass, DtmfToneHz[j] / kStreamHz));
    }
    for (int key = 0; key < kDtmfKeyCount; ++key) {
        const int row = key / kGroupSize;
        const int column = kGroupSize + key % kGroupSize;
        dtmf.DtmfPreEmphasis[static_cast<std::size_t>(key)] =
            20.0 * std::log(DtmfToneHz[static_cast<std::size_t>(column)] /
                            DtmfToneHz[static_cast<std::size_t>(row)]);
        std::uint64_t lobes = 0;
        for (const int j : {row, column}) {
            lobes |= BinsNear(DtmfBins[static_cast<std::size_t>(j)] * kBinHz, kLobeHalfWidth);
        }
        const double f1 = DtmfToneHz[static_cast<std::size_t>(row)];
        const double f2 = DtmfToneHz[static_cast<std::size_t>(column)];
        std::uint64_t products = 0;
        std::uint64_t nearGuard = 0; // bins within kGuardProductDistance of a product
        for (double hz : {std::abs(2.0 * f1 - f2), 2.0 * f2 - f1, 2.0 * f1 + f2, 2.0 * f2 + f1}) {
            // Above 3 kHz the post-filter lets a product through weakened, folded below it.
            hz = hz > kStreamHz / 2.0 ? kStreamHz - hz : hz;
            products |= BinsNear(hz, kProductHalfWidth);
            nearGuard |= BinsNear(hz, kGuardProductDistance);
        }
        const auto at = static_cast<std::size_t>(key);
        dtmf.DtmfLobeBins[at] = lobes;
        dtmf.DtmfProductBins[at] = products & ~lobes;
        int g = 0;
        for (const int guard : {kGuardBinHigh, kGuardBinLow}) {
            int bin = guard;
            for (int step = 1; HasBin(nearGuard, bin); ++step) {
                // Down first, then up (63 has no bin above it).
                const int down = guard - step;
                const int up = guard + step;
                bin = !HasBin(nearGuard, down) || up >= kDtmfBins ? down : up;
            }
            dtmf.DtmfGuardBins[at][static_cast<std::size_t>(g++)] = bin;
        }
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
