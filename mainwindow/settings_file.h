// The transceiver's settings file: all 70 persisted values of the main window, read once at
// start and written once at an orderly close.
//
// The file keeps the layout the user or an older version gave it: values are replaced in their
// lines, unknown lines stay, and a new file gets the sections Wave, Form, Radio and Set with
// their keys in the fixed order, CR LF line ends and no blank lines.
#pragma once

#include "platform/app/ini_file.h"
#include "state/main_window_state.h"

#include <functional>
#include <string>
#include <string_view>

// The settings file in the program's data folder.
inline constexpr std::string_view kIniSettingsName = "rvvesk.ini";
std::string IniSettingsFile(const std::string& folder);

// Reports a failure the user must see (the lead wires it to the warning beep and an error box).
using TErrorNotice = std::function<void(const std::string& text)>;
// The text shown when the settings cannot be written: SaveSettingsFailedText of ini_file.h.

// Where a window is on screen when the settings are saved.
struct TWindowPlacement {
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
};

// Colour text: six hexadecimal digits (blue, green, red from the left; the first pair is the
// most significant byte), so "0000FF" is pure red. Only the first six characters count;
// lower-case digits are accepted. A shorter text, or one with a character that is not a hex digit
// among the six, gives fallback.
TColor HexToColor(std::string_view text, TColor fallback);
// The colour as six upper-case hexadecimal digits.
std::string ColorToHex(TColor colour);

// Reads every key of the file at path into s and txPwr (TX_PWR). A missing file, section, key,
// or a value that is not a number gives the start value. Then SanitizeOptions brings every
// option back into its range. Creates no file. Returns false when the file exists (or cannot even
// be looked for) but cannot be read whole (over the size limit, not a regular file, unreadable):
// every value is then at its start value.
bool LoadIniSettings(const std::string& path, MainWindowState& s, int& txPwr);
// The text shown at start when the settings file exists but cannot be read.
inline constexpr std::string_view kSettingsUnreadableText =
    "The settings file can not be read. It is left as it is, and the settings of this run are not "
    "saved.";

// The text shown at start when the settings folder cannot be used (problem names the folder and
// the reason): nothing there is read, no serial port is opened and nothing is saved.
std::string SettingsFolderUnusableText(const std::string& problem);

// Writes every key. The main-window and list-window rectangles come from the windows
// (mainWindow, listWindow) unless a window is maximized; then the rectangle loaded at start
// (the members) is kept and its ...Maxmum key is 1. The file is replaced atomically, and never
// with more than the reader takes (kMaxReadBytes): on failure the old file stays as it was, the
// reason goes to stderr, notice gets SaveSettingsFailedText (when set), and the result is false;
// closing goes on.
bool SaveIniSettings(const std::string& path, const MainWindowState& s, int txPwr,
                     const TWindowPlacement& mainWindow, const TWindowPlacement& listWindow,
                     const TErrorNotice& notice);
