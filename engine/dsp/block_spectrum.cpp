/*
 * Passes the shared block channels and decibel array to the pointer-based spectrum routine.
 */
#include "engine/dsp/block_spectrum.h"

void ComputeSpectrum(TSpectrumFft& fft, TSharedState& shared) {
    ComputeSpectrum(fft, shared.SpecBlock[0].data(), shared.SpecBlock[1].data(),
                    shared.SpectrumDb.data());
}
