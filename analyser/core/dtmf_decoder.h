// DTMF decoder of the DTMF tab: the 600 samples of each buffer of the 6 kHz analysis stream are
// cut into five 128-point blocks; a key is accepted when both of its tones rise sharply in one
// block and the next block confirms them, so a key held down is reported once. Against keys
// from speech (talk-off), one of the two blocks must hold nearly all the power of the DTMF band
// in the two tones, apart from what was there before the key (a sub-audible tone, a DCS stream,
// mains hum) and the tones' own distortion products where they stand well under the tones.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "analyser/core/analyser_filters.h"
#include "analyser/core/analyser_state.h"

inline constexpr int kDtmfFftSize = 128;
inline constexpr int kDtmfBlocksPerBuffer = 5;
inline constexpr int kDtmfTextMax = 27; // keys kept in the key string

// FFT bins (46.875 Hz each) of the row tones 697, 770, 852, 941 Hz and the column tones 1209,
// 1336, 1477, 1633 Hz.
inline constexpr std::array<int, 8> DtmfBins = {15, 16, 18, 20, 26, 28, 32, 35};
inline constexpr std::array<double, 8> DtmfToneHz = {697.0,  770.0,  852.0,  941.0,
                                                     1209.0, 1336.0, 1477.0, 1633.0};
inline constexpr int kDtmfKeyCount = 16;
inline constexpr int kDtmfBins = kDtmfFftSize / 2; // bins 0..63 read (0 stays unused)

// Key names, index = row * 4 + column.
inline constexpr std::array<std::string_view, 16> DtmfKeys = {
    "1", "2", "3", "A", "4", "5", "6", "B", "7", "8", "9", "C", "*", "0", "#", "D"};

struct TDtmfDecoder {
    TBiquadFilter<1> DtmfHighPass; // 800 Hz high-pass at 6 kHz for the FM-voice input
    // What the high-pass takes off each FFT bin 1..63, in level units: -20 ln of its gain at the
    // bin's frequency (10.2 at bin 15, 703 Hz; 1.2 at bin 26, 1219 Hz; near 0 at the guard bins;
    // bin 0 unused). Added back to the FM-voice levels, so the tones are judged at the levels they
    // were sent with, as on the other inputs.
    std::array<double, kDtmfBins> DtmfHighPassLoss{};
    // What the window takes off each of the eight tones in the bin it is read in (its
    // scalloping loss), in level units: 770, 1336 and 1477 Hz lie 0.43 to 0.5 bin off their bins
    // and read up to 1.4 dB (2.8 units) low, the others less than 0.3 dB. Added to the tone
    // levels, so that every key gets the same twist window. DtmfVoiceToneLoss adds the
    // high-pass's loss at each tone for the FM-voice input.
    std::array<double, 8> DtmfToneLoss{};
    std::array<double, 8> DtmfVoiceToneLoss{};
    // Per key, how far a transmitter's pre-emphasis (6 dB per octave) lifts its column tone
    // above its row tone, in level units: 20 ln(column Hz / row Hz), 2.2 dB for "*" .. 7.4 dB for
    // "A". The twist may be that much larger column-louder on the inputs taken before the
    // receiver's de-emphasis.
    std::array<double, kDtmfKeyCount> DtmfPreEmphasis{};
    // Per key, the bins (bit k for bin k) that the talk-off guard counts as the key's tones (its
    // two lobes) and those of the key's own third-order products (2f1 - f2, 2f2 - f1, 2f1 + f2
    // and 2f2 + f1, folded below 3 kHz where they lie above it), which a transmitter's limiter
    // adds and which the guard leaves out while they stand well under the tones.
    std::array<std::uint64_t, kDtmfKeyCount> DtmfLobeBins{};
    std::array<std::uint64_t, kDtmfKeyCount> DtmfProductBins{};
    // Per key, the two guard bins above the DTMF band its tones must stand 40 above: 63 and 53
    // (2953 and 2484 Hz), or the nearest bins free of the key's products where one lies on them.
    std::array<std::array<int, 2>, kDtmfKeyCount> DtmfGuardBins{};
    // Power (|X|^2) of the guard's band (bins 10..63; the others stay 0) in the last three
    // blocks, newest at index 0: what runs under a key (hum harmonics in the band, a tone that
    // was on before) is measured in the blocks before its rise.
    std::array<std::array<double, kDtmfBins>, 3> DtmfPowerHistory{};
    // The last block: A the strongest of the eight bins (index ia), B the strongest of the
    // other group (index ib).
    double A = 0.0;
    double B = 0.0;
    int ia = 0;
    int ib = 0;
    bool DtmfPending = false; // a key candidate waits for the next block
    int DtmfPendingKey = 0;   // 0..15
    // Share (0..1) of the candidate block's power in the lobes of its key's two tones (see
    // DecodeDtmf).
    double DtmfPendingPurity = 0.0;
    // The previous block confirmed a key. The block after it starts no candidate: when the tone
    // began late in its rise block, that block holds only a little of it, and the full tone
    // two blocks later would otherwise rise over it once more and report the key twice.
    bool DtmfConfirmed = false;
    // A (row 0) and B (row 1) of the last eight blocks, newest at index 0.
    std::array<std::array<double, 8>, 2> DtmfLevelHistory{};
    // The decoded keys, the newest kDtmfTextMax of them (fixed storage, nothing allocated).
    std::array<char, kDtmfTextMax + 1> DtmfText{};
    int DtmfTextLength = 0;
};

// The 800 Hz high-pass and what it takes off each bin.
void InitDtmfDecoder(TDtmfDecoder& dtmf);

// The key string as Edit1 shows it.
std::string_view DtmfTextOf(const TDtmfDecoder& dtmf);

// "Reset" (and start-up): the key string becomes empty.
void ClearDtmfText(TDtmfDecoder& dtmf);

// One buffer of the DTMF tab (600 samples at 6 kHz; needs PrepareFft(128)). Per block: a rise
// of both tones by more than 40 level units over the quieter of the two blocks before starts a
// candidate; the next block confirms it with the same key, both tones within the twist (10
// either way on the bins' levels or on the corrected tone levels, and on FM detect and I/Q up to
// the pre-emphasis slope more column-louder), each the line of its lobe, 40
// above the guard bins, and one of the two blocks more than 96 % tone. The tone levels are read
// with the window's scalloping loss at each tone added back. The share of tone is taken over
// the band from 469 Hz up (above sub-audible tones, DCS and the low hum harmonics), after what
// each bin held in the quieter of the two blocks before the rise (steady hum harmonics in the
// band) and half the median bin power (noise) are taken off the rest, and leaving out the key's
// own third-order products where they stand more than 10 dB under its weaker tone. A confirmed key
// is shown (kind 5, ResultHold 3), appended to the key string and reported with Sink->DtmfTextSet.
// ToneMatch is not touched. With the FM-voice input the stream first runs through the 800 Hz
// high-pass, in place (it keeps voice and sub-audible tones out of the bins), and the rules read
// each level with the high-pass's loss there added back. The last block's levels stay in
// shared.Fft.Level as the transform gave them.
void DecodeDtmf(TDtmfDecoder& dtmf, TAnalyserShared& shared);
