// The result display of the analyser window (Image1, 184 x 60): a panel of 5 x 5-pixel dots on a
// 6-pixel pitch that shows the found tone, code, key or "MSK" in GlyphFont at scale 6, the label
// of the result kind, the status strip (squelch open, tone match, over-level), the level bar and,
// when asked, the analysis view. Plain C++ over Bitmap24.
#pragma once

#include <string>
#include <string_view>

#include "analyser/core/analyser_core.h"
#include "platform/app/bitmap24.h"

namespace lumet {

// Greys of the display (red, green and blue at the same level).
inline constexpr TColor kLitColor = RgbColor(80, 80, 80);
inline constexpr TColor kDimColor = RgbColor(210, 210, 210);
inline constexpr TColor kPanelColor = RgbColor(230, 230, 230);

inline constexpr int kResultWidth = 184; // Image1, pixels
inline constexpr int kResultHeight = 60;

// Where the parts of the display lie (pixels of the bitmap).
inline constexpr int kResultTextY = 5;    // top of the dot-matrix text
inline constexpr int kResultLabelX = 37;  // label of the result kind
inline constexpr int kStripY = 47;        // top of the status labels
inline constexpr int kOpenLabelX = 5;     // squelch open
inline constexpr int kMatchLabelX = 75;   // tone or code matched
inline constexpr int kOverLabelX = 101;   // over-level
inline constexpr int kLevelBarLeft = 128; // level bar: columns 128 .. 177, rows 48 .. 54
inline constexpr int kLevelBarTop = 48;
inline constexpr int kLevelBarBottom = 55; // excluded
inline constexpr int kLevelBarWidth = 50;

// The left edge of a result text of `length` characters: five characters fill the width from
// x = 5, shorter texts are centred.
int ResultTextX(int length);

// The dot-matrix result and its label, drawn again only when text or kind change.
struct TResultDisplay {
    Bitmap24 Bitmap{kResultWidth, kResultHeight}; // ResultBitmap
    // The last drawing's arguments; one blank and kind 1 at start so the first call draws.
    std::string LastResultText = " ";
    int LastResultKind = 1;
    int Drawings = 0; // how often the display was drawn

    // ShowResult: kind 0 blank, 1 CTCSS tone, 2 DCS code, 3 TRAIN tone, 4 MSK, 5 DTMF key.
    void ShowResult(std::string_view text, int kind);
    // Makes the next ShowResult draw whatever it is given (a pair no caller passes).
    void ForceNextDrawing();
};

// The status strip and the level bar of one analysed buffer: the open label lit while the
// squelch is open, the match label while the tone or code matches with the squelch open, the
// level bar from the level reading (every second column background), the over label lit while
// the peak was above 30000.
void DrawStatusStrip(Bitmap24& bitmap, bool squelchOpen, bool toneMatch,
                     const TInputLevelReading& level);

// The analysis view over the dot panel, for the tab the core shows: tab 0 the CTCSS spectrum
// with its search marks and peak, the DCS waveform and the tone and code found; tab 2 the DTMF
// block spectrum as a polyline; tab 1 the empty panel. Redraws the DCS waveform's rows
// (DrawDcsWave) on tab 0.
void DrawAnalysisView(Bitmap24& bitmap, TAnalyserCore& core);

// The tone as the analysis view writes it: the shortest decimal form (88.5, 100).
std::string ShortestToneText(double hz);

} // namespace lumet
