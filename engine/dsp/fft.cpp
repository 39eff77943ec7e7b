#include "engine/dsp/fft.h"

#include <cmath>
#include <utility>

bool InitFftTables(TFftTables& tables, int size) {
    if (size < 2 || size > kFftMaxSize || (size & (size - 1)) != 0) {
        return false;
    }
    const double delta = 2.0 * std::numbers::pi / size;
    tables.Size = size;
    for (int t = 0; t < size / 2; ++t) {
        tables.Cos[t] = std::cos(t * delta);
        tables.MinusSin[t] = -std::sin(t * delta);
    }
    // Bit reversal by doubling: the second half of each prefix is the first half plus the
    // highest bit still free.
    tables.BitReverse[0] = 0;
    int high = size / 2;
    for (int b = 1; b < size; b *= 2) {
        for (int i = 0; i < b; ++i) {
            tables.BitReverse[b + i] = tables.BitReverse[i] + high;
        }
        high /= 2;
    }
    for (int n = 0; n < size; ++n) {
        tables.Window[n] = 0.5 - 0.5 * std::cos(n * delta);
    }
    return true;
}

void TransformFft(const TFftTables& tables, double* re, double* im) {
    const int n = tables.Size;
    for (int half = n / 2, stride = 1; half >= 1; half /= 2, stride *= 2) {
        for (int g = 0; g < n; g += 2 * half) {
            for (int k = 0; k < half; ++k) {
                const int i = g + k;
                const int j = i + half;
                const double c = tables.Cos[k * stride];
                const double s = tables.MinusSin[k * stride];
                const double dr = re[i] - re[j];
                const double di = im[i] - im[j];
                re[i] += re[j];
                im[i] += im[j];
                re[j] = dr * c - di * s;
                im[j] = dr * s + di * c;
            }
        }
    }
}

void ReorderBitReversed(const TFftTables& tables, double* values) {
    for (int i = 0; i < tables.Size; ++i) {
        const int r = tables.BitReverse[i];
        if (r > i) {
            std::swap(values[i], values[r]);
        }
    }
}

void SetupFft(TSpectrumFft& fft) {
    InitFftTables(fft.Tables, kSpectrumSize);
}

void ComputeSpectrum(TSpectrumFft& fft, const double* channel0, const double* channel1,
                     double* spectrumDb) {
    const TFftTables& t = fft.Tables;
    for (int n = 0; n < kSpectrumSize; ++n) {
        fft.FftRe[n] = t.Window[n] * channel1[n];
        fft.FftIm[n] = t.Window[n] * channel0[n];
    }
    TransformFft(t, fft.FftRe.data(), fft.FftIm.data());
    // 20 ln sqrt(p) computed as 10 ln p: one logarithm and no square root per bin.
    constexpr double kFloorPower = kSpectrumFloor * kSpectrumFloor;
    for (int k = 0; k < kSpectrumSize; ++k) {
        const double p = fft.FftRe[k] * fft.FftRe[k] + fft.FftIm[k] * fft.FftIm[k];
        spectrumDb[k] = p >= kFloorPower ? 10.0 * std::log(p) : 0.0; // NaN fails the test too
    }
    ReorderBitReversed(t, spectrumDb);
}
