#include "analyser/core/dcs_decoder.h"

#include "platform/app/bitmap24.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

constinit const std::array<double, kDcsTaps> DcsLowPassTaps = {
    0.00147029449,  0.00239716673, 0.00162156946,  -0.00106261114, -0.00414906905, -0.00507052507,
    -0.00209023525, 0.00382958368, 0.00884679882,  0.00847363977,  0.00111155785,  -0.00966051503,
    -0.0163101954,  -0.0121465799, 0.00309109061,  0.0210016421,   0.0283064017,   0.015459833,
    -0.0149283393,  -0.0458731235, -0.0529577713,  -0.0177706791,  0.0595591995,   0.156639231,
    0.237300347,    0.2686,        0.237300347,    0.156639231,    0.0595591995,   -0.0177706791,
    -0.0529577713,  -0.0458731235, -0.0149283393,  0.015459833,    0.0283064017,   0.0210016421,
    0.00309109061,  -0.0121465799, -0.0163101954,  -0.00966051503, 0.00111155785,  0.00847363977,
    0.00884679882,  0.00382958368, -0.00209023525, -0.00507052507, -0.00414906905, -0.00106261114,
    0.00162156946,  0.00239716673, 0.00147029449};

namespace {

constexpr double kClockHz = 134.3;      // resonator centre
constexpr double kClockBandwidth = 1.0; // resonator bandwidth parameter, Hz
constexpr double kClockGain = 1.0;
constexpr double kStreamPeriod = 0.001; // 1 kHz analysis stream
constexpr int kClockTap = 2;            // the clock sign is taken two samples late

// Wave plot: value to row, rows 4 .. 46, traces of 15 segments of 6 pixels.
constexpr double kWaveCentreRow = 26.0;
constexpr double kWaveScale = 1.0 / 35.0;
constexpr double kWaveTopRow = 4.0;
constexpr double kWaveBottomRow = 46.0;
constexpr int kWaveColumns = 16;
constexpr int kWaveColumnWidth = 6;

// Code squelch: the chosen code, or in "Combo" a code marked in the scan list.
bool CodeIsWanted(const TAnalyserControls& c, int code) {
    if (c.CodeChoice < kCodeCombo) {
        return c.CodeChoice == code;
    }
    return c.CodeMarks[static_cast<std::size_t>(code)];
}

// One of the last `words` words came nearly intact, as a code really sent gives it (see the
// header): noise and tones give words that need about three corrected bits each. On FM voice
// the receiver's high-pass bends the stream so that runs of words corrected into another code
// come with one nearly intact word, so there the run's words must also need few corrected bits
// together.
bool RunIsClean(const TDcsDecoder& dcs, const TAnalyserShared& shared, int words) {
    const auto run = std::span(dcs.DcsCorrections).first(static_cast<std::size_t>(words));
    const bool cleanest = *std::min_element(run.begin(), run.end()) <= kDcsRunCleanestWord;
    if (shared.Settings.InpSigType != kInputFmVoice) {
        return cleanest;
    }
    int total = 0;
    for (const int e : run) {
        total += e;
    }
    return cleanest && total <= kDcsVoiceRunCorrections;
}

void CompleteWord(TDcsDecoder& dcs, TAnalyserShared& shared) {
    dcs.DcsBitCount = 0;
    const int corrected = CorrectGolayWord(dcs.DcsBits);
    dcs.DcsCodeIndex = FindDcsCode(dcs.DcsBits);
    auto& h = dcs.DcsHistory;
    std::copy_backward(h.begin(), h.end() - 1, h.end()); // newest first
    h[0] = dcs.DcsCodeIndex;
    auto& e = dcs.DcsCorrections;
    std::copy_backward(e.begin(), e.end() - 1, e.end());
    e[0] = corrected;
    if (h[0] < 0) {
        return;
    }
    const int code = dcs.DcsCodeIndex;
    TAnalyserControls& c = shared.Controls;
    if (h[0] == h[1] && h[1] == h[2] && RunIsClean(dcs, shared, kDcsRunForShow)) {
        shared.ShowResult(DcsCodes[static_cast<std::size_t>(code)], kResultDcs);
        shared.ResultHold = kResultHoldBuffers;
        shared.DcsFound = true;
        if (!c.DcsDown) {
            if (c.CodeChoice != kCodeCombo) {
                c.CodeChoice = code;
                shared.Sink->CodeChoiceSet(code);
            } else if (!c.CodeMarks[static_cast<std::size_t>(code)]) {
                c.CodeMarks[static_cast<std::size_t>(code)] = true;
                if (c.ScanListKind && c.ScanListOpen) {
                    shared.Sink->ScanListCellMarked(code, true);
                }
            }
        }
    }
    if (h[0] == h[1] && c.DcsDown && CodeIsWanted(c, code) &&
        RunIsClean(dcs, shared, kDcsRunForMatch)) {
        shared.ToneMatch = true;
        shared.MatchHold = kMatchHoldBuffers;
    }
}

} // namespace

