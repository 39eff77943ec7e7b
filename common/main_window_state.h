// The central option state of the transceiver's main window, as plain data.
//
// TForm1 derives from MainWindowState, so every part of the program reads `Form1->FreqVesk`;
// logic that only needs the options takes the struct alone and is tested without a window.
// The start values below are the ones a fresh start without a settings file has.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/app/color.h"

// Option encodings.
enum TModeCode : int { MODE_AM = 0, MODE_FM = 1, MODE_CW = 2, MODE_LSB = 3, MODE_USB = 4 };
inline constexpr int kModeCount = 5;       // Mode, RadioMode: 0..4
inline constexpr int kIfBwCount = 5;       // IF_BW: 0.5k, 2.7k, 6.0k, 12.0k, User
inline constexpr int kAfFilCount = 3;      // AF_FIL: 3k, 6k, User
inline constexpr int kAgcCount = 3;        // AGC: Fast, Middle, Slow
inline constexpr int kRfGainCount = 4;     // RF_GAIN: 0dB, -10dB, -20dB, +10dB
inline constexpr int kTxPwrCount = 3;      // TX_PWR: High, Low, S-Low
inline constexpr int kStepCount = 9;       // STEP: 1, 10, 100, 500 Hz, 1, 5, 9, 10, 20 kHz
inline constexpr int kWfColorCount = 6;    // WFColor: Mono, Blue, Yellow, Red, Green, Color
inline constexpr int kButtonColorCount = 5; // ButtonColor: Green, Red, Blue, Yellow, Color
inline constexpr int kSpecOldCount = 3;    // SpecOldNum: Non, x1, x2
inline constexpr int kColumnCount = 11;    // memory-list columns

// Limits of the dial and of the I/Q offset.
inline constexpr int kFreqVeskMin = 30000;    // Hz
inline constexpr int kFreqVeskMax = 34999990; // Hz
inline constexpr int kFreqIqLimit = 24000;    // Hz, |FreqIQ| <= this

struct MainWindowState {
    // Sound devices, serial port and sample format. Device names are as the device dialog lists
    // them; empty (or the dialog's default entry) means the system's default device.
    std::string ComNoStr;   // serial port as listed, e.g. "/dev/ttyUSB0"
    bool ComOpen = false;   // the serial port is open
    bool ComBusy = false;   // a command was sent; its echo and reply are awaited
    double SampleRate = 48000.0; // Hz, always 48000

    // Receiver options and the values derived from them.
    int IF_BW = 1;          // IF filter choice 0..4
    int AF_FIL = 0;         // AF filter choice 0..2
    int IfBwHz = 0;         // IF bandwidth in force, Hz (derived)
    int USerIFBW = 30;      // user IF bandwidth, 100 Hz units, 1..200 (1..100 in LSB/USB)
    int UserAFL = 3;        // user AF low edge, 100 Hz units
    int UserAFH = 60;       // user AF high edge, 100 Hz units
    double AfLowKHz = 0.0;  // AF low edge in force, kHz (derived)
    double AfHighKHz = 0.0; // AF high edge in force, kHz (derived)
    int FreqVesk = 14212000; // radio dial frequency, Hz, 30000..34999990, multiple of 10
    int Mode = MODE_USB;    // demodulation mode 0..4
    int RadioMode = MODE_USB; // mode sent to the radio; CW during an antenna-tuner run
    int AGC = 1;            // AGC choice 0 Fast, 1 Middle, 2 Slow
    int STEP = 1;           // tuning step choice 0..8
    int PitchCW = 8;        // CW tone, 100 Hz units, 1..30
    int IfSections = 0;     // IF filter sections in force: 2, 6 or 10 (derived)
    int ShapeIF = 1;        // IF shape 0 Soft, 1 Normal, 2 Sharp
    int IfShift = 0;        // IF shift in force, Hz (derived)
    int InGain = 0;         // input gain, dB, -40..40
    int WaterGainPos = 0;   // waterfall gain position, -40..40
    int ModGainPos = 0;     // microphone gain position, -40..40
    int OutGainPos = 0;     // transmit output gain, dB, -40..40
    int FreqIQ = -12000;    // I/Q offset, Hz, -24000..24000
    bool TxOsc = false;     // transmit the test oscillator instead of the microphone
    int OscFreq = 10;       // test oscillator tone, 100 Hz units, 1..60
    int SpecHeight = 60;    // spectrum pane height, pixels
    bool DragTune = false;  // follow-the-mouse tuning
    bool FillSpec = true;   // spectrum drawn filled
    int WFColor = 5;        // palette 0..5
    int RF_GAIN = 3;        // RF gain choice 0..3
    std::string RxInput;    // capture device of the I/Q pair from the radio
    std::string RxOutput;   // speaker device
    std::string TxInput;    // microphone device
    std::string TxOutput;   // playback device of the I/Q pair to the radio
    bool Transmitting = false; // PTT on, or an antenna-tuner run in progress

