// The seven-segment frequency readout in the right part of the meter bitmap (from column 130),
// and the redraw of every display that depends on the colours and the receiver options.
#pragma once

#include <string_view>

#include "displays/display_state.h"

inline constexpr int kReadoutLeft = 130;  // first column of the readout in MeterBitmap
inline constexpr int kReadoutTextX = 145; // the large text's first cell
inline constexpr int kReadoutTextY = 4;   //
inline constexpr std::string_view kReadoutUnlit = " 888.888.888"; // every segment of 11 places

// Stores text as ReadoutText and draws it: BackColor behind, the unlit segments in OffColor when
// Seg7Back is set, the text in OnColor; then shows Image3.
void DrawFreqText(TDisplayContext& ctx, std::string_view text);

// ReadoutText := the readout text of the operating frequency, nothing drawn.
void MakeFreqText(TDisplayContext& ctx);

// Redraws what follows the colours and the receiver options: the meter (one more meter block),
// the readout with ReadoutText, the IF and the AF passband pictures.
void RedrawFreqDisplays(TDisplayContext& ctx);
