/*
 * Reads and writes the analyser's settings through TIniFile. Loading reads each key with a
 * default-constructed TAnalyserSettings as the fallback and then limits the ranges. Saving loads
 * the existing file first, so that keys it does not write stay, and refuses when that file is
 * present but unreadable. Both return whether the file may be written over.
 */
#include "analyser/core/analyser_ini.h"

#include "platform/app/ini_file.h"

#include <algorithm>

namespace {

constexpr const char* kForm = "Form";
constexpr const char* kWave = "Wave";

} // namespace

bool LoadAnalyzerIni(TAnalyserSettings& s, const std::string& path) {
    TIniFile ini;
    // A missing file gives the start values; one that is there (or cannot even be looked for)
    // but cannot be read whole gives them too, and the caller must not write over it.
    const bool readable = ini.Load(path) || NothingAt(path);
    // A fresh settings object supplies the fallback for every key, so the start values are defined
    // only in TAnalyserSettings.
    const TAnalyserSettings d;
    s.MainTop = ini.ReadInteger(kForm, "MainTop", d.MainTop);
    s.MainLeft = ini.ReadInteger(kForm, "MainLeft", d.MainLeft);
    s.AnaMode = ini.ReadBool(kForm, "AnaMode", d.AnaMode);
    s.WaveInName = ini.ReadString(kWave, "WaveInName", d.WaveInName);
    s.InpSigType = ini.ReadInteger(kWave, "InpSigType", d.InpSigType);
    s.FmDetCh = ini.ReadBool(kWave, "FmDetCh", d.FmDetCh);
    s.IqBandWidth = ini.ReadBool(kWave, "IqBandWidth", d.IqBandWidth);
    s.IqSwap = ini.ReadBool(kWave, "IqSwap", d.IqSwap);
    s.InpGainPos = ini.ReadInteger(kWave, "InpGainPos", d.InpGainPos);
    s.OutLevPos = ini.ReadInteger(kWave, "OutLevPos", d.OutLevPos);
    s.SqlLevPos = ini.ReadInteger(kWave, "SqlLevPos", d.SqlLevPos);
    s.InvFreqPos = ini.ReadInteger(kWave, "InvFreqPos", d.InvFreqPos);

    // Any out-of-range signal type falls back to FM voice.
    if (s.InpSigType < kInputFmVoice || s.InpSigType > kInputIq) {
        s.InpSigType = kInputFmVoice;
    }
    // For example, a stored gain of 35 becomes 20 and -25 becomes -20.
    s.InpGainPos = std::clamp(s.InpGainPos, -20, 20);
    s.OutLevPos = std::clamp(s.OutLevPos, -40, 40);
    s.SqlLevPos = std::clamp(s.SqlLevPos, 0, 40);
    s.InvFreqPos = std::clamp(s.InvFreqPos, 0, 30);
    return readable;
}

std::string AnalyzerFolderUnusableText(const std::string& problem) {
    return "The settings folder can not be used (" + problem +
           "). The settings are not read, and nothing is saved in this run.";
}

bool SaveAnalyzerIni(const std::string& path, const TAnalyserSettings& s,
                     const TAnalyserControls& controls, int windowTop, int windowLeft,
                     std::string& error) {
    TIniFile ini;
    // This is the same test as in loading, so a file that loaded as unreadable is never replaced.
    if (!ini.Load(path) && !NothingAt(path)) {
        // Writing over a file that could not be read would lose its other keys.
        error = "the old file cannot be read, so it is left as it is";
        return false;
    }
    ini.WriteInteger(kForm, "MainTop", windowTop);
    ini.WriteInteger(kForm, "MainLeft", windowLeft);
    // WaveInIndex and AnaMode are not written.
    ini.WriteString(kWave, "WaveInName", s.WaveInName);
    ini.WriteInteger(kWave, "InpSigType", s.InpSigType);
    ini.WriteBool(kWave, "FmDetCh", s.FmDetCh);
    ini.WriteBool(kWave, "IqBandWidth", s.IqBandWidth);
    ini.WriteBool(kWave, "IqSwap", s.IqSwap);
    ini.WriteInteger(kWave, "InpGainPos", s.InpGainPos);
    // The three track-bar keys come from Controls, where the window moves them; the Settings
    // fields only seed Controls at Start.
    ini.WriteInteger(kWave, "OutLevPos", controls.VolumePos);
    ini.WriteInteger(kWave, "SqlLevPos", controls.SquelchPos);
    ini.WriteInteger(kWave, "InvFreqPos", controls.InversionPos);
    // Save fills error on failure.
    return ini.Save(path, error);
}
