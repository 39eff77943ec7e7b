// Folder recording: the raw I/Q file format (this file), the raw recorder and player, the WAV
// recorder, the names and folders of their files and the host interface through which they
// reach the window. Plain C++; uses engine/, state/, common/ and platform/app.
//
// The raw I/Q file: a header that carries the radio's dial frequency and the receiver's
// settings, then the captured 16-bit stereo frames block after block. Version 1 (written) has a
// 34-byte header ending in the block count; version 0 (read only) has a 19-byte header and
// data that end at a fixed 16-byte end marker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "state/main_window_state.h"

inline constexpr std::string_view kRawMagic = "RV-SDR";
inline constexpr int kRawHeaderBytes = 34;   // version 1
inline constexpr int kRawHeaderV0Bytes = 19; // version 0
inline constexpr int kRawRefusalBytes = 8;   // magic, version and rate code: the first tests
inline constexpr int kRawVersion = 1;        // the version written
inline constexpr int kRawMarkerBytes = 16;

// Offsets of the header fields.
inline constexpr int kRawVersionAt = 6;
inline constexpr int kRawRateCodeAt = 7;
inline constexpr int kRawStartTimeAt = 8; // "hhmmss"
inline constexpr int kRawDialAt = 14;     // 5 bytes, big-endian
inline constexpr int kRawIqSignAt = 19;
inline constexpr int kRawIqAbsAt = 20; // 2 bytes, big-endian
inline constexpr int kRawOptionsAt = 22;
inline constexpr int kRawBlockCountAt = 30; // 4 bytes, little-endian

// The end marker of version-0 data: no proper prefix of it is also a suffix, so a marker can
// never begin inside a partial match of another.
inline constexpr std::array<std::uint8_t, kRawMarkerBytes> RawEndMarker{
    'R', 'V', '-', 'S', 'D', 'R', '-', 'E', 'N', 'D', '-', 'M', 'A', 'R', 'K', '!'};

// Box texts of a refused file.
inline constexpr const char* kRawNotVeskText = "This data is not to use for Vesk SDR.";
inline constexpr const char* kRawFormatText = "Vesk SDR can not read this format.";
inline constexpr const char* kRawRateText = "Vesk SDR can not read 96ksps raw data.";

// Clock units per second of StartTime and of the play clock: one per 50 ms block.
inline constexpr std::uint32_t kTicksPerSecond = 20;

// The header fields as read, before any range rule of the player is applied.
struct TRawIqHeader {
    int Version = kRawVersion;
    std::uint8_t RateCode = 0;
    std::array<char, 6> StartTime{'0', '0', '0', '0', '0', '0'}; // "hhmmss"
    std::uint64_t FreqVesk = 0;                                  // Hz
    int FreqIQ = 0;                                              // Hz, -65535..65535 as stored
    std::uint8_t Mode = 0, IF_BW = 0, USerIFBW = 0, AF_FIL = 0, UserAFL = 0, UserAFH = 0, AGC = 0,
                 STEP = 0;
    std::uint32_t BlockCount = 0; // blocks the player plays per pass (version 1)

    int DataStart() const { return Version == 0 ? kRawHeaderV0Bytes : kRawHeaderBytes; }
};

// Why a file is refused; every refusal but None has its box text (RawRefusalText).
enum class TRawRefusal { None, NotVesk, Format, Rate96k };
const char* RawRefusalText(TRawRefusal refusal);

// Reads a header from the first `count` bytes of a file (count may be more than the header).
// Refused, in this order: fewer than 8 bytes or another magic (NotVesk); a version above 1
// (Format); a rate code 1..127 as a signed byte (Rate96k); fewer bytes than the version's header
// (Format); a dial the radio cannot have, outside kFreqVeskMin..kFreqVeskMax Hz (Format). `header`
// is written only when nothing refused.
TRawRefusal ReadRawIqHeader(const std::uint8_t* bytes, std::size_t count, TRawIqHeader& header);

// The 34 bytes of a version-1 header for the options of s, with the time of day of `local`
// and a block count of 0. The option bytes hold the low eight bits of their members.
std::array<std::uint8_t, kRawHeaderBytes> BuildRawIqHeader(const MainWindowState& s,
                                                           const std::tm& local);

// The time of day of StartTime in 20ths of a second since midnight. A character that is not a
// digit counts as 0; the hours wrap at 24 (minutes and seconds are taken as written, 0..99).
std::uint32_t StartTicksOf(const std::array<char, 6>& startTime);

// The clock text "<prefix>hh:mm:ss" of a tick count (20 per second), into out. Hours wrap at 24
// when `wrapDay` is set, else they grow (and may take more than two digits).
void TicksToClockText(std::uint32_t ticks, const char* prefix, bool wrapDay, char* out,
                      std::size_t size);
