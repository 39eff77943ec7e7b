// The analyser's radix-2 FFT with level conversion, 2048 or 128 points.
#pragma once

#include "analyser/core/analyser_state.h"

// Sets fft.Size to n (a power of two, 2 .. 2048) and builds its twiddle, bit-reverse and
// window tables (any other size leaves them as they were). Run on a tab change only.
void PrepareFft(ToneFft& fft, int n);

// Transforms fft.Re/fft.Im (the caller's windowed samples and zeros) in place and writes
// fft.Level: 20 ln of each bin's magnitude in natural bin order; a bin whose real and imaginary
// parts are both exactly zero gets the level 0. Re/Im are left in bit-reversed order.
void ComputeBinLevels(ToneFft& fft);
