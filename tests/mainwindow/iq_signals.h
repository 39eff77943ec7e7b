// Signals the window tests feed to the ALSA file PCMs and measure in what they write: a complex
// tone as the radio delivers it, and the power of one frequency in a speaker channel.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "state/block_geometry.h"

inline constexpr double kIqRate = 48000.0;

// Stereo 16-bit frames of a complex tone at `hz` from the band centre: channel 1 the real
// (cos) and channel 0 the imaginary (sin) part.
inline std::vector<char> IqTone(double hz, double amplitude, int blocks) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(blocks) * kBlockSamples);
    for (std::size_t k = 0; k < s.size() / 2; ++k) {
        const double ph = 2.0 * std::numbers::pi * hz * static_cast<double>(k) / kIqRate;
        s[2 * k] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(ph)));
        s[2 * k + 1] = static_cast<std::int16_t>(std::lround(amplitude * std::cos(ph)));
    }
    const char* p = reinterpret_cast<const char*>(s.data());
    return {p, p + s.size() * sizeof(std::int16_t)};
}

// Power of one frequency in the samples (Goertzel), per sample.
inline double PowerAt(const std::vector<double>& x, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kIqRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(x.size() * x.size());
}
