/*
 * Brings options read from outside back into range, either by replacing a bad value with a
 * fallback or by clamping it to the nearest end.
 */
#include "state/sanitize_options.h"

#include <algorithm>

namespace {

// Returns v when it lies in lo..hi, else fallback.
int InRangeOr(int v, int lo, int hi, int fallback) {
    return v >= lo && v <= hi ? v : fallback;
}

} // namespace

void SanitizeOptions(MainWindowState& s, int& txPwr) {
    // A default-built state supplies the fallbacks, which are the values of a fresh start.
    const MainWindowState start;
    s.Mode = InRangeOr(s.Mode, 0, kModeCount - 1, start.Mode);
    s.STEP = InRangeOr(s.STEP, 0, kStepCount - 1, start.STEP);
    s.RF_GAIN = InRangeOr(s.RF_GAIN, 0, kRfGainCount - 1, start.RF_GAIN);
    txPwr = InRangeOr(txPwr, 0, kTxPwrCount - 1, 0);
    s.WFColor = InRangeOr(s.WFColor, 0, kWfColorCount - 1, start.WFColor);
    s.SpecOldNum = InRangeOr(s.SpecOldNum, 0, kSpecOldCount - 1, start.SpecOldNum);
    s.ButtonColor = InRangeOr(s.ButtonColor, 0, kButtonColorCount - 1, start.ButtonColor);

    // These three fall back to 0, not to their start values (IF_BW and AGC start at 1).
    s.IF_BW = InRangeOr(s.IF_BW, 0, kIfBwCount - 1, 0);
    s.AF_FIL = InRangeOr(s.AF_FIL, 0, kAfFilCount - 1, 0);
    s.AGC = InRangeOr(s.AGC, 0, kAgcCount - 1, 0);
    s.USerIFBW = InRangeOr(s.USerIFBW, 1, 200, start.USerIFBW);
    // The two edges are judged as a pair and reset together; e.g. 50 and 40 become 3 and 60,
    // because a low edge not below the high one is refused.
    if (s.UserAFL < 0 || s.UserAFL > 99 || s.UserAFH < 1 || s.UserAFH > 100 ||
        s.UserAFL >= s.UserAFH) {
        s.UserAFL = start.UserAFL;
        s.UserAFH = start.UserAFH;
    }

    // Gains, sliders, pitch, shape and beep level are clamped instead, e.g. InGain 55 becomes 40.
    s.GainPos = std::clamp(s.GainPos, -150, 150);
    s.SqlPos = std::clamp(s.SqlPos, -150, 150);
    s.InGain = std::clamp(s.InGain, -40, 40);
    s.WaterGainPos = std::clamp(s.WaterGainPos, -40, 40);
    s.ModGainPos = std::clamp(s.ModGainPos, -40, 40);
    s.OutGainPos = std::clamp(s.OutGainPos, -40, 40);
    s.PitchCW = std::clamp(s.PitchCW, 1, 30);
    s.ShapeIF = std::clamp(s.ShapeIF, 0, 2);
    s.BeepVol = std::clamp(s.BeepVol, 0, 20);

    // An out-of-range dial or offset is replaced, not clamped, e.g. FreqIQ 30000 becomes -12000.
    s.FreqVesk = InRangeOr(s.FreqVesk, kFreqVeskMin, kFreqVeskMax, start.FreqVesk);
    s.FreqIQ = InRangeOr(s.FreqIQ, -kFreqIqLimit, kFreqIqLimit, start.FreqIQ);
}
