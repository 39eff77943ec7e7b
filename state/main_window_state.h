// The transceiver's model, as plain data (this folder): the option encodings and limits
// (option_codes.h), the main window's option state (this file), the block geometry
// (block_geometry.h), the working values several parts share (shared_state.h) and the
// sanitiser of options read from outside (sanitize_options.h). Plain C++; uses only common/
// and platform/app/color.h.
//
// TForm1 derives from MainWindowState, so every part of the program reads `Form1->FreqVesk`;
// logic that only needs the options takes the struct alone and is tested without a window.
// The start values below are the ones a fresh start without a settings file has.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/app/color.h"
#include "state/option_codes.h"

// A dial frequency plus an I/Q offset, Hz, computed wide and held within the int range, so that
// no pair of values can overflow (dials and offsets in their ranges never come near its ends).
constexpr int DialPlusOffset(int dial, int offset) {
    const long long sum = static_cast<long long>(dial) + offset;
    return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

// What the radio was last sent on the open port, one value per command (the dial in Hz, RF_GAIN,
// RadioMode); kRadioUntold until such a line went out since the port opened.
inline constexpr int kRadioUntold = -1;
struct TRadioTold {
    int Dial = kRadioUntold;
    int RfGain = kRadioUntold;
    int Mode = kRadioUntold;
};

struct MainWindowState {
    // Sound devices, serial port and sample format. Device names are as the device dialog lists
    // them; empty (or the dialog's default entry) means the system's default device.
    std::string ComNoStr; // serial port as listed, e.g. "/dev/ttyUSB0"
    bool ComOpen = false; // the serial port is open
    bool ComBusy = false; // a command was sent; its echo and reply are awaited
    TRadioTold RadioTold; // what the radio on the port has been sent
    // A run of radio lines with waits between them is in progress (a transmit or tune sequence,
    // a sync of the radio with the window): no other such run starts inside its waits.
    bool RadioSequence = false;
    // The settings file exists but could not be read whole, or the settings folder cannot be
    // used: this is not a first start, so no port is chosen for the user, and the file is not
    // written over at the close.
    bool SettingsUnreadable = false;
    // Of those, the settings folder cannot be used (so the file was not even looked for).
    bool SettingsFolderUnusable = false;
    double SampleRate = 48000.0; // Hz, always 48000

    // Receiver options and the values derived from them.
    int IF_BW = 1;             // IF filter choice 0..4
    int AF_FIL = 0;            // AF filter choice 0..2
    int IfBwHz = 0;            // IF bandwidth in force, Hz (derived)
    int USerIFBW = 30;         // user IF bandwidth, 100 Hz units, 1..200 (1..100 in LSB/USB)
    int UserAFL = 3;           // user AF low edge, 100 Hz units
    int UserAFH = 60;          // user AF high edge, 100 Hz units
    double AfLowKHz = 0.0;     // AF low edge in force, kHz (derived)
    double AfHighKHz = 0.0;    // AF high edge in force, kHz (derived)
    int FreqVesk = 14212000;   // radio dial frequency, Hz, 30000..34999990, multiple of 10
    int Mode = MODE_USB;       // demodulation mode 0..4
    int RadioMode = MODE_USB;  // mode sent to the radio; CW during an antenna-tuner run
    int AGC = 1;               // AGC choice 0 Fast, 1 Middle, 2 Slow
    int STEP = 1;              // tuning step choice 0..8
    int PitchCW = 8;           // CW tone, 100 Hz units, 1..30
    int IfSections = 0;        // IF filter sections in force: 2, 6 or 10 (derived)
    int ShapeIF = 1;           // IF shape 0 Soft, 1 Normal, 2 Sharp
    int IfShift = 0;           // IF shift in force, Hz (derived)
    int InGain = 0;            // input gain, dB, -40..40
    int WaterGainPos = 0;      // waterfall gain position, -40..40
    int ModGainPos = 0;        // microphone gain position, -40..40
    int OutGainPos = 0;        // transmit output gain, dB, -40..40
    int FreqIQ = -12000;       // I/Q offset, Hz, -24000..24000
    bool TxOsc = false;        // transmit the test oscillator instead of the microphone
    int OscFreq = 10;          // test oscillator tone, 100 Hz units, 1..60
    int SpecHeight = 60;       // spectrum pane height, pixels
    bool DragTune = false;     // follow-the-mouse tuning
    bool FillSpec = true;      // spectrum drawn filled
    int WFColor = 5;           // palette 0..5
    int RF_GAIN = 3;           // RF gain choice 0..3
    std::string RxInput;       // capture device of the I/Q pair from the radio
    std::string RxOutput;      // speaker device
    std::string TxInput;       // microphone device
    std::string TxOutput;      // playback device of the I/Q pair to the radio
    bool Transmitting = false; // PTT on, or an antenna-tuner run in progress

    // Window geometry.
    int MainTop = 0;
    int MainLeft = 0;
    int MainWidth = 660;
    int MainHeight = 600;
    bool MainMaxmum = false;
    int MinHeight = 0; // smallest height showing bars and status bar; 0 until computed
    bool Form1MostTop = false;
    bool MostTopChanged = false;

    bool NR = false;       // noise reduction on
    bool AN = false;       // auto-notch on
    bool N3D = false;      // "3D" stereo on
    int GainPos = -150;    // AF gain slider, -150..150
    int SqlPos = -150;     // squelch slider, -150..150; -150 holds the squelch open
    double KeyLevel = 0.0; // CW carrier level: 0.5 while keyed or tuning, else 0
    bool WheelAccs = true;
    bool WheelInv = false;
    bool AudioMeter = true;
    int SpecOldNum = 2; // old spectrum traces 0..2
    int BeepVol = 5;    // entry-beep level 0..20
    TColor OnColor = 0xFFFFFF;
    TColor OffColor = 0x404040;
    TColor FillColor = 0x808080;
    TColor BackColor = 0x000000;
    int ButtonColor = 0; // tool-button colour set 0..4
    int ImagesPerColor = 80;
    bool Seg7Back = true;
    bool ToolDisp = true;             // operate bar visible
    bool ToolSet = true;              // settings bar visible
    bool TuneArea = false;            // false: -24000..+24000 Hz of I/Q offset; true: -24000..0
    bool RawLoop = true;              // raw playback in a loop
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
    int OperatingFreq() const { return DialPlusOffset(FreqVesk, FreqIQ); }
};
