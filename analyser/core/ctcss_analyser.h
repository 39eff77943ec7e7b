// CTCSS analyser: the strongest line between 66 and 255 Hz of the last 2.048 s of the 1 kHz
// analysis stream, matched to the nearest tone of the standard 50-tone set.
#pragma once

#include "analyser/core/analyser_state.h"

#include <array>

// The 50 tones (Hz) in list order; the same order fills ComboBox1 and the tone scan list.
inline constexpr std::array<double, kCtcssToneCount> CtcssTones{
    67.0,  69.3,  71.9,  74.4,  77.0,  79.7,  82.5,  85.4,  88.5,  91.5,  94.8,  97.4,  100.0,
    103.5, 107.2, 110.9, 114.8, 118.8, 123.0, 127.3, 131.8, 136.5, 141.3, 146.2, 151.4, 156.7,
    159.8, 162.2, 165.5, 167.9, 171.3, 173.8, 177.3, 179.9, 183.5, 186.2, 189.9, 192.8, 196.6,
    199.5, 203.5, 206.5, 210.7, 218.1, 225.7, 229.1, 233.6, 241.8, 250.3, 254.1};

// The FFT bin (1000/2048 Hz each) that stands for each tone. Fixed data: several entries are one
// above the rounded tone x 2.048.
inline constexpr std::array<int, kCtcssToneCount> CtcssBins{
    137, 142, 147, 152, 158, 164, 169, 175, 181, 188, 194, 200, 205, 212, 220, 227, 235,
    244, 252, 261, 270, 280, 290, 300, 310, 321, 328, 333, 339, 344, 351, 356, 364, 369,
    376, 382, 389, 395, 403, 409, 417, 423, 432, 447, 463, 470, 479, 496, 513, 521};

// Bins searched for the peak, and the open range a peak must lie in to be mapped to a tone.
inline constexpr int kCtcssSearchFirstBin = 20;
inline constexpr int kCtcssSearchLastBin = 552;
inline constexpr int kCtcssRangeLowBin = 135;  // excluded
inline constexpr int kCtcssRangeHighBin = 523; // excluded
inline constexpr int kCtcssMaxBinDistance = 1;
inline constexpr int kCtcssFftSize = 2048;

struct TCtcssAnalyser {
    // Tone indices of the last four accepted analyses, newest first; -1 is "no tone", so a
    // 67.0 Hz tone (index 0) needs four real analyses like every other.
    std::array<int, 4> CtcssHistory{-1, -1, -1, -1};
    int CtcssPeakBin = 0;   // peak bin of the last analysis, 0 when no bin rose above 0
    int CtcssToneIndex = 0; // tone nearest to the peak in the last analysis that got that far

    // Start of tab 0: the history is forgotten (the found flag is cleared by the caller).
    void Reset() { CtcssHistory.fill(-1); }
};

// One analysis per 100 ms buffer on tab 0. Needs PrepareFft(2048) and DecimatedCount 100.
void AnalyzeCtcss(TCtcssAnalyser& ctcss, TAnalyserShared& shared);

// The index of the tone whose bin is nearest to bin (the lowest index on ties).
int NearestCtcssTone(int bin);

// Text of a tone as the result display and the scan list show it ("%0.1f"); out holds at least
// 8 characters. Returns the length.
int FormatCtcssTone(double hz, char* out, int size);
