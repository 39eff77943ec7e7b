// DCS decoder of the CTCSS/DCS tab: the 1 kHz analysis stream becomes bits through a low-pass
// and a bit clock recovered with a resonator; every 23 bits form a word that is Golay-corrected
// and searched for a code in any rotation. Three equal words in a row show the code, two give
// the code squelch its match, each only when the words needed few corrections.
//
// Every 23-bit word lies within three bits of some codeword, and more than half of all codewords
// carry a code of the list in one of their rotations, so anything that is not DCS (the squelch
// tail's noise, a turn-off tone, the next station's CTCSS tone, the filters' ringing) also
// "decodes". A steady tone even gives the same word again and again, one that typically needs
// three corrected bits. A code really sent has at least one word that arrives nearly intact, so
// a run shows or matches only when one of its words needed at most kDcsRunCleanestWord corrected
// bits; the others may need up to three each, as the words of a weak channel do. On FM voice,
// whose high-pass bends the stream into other codes' words, the run's words must also have
// needed at most kDcsVoiceRunCorrections corrected bits together.
#pragma once

#include <array>
#include <cstdint>

#include "analyser/core/analyser_state.h"
#include "analyser/core/dcs_code.h"

class Bitmap24;

inline constexpr int kDcsTaps = 51;               // low-pass length
inline constexpr int kDcsSamplesPerBuffer = 100;  // 1 kHz stream, 100 ms
inline constexpr int kDcsRunForShow = 3;          // equal words in a row that show a code
inline constexpr int kDcsRunForMatch = 2;         // equal words in a row that match
inline constexpr int kDcsRunCleanestWord = 1;     // corrected bits of the run's cleanest word
inline constexpr int kDcsVoiceRunCorrections = 4; // corrected bits of a run on FM voice

// Linear-phase low-pass with its cut-off at the bit rate (Kaiser window, 40 dB, not
// normalised), symmetric about tap 25.
extern const std::array<double, kDcsTaps> DcsLowPassTaps;

// A two-pole resonator y = g*x + a1*y1 + a2*y2 (bit clocks of DCS and MSK).
struct TResonator {
    double a1 = 0.0;
    double a2 = 0.0;
    double g = 0.0;
};

// Resonator at centre f0 (Hz) with bandwidth parameter B (Hz) and gain G for a stream of
// sample period T (s): a1 = 2 e^(-pi B T) cos(2 pi f0 T), a2 = -e^(-2 pi B T),
// g = G sin(2 pi f0 T).
TResonator MakeResonator(double f0, double bandwidth, double gain, double period);

// The decoder's state; zero at start except where noted, never reset while the program runs.
struct TDcsDecoder {
    TResonator DcsClockResonator;               // 134.3 Hz at 1 kHz, set by InitDcsDecoder
    std::array<double, kDcsTaps> DcsFirDelay{}; // newest input at index 0
    double ClockY1 = 0.0;                       // resonator's two previous outputs
    double ClockY2 = 0.0;
    std::array<double, 8> DcsClockDelay{}; // newest resonator output at index 0
    int PrevClockSign = 0;                 // -1, +1; 0 before the first sample
    TDcsWord DcsBits{};                    // the word being collected, first bit at 0
    int DcsBitCount = 0;                   // next free position, 0..22
    // Code indices of the last four complete words, newest first, -1 = no code. Starting at -1
    // (not at 0, the index of 023) keeps a single stray 023 word from being shown at once.
    std::array<int, 4> DcsHistory{-1, -1, -1, -1};
    int DcsCodeIndex = -1; // code of the last complete word, -1 when none
    // Bits that the Golay correction changed in the last four complete words, newest first.
    std::array<int, 4> DcsCorrections{};
    // The current buffer's filtered samples and the samples at which a bit was taken, for the
    // waveform of the analysis view.
    std::array<double, kDcsSamplesPerBuffer> DcsFiltered{};
    std::array<bool, kDcsSamplesPerBuffer> DcsBitMark{};
};

// Sets the clock resonator: 134.3 Hz, B = 1.0, G = 1.0 at 1 kHz.
void InitDcsDecoder(TDcsDecoder& dcs);

// One buffer of the CTCSS/DCS tab: reads shared.DecimatedBlock (DecimatedCount samples, 100
// at 1 kHz; more are not read), Controls.NegDown/DcsDown/CodeChoice/CodeMarks/ScanList*; writes
// ToneMatch, MatchHold, ResultHold, DcsFound, Controls.CodeChoice and CodeMarks, and shows a
// code through shared.Sink (kind 2).
void DecodeDcs(TDcsDecoder& dcs, TAnalyserShared& shared);

// The waveform of the analysis view as line segments, an eye pattern over two bit periods:
// at most 15 segments of 6 pixels per trace, x from 5 to 95, rows 4 .. 46. The window draws
// each segment from (X0, Y0) to (X1, Y1) with its current pen.
struct TDcsWaveSegment {
    int X0 = 0;
    int Y0 = 0;
    int X1 = 0;
    int Y1 = 0;
};
struct TDcsWave {
    std::array<TDcsWaveSegment, kDcsSamplesPerBuffer - 1> Segments{};
    int Count = 0;
};

// Turns dcs.DcsFiltered into pixel rows (26 - value/35, limited to 4 .. 46; kept until the next
// DecodeDcs) and lists the traces of the last buffer in wave. Nothing is listed before the
// second bit instant of the buffer.
void DrawDcsWave(TDcsDecoder& dcs, TDcsWave& wave);

// The same waveform drawn into the analysis view's bitmap with the pen colour (each segment
// from its start point, the end point left to the next one).
// pen is a colour value (red in bits 0-7, green 8-15, blue 16-23).
void DrawDcsWave(TDcsDecoder& dcs, Bitmap24& bitmap, std::uint32_t pen);
