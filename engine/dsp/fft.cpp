#include "engine/dsp/fft.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/dsp/simd.h"

// The helpers below take and return vectors of four doubles, but are always inlined, so no call
// ever passes one and the calling convention GCC warns about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Four doubles of neighbouring butterflies side by side (two SSE2 registers where AVX is
// missing).
using TFftQuad = double __attribute__((vector_size(32)));

// One decimation-in-frequency butterfly: a := a + b, b := (a - b) * (c + i s).
template <typename T>
[[gnu::always_inline]] inline void Butterfly(T& ar, T& ai, T& br, T& bi, T c, T s) {
    const T dr = ar - br;
    const T di = ai - bi;
    ar += br;
    ai += bi;
    br = dr * c - di * s;
    bi = dr * s + di * c;
}

// The complex values at re/im + at, one or a pair.
template <typename T> struct TFftPoint {
    T Re;
    T Im;
};
template <typename T>
[[gnu::always_inline]] inline TFftPoint<T> LoadPoint(const double* re, const double* im, int at) {
    return {LoadAt<T>(re + at), LoadAt<T>(im + at)};
}
template <typename T>
[[gnu::always_inline]] inline void StorePoint(double* re, double* im, int at, TFftPoint<T> v) {
    StoreAt(re + at, v.Re);
    StoreAt(im + at, v.Im);
}
// (re + i im) * (c + i s).
template <typename T> [[gnu::always_inline]] inline TFftPoint<T> Rotated(T re, T im, T c, T s) {
    return {re * c - im * s, re * s + im * c};
}
template <typename T>
[[gnu::always_inline]] inline void Butterfly(TFftPoint<T>& a, TFftPoint<T>& b, const double* cs,
                                             const double* sn, int k) {
    Butterfly(a.Re, a.Im, b.Re, b.Im, LoadAt<T>(cs + k), LoadAt<T>(sn + k));
}

// One radix-2 stage of half length h; T holds Step values (h >= Step).
template <typename T, int Step>
[[gnu::always_inline]] inline void RadixTwoStage(const TFftTables& t, double* re, double* im,
                                                 int h) {
    const int n = t.Size;
    const double* cs = t.StageCos.data() + (n - 2 * h);
    const double* sn = t.StageMinusSin.data() + (n - 2 * h);
    for (int g = 0; g < n; g += 2 * h) {
        for (int k = 0; k < h; k += Step) {
            auto a = LoadPoint<T>(re, im, g + k);
            auto b = LoadPoint<T>(re, im, g + k + h);
            Butterfly(a, b, cs, sn, k);
            StorePoint(re, im, g + k, a);
            StorePoint(re, im, g + k + h, b);
        }
    }
}

// The stages of half length h and h/2 in one pass, as one radix-4 butterfly per group of four
// points (k, k + h/2, k + h, k + 3h/2 within a group of 2h): the sums and differences first, the
// quarter turn as a swap, then three twiddles W^k, W^2k, W^3k (W = e^(-i pi / h)) where two
// radix-2 stages would take four. The results land where the two stages would put them, so the
// output stays in bit-reversed order. Step needs h >= 2 Step.
template <typename T, int Step>
[[gnu::always_inline]] inline void RadixFourPass(const TFftTables& t, double* re, double* im,
                                                 int h) {
    const int n = t.Size;
    const int q = h / 2;
    const double* cs1 = t.StageCos.data() + (n - 2 * h);
    const double* sn1 = t.StageMinusSin.data() + (n - 2 * h);
    const double* cs2 = t.StageCos.data() + (n - h);
    const double* sn2 = t.StageMinusSin.data() + (n - h);
    const double* cs3 = t.StageCos3.data() + (n - 2 * h);
    const double* sn3 = t.StageMinusSin3.data() + (n - 2 * h);
    for (int g = 0; g < n; g += 2 * h) {
        for (int k = 0; k < q; k += Step) {
            const int i = g + k;
            const auto a = LoadPoint<T>(re, im, i);
            const auto b = LoadPoint<T>(re, im, i + q);
            const auto c = LoadPoint<T>(re, im, i + h);
            const auto d = LoadPoint<T>(re, im, i + h + q);
            const T s0r = a.Re + c.Re, s0i = a.Im + c.Im;
            const T d0r = a.Re - c.Re, d0i = a.Im - c.Im;
            const T s1r = b.Re + d.Re, s1i = b.Im + d.Im;
            const T d1r = b.Im - d.Im, d1i = d.Re - b.Re; // (b - d) * -i
            StorePoint(re, im, i, TFftPoint<T>{s0r + s1r, s0i + s1i});
            StorePoint(re, im, i + q,
                       Rotated(s0r - s1r, s0i - s1i, LoadAt<T>(cs2 + k), LoadAt<T>(sn2 + k)));
            StorePoint(re, im, i + h,
                       Rotated(d0r + d1r, d0i + d1i, LoadAt<T>(cs1 + k), LoadAt<T>(sn1 + k)));
            StorePoint(re, im, i + h + q,
                       Rotated(d0r - d1r, d0i - d1i, LoadAt<T>(cs3 + k), LoadAt<T>(sn3 + k)));
        }
    }
}

