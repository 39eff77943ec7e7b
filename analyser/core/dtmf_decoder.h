// DTMF decoder of the DTMF tab: the 600 samples of each buffer of the 6 kHz analysis stream are
// cut into five 128-point blocks; a key is accepted when both of its tones rise sharply in one
// block and the next block confirms them, so a key held down is reported once. Against keys
// from speech (talk-off), one of the two blocks must hold nearly all its power in the two
// tones.
#pragma once

#include <array>
#include <string_view>

#include "analyser/core/analyser_filters.h"
#include "analyser/core/analyser_state.h"

inline constexpr int kDtmfFftSize = 128;
inline constexpr int kDtmfBlocksPerBuffer = 5;
inline constexpr int kDtmfTextMax = 27; // keys kept in the key string

// FFT bins (46.875 Hz each) of the row tones 697, 770, 852, 941 Hz and the column tones 1209,
// 1336, 1477, 1633 Hz.
inline constexpr std::array<int, 8> DtmfBins = {15, 16, 18, 20, 26, 28, 32, 35};

// Key names, index = row * 4 + column.
inline constexpr std::array<std::string_view, 16> DtmfKeys = {
    "1", "2", "3", "A", "4", "5", "6", "B", "7", "8", "9", "C", "*", "0", "#", "D"};

struct TDtmfDecoder {
    TBiquadFilter<1> DtmfHighPass; // 800 Hz high-pass at 6 kHz for the FM-voice input
    // What the high-pass takes off each FFT bin 1..63, in level units: -20 ln of its gain at the
    // bin's frequency (10.2 at bin 15, 703 Hz; 1.2 at bin 26, 1219 Hz; near 0 at the guard bins;
    // bin 0 unused). Added back to the FM-voice levels, so the tones are judged at the levels they
    // were sent with, as on the other inputs.
    std::array<double, kDtmfFftSize / 2> DtmfHighPassLoss{};
    // The last block: A the strongest of the eight bins (index ia), B the strongest of the
    // other group (index ib).
    double A = 0.0;
    double B = 0.0;
    int ia = 0;
    int ib = 0;
    bool DtmfPending = false; // a key candidate waits for the next block
    int DtmfPendingKey = 0;   // 0..15
    // Share (0..1) of the candidate block's power in the lobes of its key's two tones.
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
// candidate; the next block confirms it with the same key, both tones within the twist and 40
// above the guard bins, and one of the two blocks more than 95 % tone. A confirmed key is
// shown (kind 5, ResultHold 3), appended to the key string and reported with
// Sink->DtmfTextSet. ToneMatch is not touched. With the FM-voice input the stream first runs
// through the 800 Hz high-pass, in place (it keeps voice and sub-audible tones out of the bins),
// and the rules read each bin's level with the high-pass's loss there added back. The last
// block's levels stay in shared.Fft.Level as the transform gave them.
void DecodeDtmf(TDtmfDecoder& dtmf, TAnalyserShared& shared);
