// Receive chain: one 50 ms block of I/Q (2400 stereo frames at 48 kHz, channel 1 the real and
// channel 0 the imaginary part) becomes one block of speaker audio at 48 kHz, the S-meter level,
// the spectrum block and the record tap.
//
// Path: input gain -> DC block -> mixer -> IF low-pass -> every second sample (24 kHz) -> AGC ->
// demodulator -> squelch decision -> auto-notch -> noise reduction -> squelch gate -> AF
// high-pass -> volume and limit -> AF band-pass and entry beep -> stereo ("3D") -> held to 48 kHz
// -> output low-pass -> 16-bit stereo block.
#pragma once

#include "engine/dsp/dsp_state.h"

// One receive block from Shared.BlockData (a null block is taken as silence):
//   WheelMult := WheelCount + 1, WheelCount := 0; SpecBlock := the input after its DC block;
//   ProcessReceiver; the stereo output into Rx.OutBlock; the speaker gate (a silence block before
//   the first open block, one more block after the last, every block while a raw file plays or a
//   beep sounds; nothing while no playback device is open); then UpdateBlockDisplay.
void ProcessRxBlock(TDspContext& c);

// The receiver over Rx.InBlock: fills Rx.AfOut (1200 samples at 24 kHz, limited to +-32767),
// RecordBlock (the audio before the AF band-pass, no beep), AfPeak, SqlOpen, SpeakerForce and
// SMeterDb (20 ln of the block's largest AGC level); calls RecordAudioBlock while a WAV file
// records.
void ProcessReceiver(TDspContext& c);
