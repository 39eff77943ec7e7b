#include "recording/raw_iq_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDialBytes = 5;
constexpr int kIqAbsMax = 0xFFFF;
constexpr std::uint32_t kSecondsPerHour = 3600;
constexpr std::uint32_t kHoursPerDay = 24;

int DigitOf(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace

const char* RawRefusalText(TRawRefusal refusal) {
    switch (refusal) {
    case TRawRefusal::NotVesk:
        return kRawNotVeskText;
    case TRawRefusal::Format:
        return kRawFormatText;
    case TRawRefusal::Rate96k:
        return kRawRateText;
    case TRawRefusal::None:
        break;
    }
    return "";
}

TRawRefusal ReadRawIqHeader(const std::uint8_t* bytes, std::size_t count, TRawIqHeader& header) {
    // The three tests of the first eight bytes, in their order.
    if (count < static_cast<std::size_t>(kRawRefusalBytes) ||
        std::memcmp(bytes, kRawMagic.data(), kRawMagic.size()) != 0)
        return TRawRefusal::NotVesk;
    const int version = bytes[kRawVersionAt];
    if (version > kRawVersion)
        return TRawRefusal::Format;
    const auto rate = static_cast<std::int8_t>(bytes[kRawRateCodeAt]);
    if (rate > 0)
        return TRawRefusal::Rate96k;
    // The rest of the header must be there.
    const std::size_t need = version == 0 ? kRawHeaderV0Bytes : kRawHeaderBytes;
    if (count < need)
        return TRawRefusal::Format;
    // The dial, decoded wide enough for all five bytes; it must be one the radio can have, so
    // that it and every sum with an offset fit the 32-bit members.
    std::uint64_t dial = 0;
    for (int k = 0; k < kDialBytes; ++k)
        dial = dial << 8 | bytes[kRawDialAt + k];
    if (dial < static_cast<std::uint64_t>(kFreqVeskMin) ||
        dial > static_cast<std::uint64_t>(kFreqVeskMax))
        return TRawRefusal::Format;

    TRawIqHeader h;
    h.Version = version;
    h.RateCode = bytes[kRawRateCodeAt];
    std::memcpy(h.StartTime.data(), bytes + kRawStartTimeAt, h.StartTime.size());
    h.FreqVesk = dial;
    if (version >= 1) {
        const int magnitude = bytes[kRawIqAbsAt] << 8 | bytes[kRawIqAbsAt + 1];
        h.FreqIQ = bytes[kRawIqSignAt] == 1 ? -magnitude : magnitude;
        const std::uint8_t* o = bytes + kRawOptionsAt;
        h.Mode = o[0];
        h.IF_BW = o[1];
        h.USerIFBW = o[2];
        h.AF_FIL = o[3];
        h.UserAFL = o[4];
        h.UserAFH = o[5];
        h.AGC = o[6];
        h.STEP = o[7];
        const std::uint8_t* c = bytes + kRawBlockCountAt;
        h.BlockCount = static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                       static_cast<std::uint32_t>(c[2]) << 16 |
                       static_cast<std::uint32_t>(c[3]) << 24;
    }
    header = h;
    return TRawRefusal::None;
}

std::array<std::uint8_t, kRawHeaderBytes> BuildRawIqHeader(const MainWindowState& s,
                                                           const std::tm& local) {
    std::array<std::uint8_t, kRawHeaderBytes> h{};
    // Magic, version and the one rate written (48 000 samples per second).
    std::memcpy(h.data(), kRawMagic.data(), kRawMagic.size());
    h[kRawVersionAt] = kRawVersion;
    h[kRawRateCodeAt] = 0;
    // The time of day as six digits "hhmmss".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d%02d%02d", std::clamp(local.tm_hour, 0, 23),
                  std::clamp(local.tm_min, 0, 59), std::clamp(local.tm_sec, 0, 60) % 60);
    std::memcpy(h.data() + kRawStartTimeAt, digits, 6);
    // The dial in five bytes, most significant first.
    std::uint64_t dial = static_cast<std::uint32_t>(s.FreqVesk);
    for (int k = kDialBytes - 1; k >= 0; --k) {
        h[kRawDialAt + k] = static_cast<std::uint8_t>(dial & 0xFF);
        dial >>= 8;
    }
    // The I/Q offset as a sign byte and its magnitude, high byte first.
    const int magnitude = std::min(std::abs(s.FreqIQ), kIqAbsMax);
    h[kRawIqSignAt] = s.FreqIQ < 0 ? 1 : 0;
    h[kRawIqAbsAt] = static_cast<std::uint8_t>(magnitude >> 8);
    h[kRawIqAbsAt + 1] = static_cast<std::uint8_t>(magnitude & 0xFF);
    // The options, low eight bits each, in header order.
    const int options[] = {s.Mode,    s.IF_BW,   s.USerIFBW, s.AF_FIL,
                           s.UserAFL, s.UserAFH, s.AGC,      s.STEP};
    for (std::size_t i = 0; i < std::size(options); ++i)
        h[kRawOptionsAt + i] = static_cast<std::uint8_t>(options[i] & 0xFF);
    // BlockCount stays 0 until the first block is patched in.
    return h;
}

std::uint32_t StartTicksOf(const std::array<char, 6>& t) {
    const std::uint32_t hours = (DigitOf(t[0]) * 10 + DigitOf(t[1])) % kHoursPerDay;
    const std::uint32_t minutes = DigitOf(t[2]) * 10 + DigitOf(t[3]);
    const std::uint32_t seconds = DigitOf(t[4]) * 10 + DigitOf(t[5]);
    return (hours * kSecondsPerHour + minutes * 60 + seconds) * kTicksPerSecond;
}

void TicksToClockText(std::uint32_t ticks, const char* prefix, bool wrapDay, char* out,
                      std::size_t size) {
    const std::uint32_t s = ticks / kTicksPerSecond;
    std::uint32_t hours = s / kSecondsPerHour;
    if (wrapDay)
        hours %= kHoursPerDay;
    std::snprintf(out, size, "%s%02u:%02u:%02u", prefix, hours, (s % kSecondsPerHour) / 60, s % 60);
}
