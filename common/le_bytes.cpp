/*
 * Splits an int32 into four little-endian bytes. The array form fills a zeroed array through the
 * pointer form.
 */
#include "common/le_bytes.h"

std::array<std::uint8_t, 4> IntToLeBytes(std::int32_t value) {
    std::array<std::uint8_t, 4> out{};
    IntToLeBytes(value, out.data());
    return out;
}

void IntToLeBytes(std::int32_t value, std::uint8_t* out) {
    // The unsigned copy makes the shifts well defined; -1 gives four 0xFF bytes.
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
