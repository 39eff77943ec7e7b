// The displays' own state and their seam to the window: what the drawing keeps between calls
// (readout text, audio bar, trace scale, hover labels, passband edges and drags, what the last
// waterfall drawing changed), the host interface through which the drawing shows a finished
// bitmap and reaches the filters, marks and cursors, and the context every display operation
// works on.
#pragma once

#include <array>
#include <string>

#include "platform/app/bitmap24.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

// The images of the main window the displays draw for, numbered as the window names them.
enum TDisplayImage : int {
    IMAGE_WATERFALL = 1, // Image1
    IMAGE_SPECTRUM = 2,  // Image2
    IMAGE_METER = 3,     // Image3: meter and frequency readout
    IMAGE_IF_BW = 4,     // Image4: IF passband
    IMAGE_AF = 5,        // Image5: AF passband
};

// Where the mouse rests over the spectrum or the waterfall, for the hover label.
struct THoverState {
    bool HoverLabel = false; // the label is wanted
    int HoverPosX = 0;       // pointer position at the last move, image pixels
    int HoverPosY = 0;
    int HoverFreq = 0; // I/Q offset under the pointer, Hz
    int HoverAge = 0;  // blocks the label has been drawn since the pointer last moved
};

// The two passband pictures: the edges last drawn and the mouse drags over them.
struct TPassbandState {
    int IfEdgeLeftX = 0;      // x of the lower corners of the IF trapezoid
    int IfEdgeRightX = 0;     //
    int IfPixelDivisor = 0;   // 100 Hz units per pixel and side: 2 in LSB/USB, 4 otherwise
    int AfEdgeLowX = 0;       // x of the lower corners of the AF trapezoid
    int AfEdgeHighX = 0;      //
    int AfShownLow = 0;       // AF edges drawn, 100 Hz units
    int AfShownHigh = 0;      //
    bool IfEdgeHover = false; // the mouse rests on a draggable IF edge
    bool IfDragging = false;
    bool IfDragRight = false; // the right IF edge is dragged (else the left)
    int IfGrabOffset = 0;     // pointer x minus the grabbed corner's x at the press
    bool AfEdgeHover = false;
    bool AfDragging = false;
    bool AfDragHigh = false; // the high AF edge is dragged (else the low)
    int AfGrabOffset = 0;
};

// A rectangle of image pixels: columns Left..Right-1, rows Top..Bottom-1.
struct TPixelRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// How the waterfall image of the last drawing differs from the one before, so that a display
// keeping the previous picture needs to take over only what changed. Unless Whole, the image is
// the previous one moved down by one row (its bottom row dropped) under a new top row, and
// differs from that only inside Changed: where the marker and the hover label were (moved down
// with the history) and where they are now (empty where one is not drawn).
struct TWaterfallChange {
    static constexpr int kMaxRects = 4;
    static constexpr int kMarkerNow = 2, kHoverNow = 3; // [0] and [1]: the same moved down
    bool Whole = true; // the previous image is of no use (first drawing, resize)
    std::array<TPixelRect, kMaxRects> Changed{};
};

// Everything the displays remember between calls. One object, owned by the main window;
// Reset() gives the state of a fresh start.
struct TDisplayState {
    std::string ReadoutText;    // the readout text last drawn
    double AudioBarLevel = 0.0; // audio line length before clamping, pixels
    double SpecYScale = 5.0;    // spectrum units per pixel row (300 / SpecHeight)
    int TxSpecShift = 0;        // pixels the transmit spectrum is moved by; 0 while receiving
    THoverState SpecHover;      // over the spectrum (Image2)
    THoverState WaterHover;     // over the waterfall (Image1)
    TPassbandState Passband;
    // The waterfall: what its last drawing changed, with the areas the marker and the hover
    // label cover in that drawing.
    TWaterfallChange WaterChange;
    bool WaterKept = false; // the last waterfall image is still the one the next drawing moves

    void Reset() { *this = TDisplayState{}; }
};

// What the displays need from the window around them: showing a finished bitmap, the cursor
// over the passband pictures, and the filter, mark and keyboard-entry operations a mouse edit
// sets off. The main window implements it; tests use small implementations.
struct IDisplayHost {
    virtual ~IDisplayHost() = default;

    // The display's bitmap is finished: the image shows it from now on.
    virtual void ShowImage(TDisplayImage image) = 0;
    // The horizontal-resize cursor over the image (true) or the default cursor (false).
    virtual void SetSizeCursor(TDisplayImage image, bool sizeWE) = 0;
    // A drag changed the bandwidth: the IF filter is designed anew from IfBwHz. (Named for the
    // seam, not after the DSP operation it runs, so that a window implementing it still reaches
    // that operation by its plain name.)
    virtual void RedesignIfFilter() = 0;
    // A drag moved an AF edge: the AF filter is designed anew from AF_FIL, UserAFL and UserAFH.
    virtual void RedesignAfFilter() = 0;
    // Menu and tool-bar marks of the IF and AF filter choices.
    virtual void UpdateIfBwControls() = 0;
    virtual void UpdateAfFilControls() = 0;
    // Mouse tuning ended the keyboard entry: the entry's own flags (point typed) are cleared.
    // KeyEntry itself has been cleared already.
    virtual void EndKeyEntry() = 0;
};

// A host that does nothing.
struct TNullDisplayHost : IDisplayHost {
    void ShowImage(TDisplayImage) override {}
    void SetSizeCursor(TDisplayImage, bool) override {}
    void RedesignIfFilter() override {}
    void RedesignAfFilter() override {}
    void UpdateIfBwControls() override {}
    void UpdateAfFilControls() override {}
    void EndKeyEntry() override {}
};

// Everything one display operation works on. The main window owns the parts and keeps one
// context over them; tests build their own.
struct TDisplayContext {
    MainWindowState& Form;
    TSharedState& Shared;
    TDisplayState& Display;
    Bitmap24& SpecBitmap;      // spectrum, the size of Image2
    Bitmap24& WaterBitmap;     // waterfall history, newest row at the top, the size of Image1
    Bitmap24& WaterWorkBitmap; // the history with marker and hover label: what Image1 shows
    Bitmap24& MeterBitmap;     // meter (columns 0..129) and readout (from 130), Image3
    Bitmap24& IfBwBitmap;      // IF passband, Image4
    Bitmap24& AfBitmap;        // AF passband, Image5
    IDisplayHost& Host;
};
