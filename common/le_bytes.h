// Little-endian byte forms of integers for the binary file headers.
#pragma once

#include <array>
#include <cstdint>

// value as four bytes, lowest first (two's complement for negative values).
std::array<std::uint8_t, 4> IntToLeBytes(std::int32_t value);
// The same into out[0..3].
void IntToLeBytes(std::int32_t value, std::uint8_t* out);
