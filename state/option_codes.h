// The transceiver's option encodings and value limits: the same numbers on screen, in the
// settings file, in a raw-file header and in the memory list.
#pragma once

// Option encodings.
enum TModeCode : int { MODE_AM = 0, MODE_FM = 1, MODE_CW = 2, MODE_LSB = 3, MODE_USB = 4 };
inline constexpr int kModeCount = 5;        // Mode, RadioMode: 0..4
inline constexpr int kIfBwCount = 5;        // IF_BW: 0.5k, 2.7k, 6.0k, 12.0k, User
inline constexpr int kAfFilCount = 3;       // AF_FIL: 3k, 6k, User
inline constexpr int kAgcCount = 3;         // AGC: Fast, Middle, Slow
inline constexpr int kRfGainCount = 4;      // RF_GAIN: 0dB, -10dB, -20dB, +10dB
inline constexpr int kTxPwrCount = 3;       // TX_PWR: High, Low, S-Low
inline constexpr int kStepCount = 9;        // STEP: 1, 10, 100, 500 Hz, 1, 5, 9, 10, 20 kHz
inline constexpr int kWfColorCount = 6;     // WFColor: Mono, Blue, Yellow, Red, Green, Color
inline constexpr int kButtonColorCount = 5; // ButtonColor: Green, Red, Blue, Yellow, Color
inline constexpr int kSpecOldCount = 3;     // SpecOldNum: Non, x1, x2
inline constexpr int kColumnCount = 11;     // memory-list columns

// Limits of the dial and of the I/Q offset.
inline constexpr int kFreqVeskMin = 30000;    // Hz
inline constexpr int kFreqVeskMax = 34999990; // Hz
inline constexpr int kFreqIqLimit = 24000;    // Hz, |FreqIQ| <= this
