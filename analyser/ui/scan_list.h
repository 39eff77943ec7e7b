// The scan list of the analyser window (Image2, 259 x 141): the 50 CTCSS tones (5 columns of 50
// pixels) or the 104 DCS codes (10 columns of 25 pixels) in which the user marks what the
// "Combo" choice accepts, and in row 10 the command cells that switch the list, clear its marks
// ("RESET") and hide it ("CLOSE"). Drawing, the hover frame and the hit-test, plain C++ over
// Bitmap24 and the core's marks.
#pragma once

#include "analyser/core/analyser_state.h"
#include "platform/app/bitmap24.h"

namespace lumet {

inline constexpr int kScanWidth = 259; // Image2, pixels
inline constexpr int kScanHeight = 141;

// HoverKind values: the cell under the hover frame.
inline constexpr int kHoverCode = 0;
inline constexpr int kHoverTone = 1;
inline constexpr int kHoverCommand = 2;

// Command cells of row 10 (cell numbers of the 50-pixel grid).
inline constexpr int kCellSwitchList = 52;
inline constexpr int kCellReset = 53;
inline constexpr int kCellClose = 54;

struct TScanList {
    Bitmap24 Bitmap{kScanWidth, kScanHeight}; // ScanBitmap
    int HoverCell = -1;                       // the framed cell, -1 when none
    int HoverKind = kHoverCode;
};

// The window's DrawScanList: redraws the list, index <= 0 all of it, index > 0 only that tone
// (codes false) or code cell; then the command cells. Marks come from controls. Clears the hover
// frame (HoverCell -1).
void RenderScanList(TScanList& list, const TAnalyserControls& controls, int index, bool codes);

// Moves the hover frame to the cell under (x, y) of the image; nothing outside 3 < x < 255,
// 3 < y < 137 or on the cell already framed. True when the bitmap changed.
bool HoverScanList(TScanList& list, bool codes, int x, int y);

// Redraws the outline of the framed cell in the cell colour (the cell stays recorded).
void EraseHoverFrame(TScanList& list);

// What a click on the list did.
enum class TScanClick {
    None,       // outside, or on an empty part of row 10
    SwitchList, // the other list is shown
    Reset,      // the marks of the list shown were cleared
    Close,      // the list is to be hidden; the marks stay
    Toggled,    // a tone or code mark changed
};

// Image2MouseUp: acts on the marks and ScanListKind of controls and redraws what changed (and
// the hover frame); the caller hides the list on Close and shows the bitmap otherwise.
TScanClick ScanListMouseUp(TScanList& list, TAnalyserControls& controls, int x, int y);

} // namespace lumet
