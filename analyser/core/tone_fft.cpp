#include "analyser/core/tone_fft.h"

#include <cmath>
#include <numbers>
#include <utility>

void PrepareFft(ToneFft& fft, int n) {
    fft.Size = n;
    const double delta = 2.0 * std::numbers::pi / n;
    for (int t = 0; t < n / 2; ++t) {
        fft.Cos[t] = std::cos(t * delta);
        fft.MinusSin[t] = -std::sin(t * delta);
    }
    // Bit reversal by doubling: the second half of each run is the first half plus h.
    fft.BitReverse[0] = 0;
    int h = n / 2;
    for (int m = 1; m < n; m *= 2) {
        for (int j = 0; j < m; ++j) {
            fft.BitReverse[m + j] = fft.BitReverse[j] + h;
        }
        h /= 2;
    }
    for (int i = 0; i < n; ++i) {
        fft.Window[i] = 0.5 - 0.5 * std::cos(i * delta);
    }
}

void ComputeBinLevels(ToneFft& fft) {
    const int n = fft.Size;
    double* re = fft.Re.data();
    double* im = fft.Im.data();
    // Decimation in frequency, natural-order input, bit-reversed output.
    for (int h = n / 2, s = 1; h >= 1; h /= 2, s *= 2) {
        for (int g = 0; g < n; g += 2 * h) {
            for (int i = g; i < g + h; ++i) {
                const int t = (i - g) * s;
                const int j = i + h;
                const double dr = re[i] - re[j];
                const double di = im[i] - im[j];
                re[i] += re[j];
                im[i] += im[j];
                re[j] = dr * fft.Cos[t] - di * fft.MinusSin[t];
                im[j] = dr * fft.MinusSin[t] + di * fft.Cos[t];
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        fft.Level[i] = (re[i] == 0.0 && im[i] == 0.0)
                           ? 0.0
                           : 20.0 * std::log(std::sqrt(re[i] * re[i] + im[i] * im[i]));
    }
    for (int i = 0; i < n; ++i) {
        const int r = fft.BitReverse[i];
        if (r > i) {
            std::swap(fft.Level[i], fft.Level[r]);
        }
    }
}
