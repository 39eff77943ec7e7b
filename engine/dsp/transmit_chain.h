// Transmit chain: one 50 ms block of microphone audio (or the internal test tone) becomes an
// AM, FM, CW, LSB or USB I/Q signal at 48 kHz on a carrier TxCarrierOffset Hz (12 kHz) above the
// centre of the I/Q band, queued for the radio.
#pragma once

#include <array>

#include "engine/dsp/dsp_state.h"

// Level tables by RadioMode (AM, FM, CW, LSB, USB), dB; the chain uses the linear factors that
// DesignTxFixedFilters derives into TTransmitDsp, so these never change.
inline constexpr std::array<double, kModeCount> MicGainDb{-17.0, -24.0, 0.0, -9.0, -9.0};
inline constexpr std::array<double, kModeCount> TxOutDb{-50.0, -41.0, -41.0, -41.0, -41.0};

// Antisymmetric Hilbert transformer at 8 kHz: tap 50 is 0, tap 50-k = -tap 50+k; gain 1 within
// 0.00002 from 0.25 to 3.75 kHz with a phase of -90 degrees.
extern const std::array<double, kHilbertTaps> TxHilbertTaps;

// One transmit block, from Shared.BlockData (or the test tone while TxOsc is set):
//   - nothing at all when no playback device is open;
//   - the I/Q block is queued with WriteOutBuffer, the first 400 microphone samples at 8 kHz go
//     to RecordBlock (RecordAudioBlock while a WAV file records), AfPeak is the largest of them
//     (0 in CW), SMeterDb is 3 ln of the block's largest channel-0 output, SpecBlock is 0.1 x
//     the output; then UpdateBlockDisplay.
// A RadioMode outside 0..4 sends silence.
void ProcessTxBlock(TDspContext& c);
