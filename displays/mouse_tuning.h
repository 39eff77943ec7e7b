// Tuning with the mouse on the spectrum (Image2) and the waterfall (Image1): the column-to-
// offset mapping, and what a press, a move, an enter and a leave over either image do. Mouse
// tuning changes only the I/Q offset FreqIQ: no radio command, no dial change, no clamp to the
// tuning area. Positions are image pixels (logical pixels, floored).
#pragma once

#include "displays/display_state.h"

// The two images the mouse tunes on.
enum TTuneImage : int { TUNE_WATERFALL, TUNE_SPECTRUM };

enum TMouseButton : int { BUTTON_LEFT, BUTTON_RIGHT, BUTTON_OTHER };

// The I/Q offset in Hz under column x of an image `width` pixels wide: column 0 is -24000 Hz,
// column width +24000 Hz (0 Hz in the narrow tuning area), rounded toward zero twice. x is
// limited to 0..width-1 first, so a drag outside the image tunes to the nearer edge.
int XToFreqIQ(const MainWindowState& f, const TSharedState& sh, int width, int x);

// A press: the left button tunes to x and ends follow-the-mouse tuning; the right button
// switches follow-the-mouse tuning (DragTune), tuning to x when it comes on. Nothing while
// TuneLock is set.
void TuneMouseDown(TDisplayContext& ctx, TTuneImage image, TMouseButton button, int x);
// A move: follows with the receiver while DragTune is set (and ends a keyboard entry), else
// notes the offset under the pointer for the hover label; a real change of position restarts
// the label's age.
void TuneMouseMove(TDisplayContext& ctx, TTuneImage image, int x, int y);
// The pointer enters (the label is wanted unless DragTune is set) or leaves (it is not).
void TuneMouseEnter(TDisplayContext& ctx, TTuneImage image);
void TuneMouseLeave(TDisplayContext& ctx, TTuneImage image);
