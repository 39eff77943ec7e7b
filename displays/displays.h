// The displays of the transceiver's main window (this folder): the seven-segment frequency
// readout, the spectrum and the waterfall, the level meter and the IF and AF passband pictures,
// all drawn as plain C++ into Bitmap24, plus the arithmetic of the mouse over them (tuning on
// the spectrum and waterfall, dragging the passband edges).
//
// Uses state/ (the options, the shared working values), common/ (pixel fonts, frequency text)
// and platform/app (Bitmap24, colours) only. What must reach the window or another layer
// (showing a bitmap, a cursor, redesigning a filter, menu marks) goes through IDisplayHost,
// which the main window implements; no Qt widget is touched here.
#pragma once

#include "displays/display_state.h"
#include "displays/freq_readout.h"
#include "displays/level_meter.h"
#include "displays/mouse_tuning.h"
#include "displays/passband_display.h"
#include "displays/spectrum_display.h"
