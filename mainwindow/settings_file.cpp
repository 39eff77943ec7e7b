/*
 * Maps each persisted key of the settings file to a MainWindowState member, a ColumnWidth slot or
 * the separate TX_PWR value through the kKeys table, and drives both loading and saving from that
 * one table in file order. Loading reads each key with the value of a default-constructed
 * MainWindowState as its fallback, then SanitizeOptions brings the result into range. Saving first
 * loads the existing file so its layout and unknown lines survive, merges in the window
 * placements, writes every key and saves. A failed save is reported on stderr and through the
 * notice. The file also converts colours to and from six-digit hex text.
 */
#include "mainwindow/settings_file.h"

#include "platform/app/ini_file.h"
#include "state/sanitize_options.h"

#include <filesystem>
#include <iostream>

namespace {

enum class TValueType { String, Int, Bool, Colour };

// One key of the file and the value it holds. Exactly one of the member pointers is set, or
// column (ColumnWidth entry), or txPwr (the global TX_PWR).
struct TIniKey {
    const char* section;
    const char* key;
    TValueType type;
    std::string MainWindowState::*text = nullptr;
    int MainWindowState::*number = nullptr;
    bool MainWindowState::*flag = nullptr;
    TColor MainWindowState::*colour = nullptr;
    // -1 marks a key that is not a column entry; 0..10 index ColumnWidth.
    int column = -1;
    // IntOf checks this before column and number, so the TX_PWR entry's null member pointers are
    // never dereferenced.
    bool txPwr = false;
};

using S = MainWindowState;
constexpr TValueType kStr = TValueType::String;
constexpr TValueType kInt = TValueType::Int;
constexpr TValueType kBool = TValueType::Bool;
constexpr TValueType kCol = TValueType::Colour;

TIniKey Text(const char* sec, const char* key, std::string S::*m) {
    return {sec, key, kStr, m};
}
TIniKey Int(const char* sec, const char* key, int S::*m) {
    return {sec, key, kInt, nullptr, m};
}
TIniKey Bool(const char* sec, const char* key, bool S::*m) {
    return {sec, key, kBool, nullptr, nullptr, m};
}
TIniKey Colour(const char* sec, const char* key, TColor S::*m) {
    return {sec, key, kCol, nullptr, nullptr, nullptr, m};
}
// Column entries have type Int but no member pointer; IntOf routes them by index, so ColumnWidth3
// reads and writes ColumnWidth[2].
TIniKey Column(const char* key, int index) {
    return {"Form", key, kInt, nullptr, nullptr, nullptr, nullptr, index};
}

// Every key in file order.
const TIniKey kKeys[] = {
    Text("Wave", "RxInput", &S::RxInput),
    Text("Wave", "RxOutput", &S::RxOutput),
    Text("Wave", "TxInput", &S::TxInput),
    Text("Wave", "TxOutput", &S::TxOutput),
    Int("Form", "MainTop", &S::MainTop),
    Int("Form", "MainLeft", &S::MainLeft),
    Int("Form", "MainWidth", &S::MainWidth),
    Int("Form", "MainHeight", &S::MainHeight),
    Bool("Form", "MainMaxmum", &S::MainMaxmum),
    Bool("Form", "Form1MostTop", &S::Form1MostTop),
    Int("Form", "SpecHeight", &S::SpecHeight),
    Int("Form", "ListTop", &S::ListTop),
    Int("Form", "ListLeft", &S::ListLeft),
    Int("Form", "ListWidth", &S::ListWidth),
    Int("Form", "ListHeight", &S::ListHeight),
    Bool("Form", "ListMaxmum", &S::ListMaxmum),
    Bool("Form", "ListShow", &S::ListShow),
    Column("ColumnWidth1", 0),
    Column("ColumnWidth2", 1),
    Column("ColumnWidth3", 2),
    Column("ColumnWidth4", 3),
    Column("ColumnWidth5", 4),
    Column("ColumnWidth6", 5),
    Column("ColumnWidth7", 6),
    Column("ColumnWidth8", 7),
    Column("ColumnWidth9", 8),
    Column("ColumnWidth10", 9),
    Column("ColumnWidth11", 10),
    Int("Radio", "FreqVesk", &S::FreqVesk),
    Int("Radio", "FreqIQ", &S::FreqIQ),
    Int("Radio", "Mode", &S::Mode),
    Int("Radio", "IF_BW", &S::IF_BW),
    Int("Radio", "AF_FIL", &S::AF_FIL),
    Int("Radio", "AGC", &S::AGC),
    {"Radio", "TX_PWR", kInt, nullptr, nullptr, nullptr, nullptr, -1, true},
    Int("Radio", "RF_GAIN", &S::RF_GAIN),
    Int("Radio", "STEP", &S::STEP),
    Bool("Radio", "NR", &S::NR),
    Bool("Radio", "AN", &S::AN),
    Bool("Radio", "3D", &S::N3D),
    Int("Radio", "USerIFBW", &S::USerIFBW),
    Int("Radio", "UserAFL", &S::UserAFL),
    Int("Radio", "UserAFH", &S::UserAFH),
    Int("Set", "GainPos", &S::GainPos),
    Int("Set", "SqlPos", &S::SqlPos),
    Int("Set", "InGain", &S::InGain),
    Int("Set", "WaterGainPos", &S::WaterGainPos),
    Int("Set", "ModGainPos", &S::ModGainPos),
    Int("Set", "OutGainPos", &S::OutGainPos),
    Int("Set", "WFColor", &S::WFColor),
    Bool("Set", "FillSpec", &S::FillSpec),
    Int("Set", "SpecOldNum", &S::SpecOldNum),
    Colour("Set", "OnColor", &S::OnColor),
    Colour("Set", "OffColor", &S::OffColor),
    Colour("Set", "FillColor", &S::FillColor),
    Colour("Set", "BackColor", &S::BackColor),
    Int("Set", "ButtonColor", &S::ButtonColor),
    Bool("Set", "Seg7Back", &S::Seg7Back),
    Bool("Set", "AudioMeter", &S::AudioMeter),
    Bool("Set", "ToolDisp", &S::ToolDisp),
    Bool("Set", "ToolSet", &S::ToolSet),
    Bool("Set", "ToolbarPos", &S::ToolbarPos),
    Bool("Set", "WheelAccs", &S::WheelAccs),
    Bool("Set", "WheelInv", &S::WheelInv),
    Int("Set", "PitchCW", &S::PitchCW),
    Int("Set", "BeepVol", &S::BeepVol),
    Int("Set", "ShapeIF", &S::ShapeIF),
    Bool("Set", "TuneArea", &S::TuneArea),
    Bool("Set", "RawLoop", &S::RawLoop),
    Text("Set", "ComNoStr", &S::ComNoStr),
};
// Breaks the build when a key is added or removed without updating this count of 70 persisted
// values.
static_assert(std::size(kKeys) == 70);

// The value an integer key refers to.
int& IntOf(const TIniKey& k, MainWindowState& s, int& txPwr) {
    // Only Int-typed keys reach this function, and each of them sets txPwr, column or number.
    if (k.txPwr)
        return txPwr;
    if (k.column >= 0)
        return s.ColumnWidth[static_cast<std::size_t>(k.column)];
    return s.*k.number;
}

// Accepts both letter cases; -1 for any other character makes HexToColor return its fallback.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// maximized is always updated, but the rectangle is updated only for a window that is not
// maximized.
void Place(const TWindowPlacement& w, int& top, int& left, int& width, int& height,
           bool& maximized) {
    maximized = w.Maximized;
    if (w.Maximized)
        return; // keep the rectangle loaded at start: the window's size when restored
    top = w.Top;
    left = w.Left;
    width = w.Width;
    height = w.Height;
}

} // namespace

