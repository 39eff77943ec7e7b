// The level meter in columns 0..129 of the meter bitmap: a segmented bar of the receive level
// (S-meter with its scale) or of the transmit level, a peak marker held for 10 blocks, and a
// thin audio line below that falls by 4 pixels per block.
#pragma once

#include "displays/display_state.h"

inline constexpr int kMeterWidth = 130;            // columns of MeterBitmap the meter owns
inline constexpr int kMeterBarMax = 116;           // pixels of the full bar
inline constexpr int kMeterPeakHold = 10;          // blocks the peak marker stands
inline constexpr int kAudioLineMax = 120;          // pixels of the full audio line
inline constexpr double kAudioLineFall = 4.0;      // pixels per block the audio line falls
inline constexpr double kAudioFullScale = 32767.0; // AfPeak that gives the full audio line

// Draws the meter from SMeterDb and AfPeak (Shared) and shows Image3. Every call counts as one
// block for the peak hold (MeterPeak, MeterPeakAge) and the audio line (AudioBarLevel).
// A level that is not a number counts as 0; an infinite one as the full bar.
void DrawMeter(TDisplayContext& ctx);
