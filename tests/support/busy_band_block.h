// A capture block as a busy band gives it: one tone 1 kHz above the receiver's offset over a
// little noise, the same every time, for the benchmarks and tests that time or count whole blocks.
#pragma once

#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "state/block_geometry.h"

// Fills `block` (kBlockSamples interleaved: channel 0 the imaginary, channel 1 the real part).
inline void FillBusyBandBlock(std::vector<std::int16_t>& block, double freqIq) {
    block.assign(kBlockSamples, 0);
    std::uint32_t seed = 1;
    for (int j = 0; j < kFramesPerBlock; ++j) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 16) / 65536.0 - 0.5;
        const std::complex<double> z =
            std::polar(3000.0, 2.0 * std::numbers::pi * (freqIq + 1000.0) * j / 48000.0);
        block[2 * j] = static_cast<std::int16_t>(z.imag() + 200.0 * noise);
        block[2 * j + 1] = static_cast<std::int16_t>(z.real() - 200.0 * noise);
    }
}