// For example, folder "/data" gives "/data/rvvesk.ini".
std::string IniSettingsFile(const std::string& folder) {
    return (std::filesystem::path(folder) / kIniSettingsName).string();
}

std::string SettingsFolderUnusableText(const std::string& problem) {
    return "The settings folder can not be used (" + problem +
           "). The settings and the memory list are not read, no serial port is opened, and "
           "nothing is saved in this run.";
}

TColor HexToColor(std::string_view text, TColor fallback) {
    constexpr std::size_t kDigits = 6;
    // Text longer than six characters is read only up to the sixth, so "FF0000xyz" still parses.
    if (text.size() < kDigits)
        return fallback;
    TColor value = 0;
    for (std::size_t i = 0; i < kDigits; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return fallback;
        // Digits accumulate most significant first, so "0000FF" gives 0x0000FF, which is 255.
        value = value * 16 + static_cast<TColor>(d);
    }
    return value;
}

std::string ColorToHex(TColor colour) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(6, '0');
    // Bits above 24 are dropped. Digit i from the right takes nibble i, so 0x12AB34 gives
    // "12AB34".
    const TColor rgb = colour & 0xFFFFFF;
    for (int i = 0; i < 6; ++i)
        out[static_cast<std::size_t>(5 - i)] = kHex[(rgb >> (4 * i)) & 0xF];
    return out;
}

