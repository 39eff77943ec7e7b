// TRAIN tone analyser: the strongest tone of the last 2048 samples (0.341 s) of the 6 kHz
// analysis stream, shown in 10 Hz steps between 300 and 2800 Hz while it is stable, with the
// TRAIN squelch that mutes while the set tone is present.
#pragma once

#include <array>

#include "analyser/core/analyser_state.h"

inline constexpr int kTrainFftSize = 2048;
inline constexpr int kTrainLowestHz = 300; // shown range, Hz
inline constexpr int kTrainHighestHz = 2800;

struct TTrainAnalyser {
    std::array<int, 4> TrainHistory{}; // peak bins of the last four analyses, newest first
    int TrainToneFreq = 0;             // last measured tone, Hz, in 10 Hz steps
};

// The tone of an FFT bin (2.9296875 Hz each), rounded to 10 Hz with the factor 0.293.
int TrainBinToHz(int bin);

// One buffer of the TRAIN tab after DetectMsk (mskDetected is its result). Needs
// PrepareFft(2048) and DecimatedCount 600. Shows the stable tone (kind 3) or a blank, "MSK"
// (kind 4, ResultHold 5) while a burst is detected; with "TRAIN" up the squelch tone follows
// the shown one (Controls.TrainPos, TrainSetFreq, Sink->TrainPosSet); with "TRAIN" down sets
// ToneMatch false while the set tone is measured twice in a row.
void AnalyzeTrainTone(TTrainAnalyser& train, bool mskDetected, TAnalyserShared& shared);
