#include "analyser/core/tone_fft.h"

#include <cmath>

void PrepareFft(ToneFft& fft, int n) {
    InitFftTables(fft, n);
}

void ComputeBinLevels(ToneFft& fft) {
    const int n = fft.Size;
    TransformFft(fft, fft.Re.data(), fft.Im.data());
    for (int i = 0; i < n; ++i) {
        const double re = fft.Re[i];
        const double im = fft.Im[i];
        // Only an exactly zero bin is given the level 0; any other gets its true level.
        fft.Level[i] =
            (re == 0.0 && im == 0.0) ? 0.0 : 20.0 * std::log(std::sqrt(re * re + im * im));
    }
    ReorderBitReversed(fft, fft.Level.data());
}
