// The analyser's settings file: sections "Form" and "Wave" of an ini file beside the program.
#pragma once

#include "analyser/core/analyser_state.h"

#include <string>

// Reads the file at path into settings (a missing file or key gives the start value), then
// limits InpSigType (outside 0..2 becomes 0), InpGainPos (-20..20), OutLevPos (-40..40),
// SqlLevPos (0..40) and InvFreqPos (0..30). Returns false when the file is there (or cannot be
// looked for) but cannot be read whole (a folder, a FIFO, a device, over kMaxReadBytes): every
// value is then at its start value, and the file must not be written over.
bool LoadAnalyzerIni(TAnalyserSettings& settings, const std::string& path);
// The text shown at start when the settings file exists but cannot be read.
inline constexpr const char* kAnalyzerIniUnreadableText =
    "The settings file can not be read. It is left as it is, and the settings of this run are not "
    "saved.";
// The text shown at start when the settings folder cannot be used (problem names the folder and
// the reason): nothing there is read or written.
std::string AnalyzerFolderUnusableText(const std::string& problem);

// Writes every key but AnaMode: the window's position, the Wave keys from settings and the three
// track-bar positions from controls (VolumePos, SquelchPos, InversionPos). Keys already in the
// file that are not written (AnaMode among them) stay as they are. Returns false with a reason
// in error when the file could not be written; the old file is then left as it was.
bool SaveAnalyzerIni(const std::string& path, const TAnalyserSettings& settings,
                     const TAnalyserControls& controls, int windowTop, int windowLeft,
                     std::string& error);
