// The canonical 16-bit PCM WAV header, byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "common/wav_io.h"

namespace {

// Compares the whole 44-byte header for one channel at 8000 Hz and 800 data bytes with a fixed
// expectation, so any moved or resized field fails.
TEST(WavHeader, MonoEightKilohertzWithOneBlock) {
    const std::vector<std::uint8_t> expect = {
        'R', 'I', 'F', 'F', 0x44, 0x03, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
        ' ', 16,  0,   0,   0,    1,    0,   1,   0,   0x40, 0x1F, 0,    0,   0x80, 0x3E,
        0,   0,   2,   0,   16,   0,    'd', 'a', 't', 'a',  0x20, 0x03, 0,   0};
    const auto h = WavHeaderBytes(TSampleFormat{1, 8000}, 800);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.end()), expect);
}

TEST(WavHeader, SizesStopWhereTheRiffSizeWouldPassThirtyTwoBits) {
    // The cap, one past it and the largest 32-bit count must all give the same size fields, so
    // larger counts are clamped rather than wrapped.
    for (std::uint32_t data : {kWavMaxDataBytes, kWavMaxDataBytes + 1, 0xFFFFFFFFu}) {
        const auto h = WavHeaderBytes(TSampleFormat{2, 48000}, data);
        // Bytes 4 to 7 hold the RIFF size and bytes 40 to 43 the data size.
        EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 4, h.begin() + 8),
                  (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 40, h.end()),
                  (std::vector<std::uint8_t>{0xDB, 0xFF, 0xFF, 0xFF}));
    }
}

} // namespace