bool LoadIniSettings(const std::string& path, MainWindowState& s, int& txPwr) {
    TIniFile ini;
    // A missing file reads as empty: every value at its start value. One that cannot even be
    // looked for is not missing.
    const bool readable = ini.Load(path) || NothingAt(path);
    // A default-constructed state supplies each key's fallback, so the defaults live in
    // MainWindowState and not in the table; startTxPwr does the same for TX_PWR with 0.
    MainWindowState start;
    int startTxPwr = 0;
    for (const TIniKey& k : kKeys) {
        switch (k.type) {
        case TValueType::String:
            s.*k.text = ini.ReadString(k.section, k.key, start.*k.text);
            break;
        case TValueType::Int: {
            // The fallback is read from start and the result is written into s through the same
            // IntOf routing, so column and TX_PWR keys need no case of their own.
            const int def = IntOf(k, start, startTxPwr);
            IntOf(k, s, txPwr) = ini.ReadInteger(k.section, k.key, def);
            break;
        }
        case TValueType::Bool:
            s.*k.flag = ini.ReadBool(k.section, k.key, start.*k.flag);
            break;
        case TValueType::Colour:
            // The fallback goes in as hex text so a missing key parses back to the start colour; a
            // malformed stored value also ends at the start colour.
            s.*k.colour = HexToColor(ini.ReadString(k.section, k.key, ColorToHex(start.*k.colour)),
                                     start.*k.colour);
            break;
        }
    }
    // Runs after every key is read, so the range checks see the complete state including txPwr.
    // The loop runs even when reading failed; readable only reports that failure.
    SanitizeOptions(s, txPwr);
    return readable;
}

bool SaveIniSettings(const std::string& path, const MainWindowState& s, int txPwr,
                     const TWindowPlacement& mainWindow, const TWindowPlacement& listWindow,
                     const TErrorNotice& notice) {
    // Every failure path logs to stderr, calls notice only when it holds a target, and gives false
    // for the caller to return.
    auto fail = [&](const std::string& why) {
        std::cerr << "rvvesk: cannot save the settings file " << path << ": " << why << '\n';
        if (notice)
            notice(SaveSettingsFailedText(path, why));
        return false;
    };

    TIniFile ini;
    // Loading the old file first keeps its lines and unknown keys in place when it is written
    // back. An existing file that cannot be read stops the save before anything is written; a
    // missing one starts empty.
    if (!ini.Load(path) && !NothingAt(path))
        return fail("the old file cannot be read, so it is left as it is");

    // Works on a copy, so merging the window placements below leaves the caller's state unchanged.
    MainWindowState out = s;
    Place(mainWindow, out.MainTop, out.MainLeft, out.MainWidth, out.MainHeight, out.MainMaxmum);
    Place(listWindow, out.ListTop, out.ListLeft, out.ListWidth, out.ListHeight, out.ListMaxmum);
    for (const TIniKey& k : kKeys) {
        switch (k.type) {
        case TValueType::String:
            ini.WriteString(k.section, k.key, out.*k.text);
            break;
        case TValueType::Int:
            // IntOf on out sends column keys to ColumnWidth and TX_PWR to the txPwr argument.
            ini.WriteInteger(k.section, k.key, IntOf(k, out, txPwr));
            break;
        case TValueType::Bool:
            ini.WriteBool(k.section, k.key, out.*k.flag);
            break;
        case TValueType::Colour:
            ini.WriteString(k.section, k.key, ColorToHex(out.*k.colour));
            break;
        }
    }
    std::string error;
    // Save fills error, which is passed on as the reason shown to the user.
    if (!ini.Save(path, error))
        return fail(error);
    return true;
}