// The last two stages (half lengths 2 and 1) over groups of four points, whose twiddles are 1,
// -i and 1: additions and subtractions only.
[[gnu::always_inline]] inline void LastRadixFourPass(int n, double* re, double* im) {
    for (int g = 0; g < n; g += 4) {
        // Half length 2: points 0 and 2 with twiddle 1, points 1 and 3 with twiddle -i.
        const double s0r = re[g] + re[g + 2];
        const double s0i = im[g] + im[g + 2];
        const double d0r = re[g] - re[g + 2];
        const double d0i = im[g] - im[g + 2];
        const double s1r = re[g + 1] + re[g + 3];
        const double s1i = im[g + 1] + im[g + 3];
        const double d1r = im[g + 1] - im[g + 3];    // (x1 - x3) * -i, real part
        const double d1i = -(re[g + 1] - re[g + 3]); // and imaginary part
        // Half length 1: twiddle 1.
        re[g] = s0r + s1r;
        im[g] = s0i + s1i;
        re[g + 1] = s0r - s1r;
        im[g + 1] = s0i - s1i;
        re[g + 2] = d0r + d1r;
        im[g + 2] = d0i + d1i;
        re[g + 3] = d0r - d1r;
        im[g + 3] = d0i - d1i;
    }
}

} // namespace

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
    for (int h = size / 2; h >= 1; h /= 2) {
        const int stride = size / (2 * h);
        for (int k = 0; k < h; ++k) {
            tables.StageCos[size - 2 * h + k] = tables.Cos[k * stride];
            tables.StageMinusSin[size - 2 * h + k] = tables.MinusSin[k * stride];
            tables.StageCos3[size - 2 * h + k] = std::cos(3 * k * stride * delta);
            tables.StageMinusSin3[size - 2 * h + k] = -std::sin(3 * k * stride * delta);
        }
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
    tables.SwapCount = 0;
    for (int i = 0; i < size; ++i) {
        const int r = tables.BitReverse[i];
        if (r > i) {
            tables.SwapPairs[2 * tables.SwapCount] = static_cast<std::uint16_t>(i);
            tables.SwapPairs[2 * tables.SwapCount + 1] = static_cast<std::uint16_t>(r);
            ++tables.SwapCount;
        }
    }
    for (int n = 0; n < size; ++n) {
        tables.Window[n] = 0.5 - 0.5 * std::cos(n * delta);
    }
    return true;
}

// Built twice on x86, with fused multiply-add and without; the loader picks one.
RVV_FMA_CLONES void TransformFft(const TFftTables& tables, double* re, double* im) {
    int h = tables.Size / 2;
    // An odd number of stages: the first one alone (half length 4^j, 1 for size 2), the rest in
    // pairs.
    if (std::countr_zero(static_cast<unsigned>(tables.Size)) % 2 == 1) {
        if (h >= 4) {
            RadixTwoStage<TFftQuad, 4>(tables, re, im, h);
        } else {
            RadixTwoStage<double, 1>(tables, re, im, h);
        }
        h /= 2;
    }
    // Now h is 2 * 4^j (0 after size 2): radix-4 passes down to half length 2, then the last.
    for (; h >= 8; h /= 4) {
        RadixFourPass<TFftQuad, 4>(tables, re, im, h);
    }
    if (h == 2) {
        LastRadixFourPass(tables.Size, re, im);
    }
}

void ReorderBitReversed(const TFftTables& tables, double* values) {
    const std::uint16_t* pairs = tables.SwapPairs.data();
    for (int p = 0; p < tables.SwapCount; ++p) {
        std::swap(values[pairs[2 * p]], values[pairs[2 * p + 1]]);
    }
}

void SetupFft(TSpectrumFft& fft) {
    InitFftTables(fft.Tables, kSpectrumSize);
}

void ComputeSpectrum(TSpectrumFft& fft, const double* channel0, const double* channel1,
                     double* spectrumDb) {
    const TFftTables& t = fft.Tables;
    for (int n = 0; n < kSpectrumSize; n += 2) {
        const auto w = LoadAt(t.Window.data() + n);
        StoreAt(fft.FftRe.data() + n, w * LoadAt(channel1 + n));
        StoreAt(fft.FftIm.data() + n, w * LoadAt(channel0 + n));
    }
    TransformFft(t, fft.FftRe.data(), fft.FftIm.data());
    // 20 ln sqrt(p) computed as 10 ln p: one logarithm and no square root per bin, each level
    // written straight to its natural-order bin.
    constexpr double kFloorPower = kSpectrumFloor * kSpectrumFloor;
    for (int k = 0; k < kSpectrumSize; ++k) {
        const double p = fft.FftRe[k] * fft.FftRe[k] + fft.FftIm[k] * fft.FftIm[k];
        spectrumDb[t.BitReverse[k]] = p >= kFloorPower ? 10.0 * std::log(p) : 0.0; // NaN: 0
    }
}
