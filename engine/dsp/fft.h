// Radix-2 FFT with precomputed tables, the spectrum of the I/Q band, and the wrapped phase
// difference that the FM discriminators use.
//
// The transform core works for any power-of-two size up to kFftMaxSize, so the analyser's tone
// FFTs (2048 and 128 points) run on the same code as the transceiver's 2048-point spectrum.
// Tables are built once; a transform allocates nothing and calls no sine or cosine. The
// transform runs two radix-2 stages per pass over the data (radix 2^2: one radix-4 butterfly
// with three twiddles per four points), neighbouring butterflies side by side in vector
// registers, with each stage's twiddles in a contiguous run of the tables.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>

inline constexpr int kFftMaxSize = 2048;
inline constexpr int kSpectrumSize = 2048;     // points of the transceiver's spectrum
inline constexpr double kSpectrumFloor = 1e-7; // magnitudes below this give the level 0.0

// Tables for one transform size N. Entries beyond N (or N/2) are left as an earlier, larger
// size wrote them and are never read.
struct TFftTables {
    int Size = 0;                                   // N, a power of two 2..kFftMaxSize
    std::array<double, kFftMaxSize / 2> Cos{};      // cos(2 pi t / N), t = 0 .. N/2-1
    std::array<double, kFftMaxSize / 2> MinusSin{}; // -sin(2 pi t / N), t = 0 .. N/2-1
    std::array<int, kFftMaxSize> BitReverse{};      // k with its log2(N) bits reversed
    std::array<double, kFftMaxSize> Window{};       // periodic Hann: 0.5 - 0.5 cos(2 pi n / N)
    // Twiddles of each stage, the stage of half length h at offset N - 2h: entry k (0 .. h-1) is
    // Cos and MinusSin at k * N / (2h), the same values the stage would read with a stride.
    std::array<double, kFftMaxSize> StageCos{};
    std::array<double, kFftMaxSize> StageMinusSin{};
    // The same at three times the angle, for the radix-4 passes: cos(3 * 2 pi k / (2h)) and
    // -sin(3 * 2 pi k / (2h)).
    std::array<double, kFftMaxSize> StageCos3{};
    std::array<double, kFftMaxSize> StageMinusSin3{};
    // The swaps that put bit-reversed values into natural order: pairs (k, BitReverse[k]) with
    // k < BitReverse[k], SwapCount of them.
    std::array<std::uint16_t, kFftMaxSize> SwapPairs{};
    int SwapCount = 0;
};

// Builds the tables for size N (a power of two, 2..kFftMaxSize). Returns false and leaves the
// tables unchanged for any other size.
bool InitFftTables(TFftTables& tables, int size);

// Forward transform of re[0 .. N-1] + i*im[0 .. N-1] in place: radix 2, decimation in frequency,
// natural-order input, unscaled, X[k] = sum x[n] e^(-i 2 pi k n / N) left in bit-reversed order.
void TransformFft(const TFftTables& tables, double* re, double* im);

// Puts values[0 .. N-1] from bit-reversed into natural order (the reordering is its own inverse).
void ReorderBitReversed(const TFftTables& tables, double* values);

// The transceiver's spectrum: tables for 2048 points and the two working arrays.
struct TSpectrumFft {
    TFftTables Tables;
    std::array<double, kSpectrumSize> FftRe{};
    std::array<double, kSpectrumSize> FftIm{};
};

// Builds the 2048-point tables; run once before the first ComputeSpectrum.
void SetupFft(TSpectrumFft& fft);

// Levels of the first 2048 samples of an I/Q block, channel 1 the real and channel 0 the
// imaginary part, Hann windowed. spectrumDb[k] = 20 ln |X[k]| in natural bin order (bin k is
// k * rate / 2048 above the band centre for k < 1024, (k - 2048) * rate / 2048 below it from 1024
// on), or exactly 0.0 where |X[k]| < kSpectrumFloor or is NaN.
void ComputeSpectrum(TSpectrumFft& fft, const double* channel0, const double* channel1,
                     double* spectrumDb);

// a - b wrapped into -pi .. pi by at most one turn (both phases come from atan2, so one turn
// suffices); a difference of exactly +-pi is returned unwrapped. Radians.
inline double PhaseDiff(double a, double b) {
    constexpr double kPi = std::numbers::pi;
    const double d = a - b;
    if (d < -kPi) {
        return a + 2.0 * kPi - b;
    }
    if (d > kPi) {
        return a - 2.0 * kPi - b;
    }
    return d;
}
