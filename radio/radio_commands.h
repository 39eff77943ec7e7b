// The command lines the program sends to the radio, their builders and their senders.
// Every line is 8-bit ASCII text beginning "AL~", arguments as decimal digits right after the
// command, ended by CR LF. A builder returns nothing for an argument the radio cannot take, so
// such a line is never sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "radio/serial_link.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

inline constexpr std::string_view kDialPrefix = "AL~RW_RXF";     // + 8 digits, Hz
inline constexpr std::string_view kRfGainPrefix = "AL~RW_RFG0";  // + RF_GAIN 0..3
inline constexpr std::string_view kModePrefix = "AL~RW_RFM";     // + 2-digit mode code
inline constexpr std::string_view kTxPowerPrefix = "AL~RW_PWR0"; // + TX_PWR 0..2
inline constexpr const char* kPttOnLine = "AL~RW_PTT01\r\n";
inline constexpr const char* kPttOffLine = "AL~RW_PTT00\r\n";
inline constexpr const char* kTuneLine = "AL~RS_TUN\r\n";
inline constexpr double kTxCarrierHz = 12000.0;

// Sets a flag for a scope and clears it however the scope is left (a run's re-entry guard).
struct TFlagScope {
    bool& flag;
    explicit TFlagScope(bool& f) : flag(f) { flag = true; }
    ~TFlagScope() { flag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;
};

// Dial line for hz, which must be a multiple of 10 in kFreqVeskMin..kFreqVeskMax.
std::optional<std::string> DialFreqLine(int hz);
// RF gain line for 0 "0dB", 1 "-10dB", 2 "-20dB", 3 "+10dB".
std::optional<std::string> RfGainLine(int gain);
// TX power line for 0 "High", 1 "Low", 2 "S-Low".
std::optional<std::string> TxPowerLine(int power);
// The radio's code of a mode: AM "04", FM "05", CW "02", LSB "01", USB "00"; "04" otherwise.
const char* RadioModeCode(int radioMode);
// Mode line for RadioMode (any value; unknown ones are sent as AM).
std::string ModeLine(int radioMode);

// Tunes the radio's dial to hz rounded down to 10 Hz and keeps the remainder: while receiving
// in FreqIQ (and FreqVesk becomes the rounded dial), while transmitting in TxCarrierOffset
// (12000 + remainder; FreqVesk and FreqIQ stay). False, with nothing sent or changed, when hz is
// outside 30000..34999990. Does not wait for the link; a line a busy link drops while receiving
// is left pending and FreqVesk goes out when the link is next free and not transmitting (a dial
// line that goes out meanwhile drops it).
bool SendDialFreq(MainWindowState& s, TSharedState& shared, TSerialLink& link, int hz);

// A dial line is pending: dropped by a busy link, to go out when the link is free.
bool DialPending(const TSerialLink& link);

// While a raw file plays the radio is told nothing: the dial, RF gain, mode and power senders
// send no line (the model values still change); the stop sends what the radio has not been
// told (SendChangedRadioState). The PTT-off line is never held.
bool RadioHeld(const MainWindowState& s);

// Sends the RF gain. False, with nothing sent, while transmitting, while a file plays or for a
// gain outside 0..3. Does not wait for the link.
bool SendRfGain(MainWindowState& s, TSerialLink& link, int gain);

// Waits for the link, then sends the mode of RadioMode (nothing while a file plays). Always
// true.
bool SendMode(MainWindowState& s, TSerialLink& link);

// Sends the TX power; false, with nothing sent, for a power outside 0..2, while a file plays or
// for a dropped line. Does not wait for the link.
bool SendTxPower(MainWindowState& s, TSerialLink& link, int power);

// Keys (true) or unkeys the transmitter; false when the line was dropped. Does not wait.
bool SendPtt(MainWindowState& s, TSerialLink& link, bool on);

// Starts the radio's antenna tuner and presets the reply wait to kTunerReplyPreset, so the
// exchange may take 601 polls; false when the line was dropped. Does not wait.
bool SendTune(MainWindowState& s, TSerialLink& link);

// Brings the radio in step with the window after the port opened: PTT off (a radio left keyed
// by an earlier run), then dial FreqVesk, RF_GAIN and the mode, waiting for the link before
// each; while a raw file plays only the PTT off (its stop sends the rest). The steps still to
// come are left out once the host abandons its waits (the program is ending). Nothing inside
// the waits of another run of radio lines (RadioSequence), which it holds itself while it runs.
void SendRadioState(MainWindowState& s, TSharedState& shared, TSerialLink& link);

// Brings the radio back to the window after a raw file played: the dial FreqVesk, RF_GAIN and
// RadioMode, each only when it differs from what the radio was last told (s.RadioTold), waiting
// for the link before each. Nothing while a file plays (checked after every wait), while
// transmitting, without a port, or inside the waits of another run of radio lines
// (RadioSequence), which it holds itself while it runs.
void SendChangedRadioState(MainWindowState& s, TSharedState& shared, TSerialLink& link);
