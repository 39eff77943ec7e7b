// The program's colour values and their parts, free of Qt so that plain option state can hold
// them.
#pragma once

#include <cstdint>

// A colour value: red in bits 0-7, green 8-15, blue 16-23.
using TColor = std::uint32_t;

inline constexpr TColor RgbColor(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int RedOf(TColor c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
