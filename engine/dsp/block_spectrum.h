// The spectrum of the transceiver's current block, between the shared block arrays.
#pragma once

#include "engine/dsp/fft.h"
#include "state/shared_state.h"

// Reads SpecBlock (channel 0 imaginary, channel 1 real), writes SpectrumDb.
void ComputeSpectrum(TSpectrumFft& fft, TSharedState& shared);
