#include "radio/tuning_model.h"

#include <algorithm>
#include <cmath>

#include "common/freq_text.h"
#include "radio/radio_commands.h"

namespace {

// The step in force; never 0, since the grid arithmetic divides by it.
int StepOf(const TSharedState& shared) {
    return std::max(1, shared.StepHz);
}

int AreaTop(const MainWindowState& s) {
    return s.TuneArea ? kNarrowAreaTop : kFullAreaTop;
}

int AreaWidth(const MainWindowState& s) {
    return s.TuneArea ? kNarrowAreaWidth : kFullAreaWidth;
}

bool RawFileOpen(const MainWindowState& s) {
    return s.RawRecFile != nullptr || s.RawPlayFile != nullptr;
}

// The step of one notch: times the wheel multiplier while acceleration is on.
int AcceleratedStep(const TTuningContext& c) {
    const int mult = c.State.WheelAccs ? std::max(1, c.Shared.WheelMult) : 1;
    return StepOf(c.Shared) * mult;
}

// The operating frequency down onto the step grid.
void SnapDown(TTuningContext& c) {
    const int step = StepOf(c.Shared);
    c.State.FreqIQ = c.State.OperatingFreq() / step * step - c.State.FreqVesk;
}

// The offsets that keep the receiver's passband inside the tuning area, Hz.
int PassbandLowest(const MainWindowState& s) {
    return kTuneAreaBottom + PassbandBelow(s);
}

int PassbandHighest(const MainWindowState& s) {
    return AreaTop(s) - PassbandAbove(s);
}

// The receiver on the operating frequency aim (Hz) from the dial in force, snapped onto the
// step grid; a passband that would still cross an edge (a step larger than the room the retune
// made) stops at that edge.
void AimAt(TTuningContext& c, int aim) {
    MainWindowState& s = c.State;
    s.FreqIQ = aim - s.FreqVesk;
    SnapDown(c);
    s.FreqIQ = std::max(std::min(s.FreqIQ, PassbandHighest(s)), PassbandLowest(s));
}

// The passband has reached the top of the area: the dial goes up by almost an area and the
// receiver lands on aim, so the operating frequency moves by the step wherever in the band it
// sat. While a raw file records or plays, or where the radio's range ends, the receiver stops
// at the edge instead.
void RetuneUp(TTuningContext& c, int aim) {
    MainWindowState& s = c.State;
    if (RawFileOpen(s) ||
        !SendDialFreq(s, c.Shared, c.Link, s.FreqVesk + AreaWidth(s) - s.IfBwHz)) {
        s.FreqIQ = PassbandHighest(s);
        return;
    }
    AimAt(c, aim);
}

// The same at the bottom of the area: the dial goes down by almost an area.
void RetuneDown(TTuningContext& c, int aim) {
    MainWindowState& s = c.State;
    if (RawFileOpen(s) ||
        !SendDialFreq(s, c.Shared, c.Link, s.FreqVesk - AreaWidth(s) + s.IfBwHz)) {
        s.FreqIQ = PassbandLowest(s);
        return;
    }
    AimAt(c, aim);
}

// A typed frequency in MHz. The dial it needs is checked before anything changes, so the
// window never shows a frequency the radio was not tuned to.
void AcceptEntry(TTuningContext& c, double mhz) {
    MainWindowState& s = c.State;
    // The range is checked on the whole hertz: the decimals are summed in floating point, so
    // a typed 34.99999 may come out a hair above 34.99999.
    const bool sane = mhz > 0.0 && mhz < kEntrySaneMhz;
    const int hz = sane ? static_cast<int>(std::trunc(mhz * 1000000.0 + 0.1)) : 0;
    if (hz < kEntryMinHz || hz > kEntryMaxHz) {
        StartBeep(c.Shared, BEEP_ERROR);
    } else {
        const int dial = hz - s.FreqIQ;
        if (dial < kFreqVeskMin || dial > kFreqVeskMax) {
            StartBeep(c.Shared, BEEP_ERROR);
        } else {
            StartBeep(c.Shared, BEEP_ACCEPT);
            s.FreqVesk = dial;
            SendDialFreq(s, c.Shared, c.Link, s.FreqVesk);
        }
    }
    ShowOperatingFreq(c);
}

// Ends the entry with its value: accepted when it is not 0; a value of 0 gives the error cue
// when the entry finished itself (its sixth decimal), and the readout shows the frequency again.
void FinishEntry(TTuningContext& c, bool finishedItself) {
    const double mhz = ParseDecimal(c.Shared.KeyEntry);
    if (mhz != 0.0) {
        AcceptEntry(c, mhz);
    } else {
        if (finishedItself)
            StartBeep(c.Shared, BEEP_ERROR);
        ShowOperatingFreq(c);
    }
    ClearKeyEntry(c.Shared);
}

} // namespace

int StepHzOf(int step) {
    if (step < 0 || step >= static_cast<int>(kStepTable.size()))
        return kStepTable[1];
    return kStepTable[static_cast<std::size_t>(step)];
}

int PassbandAbove(const MainWindowState& s) {
    switch (s.Mode) {
    case MODE_LSB:
        return 0;
    case MODE_USB:
        return s.IfBwHz;
    default:
        return s.IfBwHz / 2;
    }
}