    // Window geometry.
    int MainTop = 0;
    int MainLeft = 0;
    int MainWidth = 660;
    int MainHeight = 600;
    bool MainMaxmum = false;
    int MinHeight = 0;      // smallest height showing bars and status bar; 0 until computed
    bool Form1MostTop = false;
    bool MostTopChanged = false;

    bool NR = false;        // noise reduction on
    bool AN = false;        // auto-notch on
    bool N3D = false;       // "3D" stereo on
    int GainPos = -150;     // AF gain slider, -150..150
    int SqlPos = -150;      // squelch slider, -150..150; -150 holds the squelch open
    double KeyLevel = 0.0;  // CW carrier level: 0.5 while keyed or tuning, else 0
    bool WheelAccs = true;
    bool WheelInv = false;
    bool AudioMeter = true;
    int SpecOldNum = 2;     // old spectrum traces 0..2
    int BeepVol = 5;        // entry-beep level 0..20
    TColor OnColor = 0xFFFFFF;
    TColor OffColor = 0x404040;
    TColor FillColor = 0x808080;
    TColor BackColor = 0x000000;
    int ButtonColor = 0;    // tool-button colour set 0..4
    int ImagesPerColor = 80;
    bool Seg7Back = true;
    bool ToolDisp = true;   // operate bar visible
    bool ToolSet = true;    // settings bar visible
    bool TuneArea = false;  // false: -24000..+24000 Hz of I/Q offset; true: -24000..0
    bool RawLoop = true;    // raw playback in a loop
    std::FILE* RawRecFile = nullptr;  // raw I/Q recording being written
    std::FILE* RawPlayFile = nullptr; // raw I/Q file being played
    int ListTop = 0;
    int ListLeft = 0;
    int ListWidth = 700;
    int ListHeight = 300;
    bool ListMaxmum = false;
    bool ListShow = false;
    std::array<int, kColumnCount> ColumnWidth{100, 100, 50, 80, 50, 50, 50, 50, 50, 50, 50};
    bool ToolbarPos = false; // tool bars at the bottom (true) or at the top (false)

    // The operating frequency: what the readout shows and what is transmitted on.
    int OperatingFreq() const { return FreqVesk + FreqIQ; }
};

// Block geometry of the transceiver: 50 ms of 48 kHz stereo 16-bit frames.
inline constexpr int kFramesPerBlock = 2400;   // input frames per block
inline constexpr int kAudioPerBlock = 1200;    // receiver audio samples per block (24 kHz)
inline constexpr int kBlockSamples = kFramesPerBlock * 2;     // interleaved 16-bit samples
inline constexpr int kBlockBytes = kBlockSamples * 2;         // 9600 bytes
inline constexpr int kSpecBins = 2048;

// Working values of the main program that several parts share. One object, owned by the main
// window; Reset() gives the state of a fresh start.
struct TSharedState {
    int TX_PWR = 0;            // transmit power choice 0..2 (persisted)
    int StepHz = 10;           // tuning step in Hz for STEP
    bool TuneLock = false;     // tuning locked (transmit, tuner run, a wheel step in progress)
    bool TxIndicator = false;  // transmit lamp on
    bool SpectrumPainting = false;
    bool SqlOpen = false;      // the receiver's squelch is open
    bool SpeakerForce = false; // speaker gate
    bool SpeakerWasOpen = false;
    int WheelCount = 0;        // wheel notches since the last receive block
    int WheelMult = 1;         // that count + 1
    int BeepCount = 0;         // entry beep still to sound, in samples
    double BeepFreq = 0.0;
    double BeepPhase = 0.0;
    double AfPeak = 0.0;       // largest recorded audio sample of the block
    double SMeterDb = 0.0;     // level of the block for the meter
    std::array<std::array<double, kBlockSamples>, 2> SpecBlock{}; // block the spectrum is made of
    std::array<double, kAudioPerBlock> RecordBlock{};  // samples for the audio recorder
    int RecordCount = 0;       // valid samples in RecordBlock (1200 receiving, 400 transmitting)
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
    std::string KeyEntry;      // keyboard frequency entry in progress
    std::FILE* WavRecFile = nullptr; // WAV recording being written

    void Reset() { *this = TSharedState{}; }
};

// Puts every option that indexes a table or reaches a filter designer back into its range.
// Used wherever options come from outside: the settings file, a raw-file header, a memory row.
void SanitizeOptions(MainWindowState& s, int& txPwr);