TResonator MakeResonator(double f0, double bandwidth, double gain, double period) {
    using std::numbers::pi;
    return TResonator{.a1 = 2.0 * std::exp(-pi * bandwidth * period) *
                            std::cos(2.0 * pi * f0 * period),
                      .a2 = -std::exp(-2.0 * pi * bandwidth * period),
                      .g = gain * std::sin(2.0 * pi * f0 * period)};
}

void InitDcsDecoder(TDcsDecoder& dcs) {
    dcs.DcsClockResonator = MakeResonator(kClockHz, kClockBandwidth, kClockGain, kStreamPeriod);
}

void DecodeDcs(TDcsDecoder& dcs, TAnalyserShared& shared) {
    const int n = std::clamp(shared.DecimatedCount, 0, kDcsSamplesPerBuffer);
    const TResonator& res = dcs.DcsClockResonator;
    for (int i = 0; i < n; ++i) {
        // Low-pass.
        std::copy_backward(dcs.DcsFirDelay.begin(), dcs.DcsFirDelay.end() - 1,
                           dcs.DcsFirDelay.end());
        dcs.DcsFirDelay[0] = shared.DecimatedBlock[static_cast<std::size_t>(i)];
        double f = 0.0;
        for (int j = 0; j < kDcsTaps; ++j) {
            f += DcsLowPassTaps[j] * dcs.DcsFirDelay[j];
        }
        dcs.DcsFiltered[i] = f;

        // The rectified signal carries the bit rate; the resonator picks it out as the clock.
        const double r = std::abs(f);
        const double y = res.g * r + res.a1 * dcs.ClockY1 + res.a2 * dcs.ClockY2;
        dcs.ClockY2 = dcs.ClockY1;
        dcs.ClockY1 = y;
        std::copy_backward(dcs.DcsClockDelay.begin(), dcs.DcsClockDelay.end() - 1,
                           dcs.DcsClockDelay.end());
        dcs.DcsClockDelay[0] = y;
        const int s = dcs.DcsClockDelay[kClockTap] >= 0.0 ? 1 : -1;

        // A bit at every rising zero crossing of the delayed clock.
        if (dcs.PrevClockSign < s) {
            std::uint8_t bit = f < 0.0 ? 1 : 0;
            if (shared.Controls.NegDown) {
                bit = static_cast<std::uint8_t>(1 - bit);
            }
            dcs.DcsBits[static_cast<std::size_t>(dcs.DcsBitCount)] = bit;
            ++dcs.DcsBitCount;
            if (dcs.DcsBitCount == kDcsWordBits) {
                CompleteWord(dcs, shared);
            }
            dcs.DcsBitMark[i] = true;
        } else {
            dcs.DcsBitMark[i] = false;
        }
        dcs.PrevClockSign = s;
    }
}

void DrawDcsWave(TDcsDecoder& dcs, TDcsWave& wave) {
    for (double& v : dcs.DcsFiltered) {
        v = std::clamp(kWaveCentreRow - v * kWaveScale, kWaveTopRow, kWaveBottomRow);
    }
    wave.Count = 0;
    int count = 0;
    int column = 0;
    for (int k = 0; k < kDcsSamplesPerBuffer - 1; ++k) {
        if (dcs.DcsBitMark[k]) {
            ++count;
            if (count == 2) { // every second bit instant restarts the trace at the left
                column = 1;
                count = 0;
            }
        }
        if (column > 0) {
            if (column < kWaveColumns) {
                wave.Segments[static_cast<std::size_t>(wave.Count++)] =
                    TDcsWaveSegment{.X0 = kWaveColumnWidth * column - 1,
                                    .Y0 = static_cast<int>(dcs.DcsFiltered[k]),
                                    .X1 = kWaveColumnWidth * column + 5,
                                    .Y1 = static_cast<int>(dcs.DcsFiltered[k + 1])};
            }
            ++column;
        }
    }
}

void DrawDcsWave(TDcsDecoder& dcs, Bitmap24& bitmap, std::uint32_t pen) {
    TDcsWave wave;
    DrawDcsWave(dcs, wave);
    for (int i = 0; i < wave.Count; ++i) {
        const TDcsWaveSegment& s = wave.Segments[static_cast<std::size_t>(i)];
        bitmap.Line(s.X0, s.Y0, s.X1, s.Y1, pen);
    }
}
