// The tuning model: the operating frequency is the radio's dial (FreqVesk) plus the receiver's
// I/Q offset (FreqIQ). Steps and wheel notches move only the offset, until the receiver's
// passband would cross the edge of the tuning area: then the dial is retuned by almost a whole
// area and the offset jumps to the other edge. Also here: the clamp into the narrow area, the
// keyboard entry of a frequency in MHz with its cue tones, and the wheel's notch counting.
//
// Plain C++ over the option state, the shared values and the serial link; the readout is
// reached through ITuningHost.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "radio/serial_link.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

// Step sizes in Hz for STEP 0..8.
inline constexpr std::array<int, 9> kStepTable = {1, 10, 100, 500, 1000, 5000, 9000, 10000, 20000};
// The step for STEP; an unknown choice gives the 10 Hz step.
int StepHzOf(int step);

// The captured band around the dial: offsets -24000..+24000 Hz.
inline constexpr int kTuneAreaBottom = -24000;  // Hz, both areas
inline constexpr int kFullAreaTop = 24000;      // Hz
inline constexpr int kNarrowAreaTop = 0;        // Hz
inline constexpr int kFullAreaWidth = 48000;    // Hz
inline constexpr int kNarrowAreaWidth = 24000;  // Hz
inline constexpr int kEntryMinHz = 30000;       // lowest frequency accepted by typing (0.03 MHz)
inline constexpr int kEntryMaxHz = 34999990;    // highest (34.99999 MHz)
inline constexpr double kEntrySaneMhz = 1000.0; // a typed value is converted only below this
inline constexpr int kWheelNotch = 120;         // angle delta of one wheel notch

// The wheel message the window dispatches for each notch: the high 16 bits of its WParam are
// the signed wheel delta, the low ones the key state (a bit for each modifier and button held).
inline constexpr unsigned WM_MOUSEWHEEL = 522;
inline constexpr unsigned kWheelLeftButton = 0x0001;
inline constexpr unsigned kWheelRightButton = 0x0002;
inline constexpr unsigned kWheelShift = 0x0004;
inline constexpr unsigned kWheelControl = 0x0008;
inline constexpr unsigned kWheelMiddleButton = 0x0010;
inline constexpr unsigned kWheelExtraButton1 = 0x0020;
inline constexpr unsigned kWheelExtraButton2 = 0x0040;

// Virtual-key codes the keyboard entry understands.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyDigit0 = 48; // main keyboard digits 48..57
inline constexpr int kKeyDigit9 = 57;
inline constexpr int kKeyPad0 = 96; // numeric pad digits 96..105
inline constexpr int kKeyPad9 = 105;
inline constexpr int kKeyPadPoint = 110; // the numeric pad's point (or comma)
inline constexpr int kKeyPoint = 190;    // the main keyboard's point

// Entry cues, played by the receive chain: a 1 kHz click, a longer 1 kHz accept, a 500 Hz error.
enum TBeepKind : int { BEEP_CLICK = 1, BEEP_ACCEPT = 2, BEEP_ERROR = 3 };
struct TBeepCue {
    double Freq; // Hz
    int Count;   // receiver audio samples at 24 kHz
};
inline constexpr TBeepCue kClickCue{1000.0, 1200};  // 50 ms
inline constexpr TBeepCue kAcceptCue{1000.0, 2400}; // 100 ms
inline constexpr TBeepCue kErrorCue{500.0, 1200};   // 50 ms

// What the tuning model needs from the window.
class ITuningHost {
public:
    virtual ~ITuningHost() = default;
    // The readout shows text (a readout text of FreqToText, or an entry display text).
    virtual void ShowFreq(const std::string& text) = 0;
};

struct TTuningContext {
    MainWindowState& State;
    TSharedState& Shared;
    TSerialLink& Link;
    ITuningHost& Host;
};

// How far the receiver's passband reaches above and below FreqIQ, Hz.
int PassbandAbove(const MainWindowState& s);
int PassbandBelow(const MainWindowState& s);

// The readout shows the operating frequency.
void ShowOperatingFreq(TTuningContext& c);

// A wheel message: ignored while keyState is not 0 (a modifier or a mouse button held); else
// the notch is counted and tuned. delta is the wheel delta, 16-bit signed; 0 counts as down.
void WheelMessage(TTuningContext& c, unsigned keyState, std::int16_t delta);
// One wheel notch: snap onto the step grid, then one step up or down (none down after a snap).
void WheelTune(TTuningContext& c, std::int16_t delta);
// One step of FreqIQ (times WheelMult with acceleration). Where the passband reaches the area's
// edge the dial is retuned and the operating frequency still moves by the step, onto its grid.
void StepUp(TTuningContext& c);
void StepDown(TTuningContext& c);
// In the narrow area, keeps the passband's top at or below the area's top edge.
void ClampToTuneArea(MainWindowState& s);

// One key of the keyboard entry (virtual-key code).
void KeyFreqEntry(TTuningContext& c, int key);
// The entry ends: empty text, no point.
void ClearKeyEntry(TSharedState& shared);
// Starts an entry cue (BEEP_CLICK, BEEP_ACCEPT, BEEP_ERROR); it replaces one that sounds.
void StartBeep(TSharedState& shared, int kind);

// Turns the angle deltas of wheel events into notches of kWheelNotch: a high-resolution wheel
// or a touchpad sends smaller deltas, which add up to one notch per 120.
class TWheelAccumulator {
public:
    // The whole notches the delta completes: positive up, negative down.
    int Add(int angleDelta);
    void Reset() { residue_ = 0; }

private:
    int residue_ = 0;
};