int PassbandBelow(const MainWindowState& s) {
    switch (s.Mode) {
    case MODE_LSB:
        return s.IfBwHz;
    case MODE_USB:
        return 0;
    default:
        return s.IfBwHz / 2;
    }
}

void ShowOperatingFreq(TTuningContext& c) {
    c.Host.ShowFreq(FreqToText(c.State.OperatingFreq()));
}

void WheelMessage(TTuningContext& c, unsigned keyState, std::int16_t delta) {
    if (keyState != 0)
        return;
    ++c.Shared.WheelCount;
    WheelTune(c, delta);
}

void WheelTune(TTuningContext& c, std::int16_t delta) {
    if (c.Shared.TuneLock)
        return;
    c.Shared.TuneLock = true;
    struct TUnlock {
        bool& lock;
        ~TUnlock() { lock = false; }
    } unlock{c.Shared.TuneLock};

    MainWindowState& s = c.State;
    const int step = StepOf(c.Shared);
    bool snapped = false;
    if (s.OperatingFreq() % step != 0) {
        SnapDown(c);
        snapped = true;
    }
    const std::int16_t d = s.WheelInv ? static_cast<std::int16_t>(-delta) : delta;
    if (d > 0)
        StepUp(c);
    else if (!snapped)
        StepDown(c);
    else if (s.FreqIQ <= PassbandLowest(s))
        RetuneDown(c, s.OperatingFreq()); // the snap, the notch's move down, crossed the edge
    ShowOperatingFreq(c);
    ClearKeyEntry(c.Shared);
}

void StepUp(TTuningContext& c) {
    MainWindowState& s = c.State;
    const int step = AcceleratedStep(c);
    const int aim = s.OperatingFreq() + step;
    s.FreqIQ += step;
    if (s.FreqIQ < PassbandHighest(s))
        return;
    RetuneUp(c, aim);
}

void StepDown(TTuningContext& c) {
    MainWindowState& s = c.State;
    const int step = AcceleratedStep(c);
    const int aim = s.OperatingFreq() - step;
    s.FreqIQ -= step;
    if (s.FreqIQ > PassbandLowest(s))
        return;
    RetuneDown(c, aim);
}

void ClampToTuneArea(MainWindowState& s) {
    if (s.TuneArea && s.FreqIQ >= -PassbandAbove(s))
        s.FreqIQ = -PassbandAbove(s);
}

void ClearKeyEntry(TSharedState& shared) {
    shared.KeyEntry.clear();
    shared.KeyEntryDot = false;
}

void StartBeep(TSharedState& shared, int kind) {
    const TBeepCue cue = kind == BEEP_ACCEPT  ? kAcceptCue
                         : kind == BEEP_ERROR ? kErrorCue
                                              : kClickCue;
    shared.BeepFreq = cue.Freq;
    shared.BeepCount = cue.Count;
    shared.BeepPhase = 0.0;
}

void KeyFreqEntry(TTuningContext& c, int key) {
    MainWindowState& s = c.State;
    TSharedState& sh = c.Shared;
    if (sh.TuneLock || RawFileOpen(s))
        return;

    // The key itself.
    if ((key == kKeyPoint || key == kKeyPadPoint) && !sh.KeyEntryDot) {
        sh.KeyEntryDot = true;
        sh.KeyEntry += '.';
        StartBeep(sh, BEEP_CLICK);
    } else if (key == kKeyEscape) {
        if (!sh.KeyEntry.empty()) {
            ClearKeyEntry(sh);
            StartBeep(sh, BEEP_CLICK);
            ShowOperatingFreq(c);
        }
    } else if (key == kKeyBackspace) {
        if (!sh.KeyEntry.empty()) {
            if (sh.KeyEntry.back() == '.')
                sh.KeyEntryDot = false;
            sh.KeyEntry.pop_back();
        }
        StartBeep(sh, BEEP_CLICK);
        if (sh.KeyEntry.empty())
            ShowOperatingFreq(c);
    } else if (key == kKeyEnter) {
        if (!sh.KeyEntry.empty())
            FinishEntry(c, false);
        ClearKeyEntry(sh);
    } else {
        if (key > kKeyDigit9)
            key -= kKeyPad0 - kKeyDigit0; // numeric pad digits
        if (key >= kKeyDigit0 && key <= kKeyDigit9) {
            StartBeep(sh, BEEP_CLICK);
            sh.KeyEntry += static_cast<char>(key);
        }
    }

    // What the entry now shows, or how it ends.
    if (sh.KeyEntry.empty())
        return;
    const std::string r = FormatFreqText(sh.KeyEntry);
    if (r == kEntryTooManyMhzDigits) {
        StartBeep(sh, BEEP_ERROR);
        ShowOperatingFreq(c);
        ClearKeyEntry(sh);
    } else if (r == kEntryComplete) {
        FinishEntry(c, true);
    } else {
        c.Host.ShowFreq(r);
    }
}

int TWheelAccumulator::Add(int angleDelta) {
    residue_ += angleDelta;
    const int notches = residue_ / kWheelNotch;
    residue_ -= notches * kWheelNotch;
    return notches;
}
