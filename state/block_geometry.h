#pragma once

// Block geometry of the transceiver: 50 ms of 48 kHz stereo 16-bit frames.
inline constexpr int kFramesPerBlock = 2400; // input frames per block
inline constexpr int kAudioPerBlock = 1200;  // receiver audio samples per block (24 kHz)
inline constexpr int kBlockSamples = kFramesPerBlock * 2; // interleaved 16-bit samples
inline constexpr int kBlockBytes = kBlockSamples * 2;     // 9600 bytes
inline constexpr int kSpecBins = 2048;
