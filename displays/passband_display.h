// The IF and AF passband pictures (Image4 and Image5, 120 x 30): the filter in force drawn as a
// trapezoid over a grid with its width in kHz below, and the mouse edits of their edges. A drag
// switches the filter to its User setting and redesigns it at once through the host.
//
// The mouse operations take positions in image pixels (logical pixels, floored) and are called
// by the images' mouse handlers; since the window grabs the mouse on a press, a drag that
// leaves the image is ended by the move that reports the position outside.
#pragma once

#include "displays/display_state.h"

inline constexpr int kEdgeGrabReach = 2; // pixels around an edge that grab it
inline constexpr int kEdgeTopRow = 5;    // rows of the trapezoid that grab an edge
inline constexpr int kEdgeBottomRow = 20;
inline constexpr int kIfBwMin = 2;           // narrowest user IF bandwidth, 100 Hz units
inline constexpr int kIfBwMaxSideband = 100; // widest in LSB and USB
inline constexpr int kIfBwMaxOther = 200;    // widest in AM, FM and CW
inline constexpr int kAfEdgeMin = 1;         // AF edges, 100 Hz units
inline constexpr int kAfEdgeMax = 100;

inline constexpr int kIfBwDesignMin = 1; // narrowest IF filter designed, 100 Hz units

// The IF bandwidth in force for the current IF_BW, USerIFBW and Mode, in 100 Hz units: what
// the picture shows.
int IfPictureBandwidth(const MainWindowState& f);

// Redraw the pictures from the current state and show them; they also note the edges the mouse
// operations below grab.
void DrawIfBwDisplay(TDisplayContext& ctx);
void DrawAfDisplay(TDisplayContext& ctx);

// The IF picture's mouse: a move hovers (cursor over a draggable edge) or drags the grabbed
// edge; a press (any button) on a draggable edge starts a drag; release, enter and leave end it.
void IfPassbandMouseMove(TDisplayContext& ctx, int x, int y);
void IfPassbandMouseDown(TDisplayContext& ctx, int x);
void IfPassbandMouseUp(TDisplayContext& ctx);
void IfPassbandMouseEnterLeave(TDisplayContext& ctx);

// The same for the AF picture; both AF edges are draggable in every mode.
void AfPassbandMouseMove(TDisplayContext& ctx, int x, int y);
void AfPassbandMouseDown(TDisplayContext& ctx, int x);
void AfPassbandMouseUp(TDisplayContext& ctx);
void AfPassbandMouseEnterLeave(TDisplayContext& ctx);
