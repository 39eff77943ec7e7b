#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "state/block_geometry.h"

// Working values of the main program that several parts share. One object, owned by the main
// window; Reset() gives the state of a fresh start.
struct TSharedState {
    int TX_PWR = 0;           // transmit power choice 0..2 (persisted)
    int StepHz = 10;          // tuning step in Hz for STEP
    bool TuneLock = false;    // tuning locked (transmit, tuner run, a wheel step in progress)
    bool TxIndicator = false; // transmit lamp on
    bool SpectrumPainting = false;
    bool SqlOpen = false;      // the receiver's squelch is open
    bool SpeakerForce = false; // speaker gate
    bool SpeakerWasOpen = false;
    int WheelCount = 0; // wheel notches since the last receive block
    int WheelMult = 1;  // that count + 1
    int BeepCount = 0;  // entry beep still to sound, in samples
    double BeepFreq = 0.0;
    double BeepPhase = 0.0;
    double AfPeak = 0.0;   // largest recorded audio sample of the block
    double SMeterDb = 0.0; // level of the block for the meter
    std::array<std::array<double, kBlockSamples>, 2> SpecBlock{}; // block the spectrum is made of
    std::array<double, kAudioPerBlock> RecordBlock{};             // samples for the audio recorder
    int RecordCount = 0; // valid samples in RecordBlock (1200 receiving, 400 transmitting)
    const std::int16_t* BlockData = nullptr; // the block being processed (2400 stereo frames)
    int FramesPerBlock = kFramesPerBlock;
    int AudioPerBlock = kAudioPerBlock;
    double InGainFactor = 1.0;
    double WaterGainFactor = 1.0;
    double TxCarrierOffset = 12000.0; // Hz
    double MicGain = 1.0;
    double TxOutGain = 1.0;
    double BinsPerPixel = 1.0;
    std::array<std::int16_t, kBlockSamples> SilenceBlock{}; // one block of silence
    std::array<double, kSpecBins> SpectrumDb{};
    std::array<std::array<double, kSpecBins>, 3> SpecHistory{};
    int MeterPeak = 0;
    int MeterPeakAge = 0;
    std::string KeyEntry;            // keyboard frequency entry in progress (MHz)
    bool KeyEntryDot = false;        // KeyEntry holds a "."
    std::FILE* WavRecFile = nullptr; // WAV recording being written

    void Reset() { *this = TSharedState{}; }
};
