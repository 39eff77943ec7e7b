/*
 * Tests, with GoogleTest, how the main window's settings are loaded from and saved to an INI file.
 * Each fixture test gets its own temporary folder and a settings path inside it from
 * IniSettingsFile. Most tests write a file with Spit, fill a MainWindowState and a transmit-power
 * integer with LoadIniSettings, save with SaveIniSettings and fixed window placements, then read
 * the bytes back with Slurp. Comparisons are often byte-exact against kGoldenNewFile or against
 * the old bytes with values edited, so key order, CRLF line ends and untouched foreign lines are
 * all checked. The last test forces save failures and checks the notice callback, stderr and the
 * folder contents.
 */
#include "mainwindow/settings_file.h"
#include "platform/app/bitmap24.h"
#include "platform/app/ini_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/folder_listing.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every key of a fresh start, in file order, as a new file holds them.
const char kGoldenNewFile[] = "[Wave]\r\n"
                              "RxInput=\r\n"
                              "RxOutput=\r\n"
                              "TxInput=\r\n"
                              "TxOutput=\r\n"
                              "[Form]\r\n"
                              "MainTop=12\r\n"
                              "MainLeft=34\r\n"
                              "MainWidth=640\r\n"
                              "MainHeight=480\r\n"
                              "MainMaxmum=0\r\n"
                              "Form1MostTop=0\r\n"
                              "SpecHeight=60\r\n"
                              "ListTop=5\r\n"
                              "ListLeft=6\r\n"
                              "ListWidth=700\r\n"
                              "ListHeight=300\r\n"
                              "ListMaxmum=0\r\n"
                              "ListShow=0\r\n"
                              "ColumnWidth1=100\r\n"
                              "ColumnWidth2=100\r\n"
                              "ColumnWidth3=50\r\n"
                              "ColumnWidth4=80\r\n"
                              "ColumnWidth5=50\r\n"
                              "ColumnWidth6=50\r\n"
                              "ColumnWidth7=50\r\n"
                              "ColumnWidth8=50\r\n"
                              "ColumnWidth9=50\r\n"
                              "ColumnWidth10=50\r\n"
                              "ColumnWidth11=50\r\n"
                              "[Radio]\r\n"
                              "FreqVesk=14212000\r\n"
                              "FreqIQ=-12000\r\n"
                              "Mode=4\r\n"
                              "IF_BW=1\r\n"
                              "AF_FIL=0\r\n"
                              "AGC=1\r\n"
                              "TX_PWR=0\r\n"
                              "RF_GAIN=3\r\n"
                              "STEP=1\r\n"
                              "NR=0\r\n"
                              "AN=0\r\n"
                              "3D=0\r\n"
                              "USerIFBW=30\r\n"
                              "UserAFL=3\r\n"
                              "UserAFH=60\r\n"
                              "[Set]\r\n"
                              "GainPos=-150\r\n"
                              "SqlPos=-150\r\n"
                              "InGain=0\r\n"
                              "WaterGainPos=0\r\n"
                              "ModGainPos=0\r\n"
                              "OutGainPos=0\r\n"
                              "WFColor=5\r\n"
                              "FillSpec=1\r\n"
                              "SpecOldNum=2\r\n"
                              "OnColor=FFFFFF\r\n"
                              "OffColor=404040\r\n"
                              "FillColor=808080\r\n"
                              "BackColor=000000\r\n"
                              "ButtonColor=0\r\n"
                              "Seg7Back=1\r\n"
                              "AudioMeter=1\r\n"
                              "ToolDisp=1\r\n"
                              "ToolSet=1\r\n"
                              "ToolbarPos=0\r\n"
                              "WheelAccs=1\r\n"
                              "WheelInv=0\r\n"
                              "PitchCW=8\r\n"
                              "BeepVol=5\r\n"
                              "ShapeIF=1\r\n"
                              "TuneArea=0\r\n"
                              "RawLoop=1\r\n"
                              "ComNoStr=\r\n";

// The placements for every save that is not testing placement; saving them gives the Form keys of
// kGoldenNewFile (MainTop=12, MainLeft=34, MainWidth=640, MainHeight=480, MainMaxmum=0, and 5, 6,
// 700, 300 for the list).
const TWindowPlacement kMainWindow{12, 34, 640, 480, false};
const TWindowPlacement kListWindow{5, 6, 700, 300, false};

// Binary mode keeps the CRLF bytes as they are on disk; if the file cannot be opened the stream
// yields nothing and the result is an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces any existing file with exactly these bytes; a failed open or write is not reported.
void Spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

class SettingsFile : public ::testing::Test {
protected:
    // Runs after the members are built, so dir_ already refers to the temporary folder.
    void SetUp() override { path_ = IniSettingsFile(dir_.string()); }

    // Loads the file, then saves what was loaded with the test windows; returns the new file.
    std::string LoadAndSave(const std::string& before, MainWindowState& s, int& txPwr) {
        Spit(path_, before);
        // The load result is ignored here; callers check only the state and the saved text.
        LoadIniSettings(path_, s, txPwr);
        EXPECT_TRUE(SaveIniSettings(path_, s, txPwr, kMainWindow, kListWindow, nullptr));
        return Slurp(path_);
    }

    TTempFolder temp_{"settings-file-test"};
    // Binds to temp_.Dir, so it must stay declared after temp_: members are initialised in
    // declaration order.
    const fs::path& dir_ = temp_.Dir;
    std::string path_;
};

TEST_F(SettingsFile, NoFileGivesStartValuesAndANewFileInOrder) {
    MainWindowState s;
    s.Mode = 0; // to be overwritten by the start value
    int txPwr = 2;
    LoadIniSettings(path_, s, txPwr);
    // Loading a missing file must not create it; only the save below does.
    EXPECT_FALSE(fs::exists(path_)) << "loading creates no file";
    // The start value MODE_USB is what the golden file writes as Mode=4.
    EXPECT_EQ(s.Mode, MODE_USB);
    // The caller's 2 is overwritten with the start value 0, not left as it was.
    EXPECT_EQ(txPwr, 0);
    ASSERT_TRUE(SaveIniSettings(path_, s, txPwr, kMainWindow, kListWindow, nullptr));
    EXPECT_EQ(fs::path(path_).filename(), "rvvesk.ini");
    EXPECT_EQ(Slurp(path_), kGoldenNewFile);
}

// Only a file that is not there is a first start. One that cannot even be looked for (here a
// file in the place of the settings folder) reads as unreadable: start values, and the caller
// leaves it alone.
TEST_F(SettingsFile, AFileThatCannotBeLookedForIsNotAMissingOne) {
    // path_ becomes a plain file, so IniSettingsFile(path_) names a file inside a file, whose
    // lookup fails with something other than not-found.
    Spit(path_, "[Set]\r\nComNoStr=/dev/ttyH6\r\n");
    MainWindowState s;
    int txPwr = 0;
    // A truly missing file is a first start, and the load reports success.
    EXPECT_TRUE(LoadIniSettings((dir_ / "absent.ini").string(), s, txPwr));
    EXPECT_FALSE(LoadIniSettings(IniSettingsFile(path_), s, txPwr));
    // The ComNoStr written into path_ is never read, so the state keeps the start value.
    EXPECT_EQ(s.ComNoStr, "");
}

TEST_F(SettingsFile, OnlyModeInRadio) {
    MainWindowState s;
    int txPwr = 0;
    const std::string saved = LoadAndSave("[Radio]\r\nMode=2\r\n", s, txPwr);
    // The file's Mode=2 loads as MODE_CW.
    EXPECT_EQ(s.Mode, MODE_CW);
    // Every other value is at its start value: the file is the golden one with Mode 2, except
    // that the Radio section comes first.
    MainWindowState fresh;
    fresh.Mode = MODE_CW;
    // Removed so this save writes a fresh file in golden order instead of editing the one just
    // saved.
    fs::remove(path_);
    ASSERT_TRUE(SaveIniSettings(path_, fresh, 0, kMainWindow, kListWindow, nullptr));
    TIniFile a, b;
    a.Parse(saved);
    b.Parse(Slurp(path_));
    // Compared through the parser because the two files hold the same values in a different
    // section order; a key absent from a section reads "?" in both.
    for (const char* sec : {"Wave", "Form", "Radio", "Set"})
        for (const char* key : {"RxInput", "MainTop", "ColumnWidth4", "Mode", "FreqIQ", "3D",
                                "OnColor", "ComNoStr", "RawLoop", "PitchCW"})
            EXPECT_EQ(a.ReadString(sec, key, "?"), b.ReadString(sec, key, "?")) << key;
    // rfind with position 0 checks a prefix: the Radio section stays first, its Mode line is kept,
    // and FreqVesk, the first missing Radio key, follows it.
    EXPECT_EQ(saved.rfind("[Radio]\r\nMode=2\r\nFreqVesk=14212000\r\n", 0), 0u)
        << "missing keys go after the last key of the section";
}

TEST_F(SettingsFile, ExistingFileChangesOnlyValues) {
    std::string before = kGoldenNewFile;
    // A comment before every section and an unknown section after them must both survive the save
    // unchanged.
    before = "; kept comment\r\n" + before + "[Foreign]\r\nWho=me\r\n";
    const std::string::size_type mode = before.find("Mode=4");
    // Replaces the 6 characters of "Mode=4"; because no extra Mode key appears in the expected
    // file, the lower-case key with spaces round '=' is recognised as Mode and its line is kept as
    // written.
    before.replace(mode, 6, "mode = 4");
    MainWindowState s;
    int txPwr = 0;
    Spit(path_, before);
    LoadIniSettings(path_, s, txPwr);
    s.FreqVesk = 7100000;
    s.ComNoStr = "/dev/ttyUSB0";
    ASSERT_TRUE(SaveIniSettings(path_, s, txPwr, kMainWindow, kListWindow, nullptr));
    std::string expect = before;
    // 17 and 9 are the lengths of "FreqVesk=14212000" and "ComNoStr="; only these two lines may
    // change.
    expect.replace(expect.find("FreqVesk=14212000"), 17, "FreqVesk=7100000");
    expect.replace(expect.find("ComNoStr="), 9, "ComNoStr=/dev/ttyUSB0");
    EXPECT_EQ(Slurp(path_), expect);
}

TEST_F(SettingsFile, BooleansReadAsNumbersAndWrittenAsOneOrZero) {
    MainWindowState s;
    int txPwr = 0;
    const std::string saved =
        LoadAndSave("[Radio]\r\nNR=7\r\nAN=0\r\n[Set]\r\nFillSpec=0\r\nSeg7Back=x\r\n", s, txPwr);
    // NR=7 is nonzero, so it is true, and it is written back as 1.
    EXPECT_TRUE(s.NR);
    EXPECT_FALSE(s.AN);
    EXPECT_FALSE(s.FillSpec);
    // Seg7Back=x keeps the golden start value 1, so it is saved as 1.
    EXPECT_TRUE(s.Seg7Back) << "not a number: the start value";
    EXPECT_NE(saved.find("NR=1\r\nAN=0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("FillSpec=0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Seg7Back=1\r\n"), std::string::npos);
}

TEST(HexToColor, Table) {
    const struct {
        const char* text;
        TColor colour;
    } cases[] = {
        {"0000FF", 0x0000FF}, {"FF0000", 0xFF0000},
        {"FFFFFF", 0xFFFFFF}, {"404040", 0x404040},
        {"000000", 0x000000}, {"0000ff", 0x0000FF},
        {"a1B2c3", 0xA1B2C3}, {"0000FF99", 0x0000FF},
        {"FFFFF", 7},         {"", 7},
        {"GG0000", 7},        {"00 0FF", 7},
        {"-00000", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToColor(c.text, 7), c.colour) << '"' << c.text << '"';
    // Text "0000FF" has red 255 and blue 0, so the first two digits are red and are kept in the
    // low byte of the number.
    EXPECT_EQ(RedOf(HexToColor("0000FF", 0)), 255);
    EXPECT_EQ(BlueOf(HexToColor("0000FF", 0)), 0);
    EXPECT_EQ(ColorToHex(0x0000FF), "0000FF");
    EXPECT_EQ(ColorToHex(0xA1B2C3), "A1B2C3");
    // The top byte of 0xFF000001 is dropped, leaving six digits.
    EXPECT_EQ(ColorToHex(0xFF000001), "000001") << "only the colour's 24 bits are written";
}

TEST_F(SettingsFile, ColoursRoundTripAndBadTextGivesTheDefault) {
    MainWindowState s;
    int txPwr = 0;
    const std::string saved = LoadAndSave(
        "[Set]\r\nOnColor=0000FF\r\nOffColor=12\r\nFillColor=zz8080\r\nBackColor=000000\r\n", s,
        txPwr);
    EXPECT_EQ(s.OnColor, 0x0000FFu) << "pure red";
    // OffColor=12 has too few digits and FillColor=zz8080 is not hex, so both keep their golden
    // start values and are saved as those.
    EXPECT_EQ(s.OffColor, 0x404040u);
    EXPECT_EQ(s.FillColor, 0x808080u);
    EXPECT_EQ(s.BackColor, 0u);
    EXPECT_NE(saved.find("OnColor=0000FF\r\nOffColor=404040\r\nFillColor=808080\r\n"
                         "BackColor=000000\r\n"),
              std::string::npos);
}

TEST_F(SettingsFile, MaximisedWindowsKeepTheLoadedRectangle) {
    const std::string file = "[Form]\r\nMainTop=10\r\nMainLeft=20\r\nMainWidth=800\r\n"
                             "MainHeight=700\r\nMainMaxmum=1\r\nListTop=1\r\nListLeft=2\r\n"
                             "ListWidth=3\r\nListHeight=4\r\nListMaxmum=0\r\n";
    Spit(path_, file);
    MainWindowState s;
    int txPwr = 0;
    LoadIniSettings(path_, s, txPwr);
    // MainMaxmum=1 in the file loads as a maximised main window.
    EXPECT_TRUE(s.MainMaxmum);
    const TWindowPlacement bigMain{0, 0, 1920, 1080, true};
    const TWindowPlacement listMax{0, 0, 1920, 1080, true};
    // Both windows are maximised at save time, so the rectangle loaded from the file is written,
    // not the full-screen one.
    ASSERT_TRUE(SaveIniSettings(path_, s, txPwr, bigMain, listMax, nullptr));
    TIniFile ini;
    ini.Load(path_);
    EXPECT_EQ(ini.ReadInteger("Form", "MainTop", -1), 10);
    EXPECT_EQ(ini.ReadInteger("Form", "MainLeft", -1), 20);
    EXPECT_EQ(ini.ReadInteger("Form", "MainWidth", -1), 800);
    EXPECT_EQ(ini.ReadInteger("Form", "MainHeight", -1), 700);
    EXPECT_EQ(ini.ReadString("Form", "MainMaxmum", ""), "1");
    // The list loaded as restored, yet its loaded width 3 is kept and ListMaxmum becomes 1 because
    // its placement here is maximised.
    EXPECT_EQ(ini.ReadInteger("Form", "ListWidth", -1), 3);
    EXPECT_EQ(ini.ReadString("Form", "ListMaxmum", ""), "1");

    // Restored windows write where they are.
    ASSERT_TRUE(SaveIniSettings(path_, s, txPwr, {7, 8, 900, 650, false}, kListWindow, nullptr));
    ini.Load(path_);
    EXPECT_EQ(ini.ReadInteger("Form", "MainTop", -1), 7);
    EXPECT_EQ(ini.ReadInteger("Form", "MainHeight", -1), 650);
    EXPECT_EQ(ini.ReadString("Form", "MainMaxmum", ""), "0");
    // ListTop 5 comes from kListWindow, as the list is now restored.
    EXPECT_EQ(ini.ReadInteger("Form", "ListTop", -1), 5);
    EXPECT_EQ(ini.ReadString("Form", "ListMaxmum", ""), "0");
}

TEST_F(SettingsFile, GarbageAndOutOfRangeValuesGiveUsableOptions) {
    Spit(path_, "[Radio]\r\nMode=abc\r\nSTEP=99\r\nTX_PWR=-4\r\nFreqVesk=1e6\r\nAGC=7\r\n"
                "[Set]\r\nPitchCW=45\r\nShapeIF=-1\r\nBeepVol=25\r\nWFColor=6\r\n"
                "ButtonColor=2147483648\r\nGainPos=\r\n");
    MainWindowState s;
    int txPwr = 1;
    LoadIniSettings(path_, s, txPwr);
    // Each value below, checked against the loaded state: Mode=abc, STEP=99, TX_PWR=-4,
    // FreqVesk=1e6, WFColor=6 and empty GainPos give the start values; AGC=7 gives 0, not the
    // start value 1; PitchCW=45 gives 30, BeepVol=25 gives 20, ShapeIF=-1 gives 0, and ButtonColor
    // 2147483648, past a 32-bit int, gives 0.
    EXPECT_EQ(s.Mode, MODE_USB);
    EXPECT_EQ(s.STEP, 1);
    EXPECT_EQ(txPwr, 0);
    EXPECT_EQ(s.FreqVesk, 14212000);
    EXPECT_EQ(s.AGC, 0);
    EXPECT_EQ(s.PitchCW, 30);
    EXPECT_EQ(s.ShapeIF, 0);
    EXPECT_EQ(s.BeepVol, 20);
    EXPECT_EQ(s.WFColor, 5);
    EXPECT_EQ(s.ButtonColor, 0);
    EXPECT_EQ(s.GainPos, -150);
}

TEST_F(SettingsFile, TextValuesCannotAddLinesOrKeys) {
    MainWindowState s;
    // CR, LF and NUL must each be saved as one space, so "\r\n" becomes two spaces and the text
    // cannot start a new line, section or key.
    s.RxInput = "card\r\n[Radio]\r\nMode=0";
    s.ComNoStr = std::string("a\0b\nc", 5);
    ASSERT_TRUE(SaveIniSettings(path_, s, 0, kMainWindow, kListWindow, nullptr));
    MainWindowState back;
    int txPwr = 0;
    LoadIniSettings(path_, back, txPwr);
    EXPECT_EQ(back.RxInput, "card  [Radio]  Mode=0");
    EXPECT_EQ(back.ComNoStr, "a b c");
    // Mode keeps its start value, so the injected Mode=0 never became a key.
    EXPECT_EQ(back.Mode, MODE_USB);
}

// A save that fails keeps what is on disk byte for byte, leaves no temporary file, and tells the
// user which file and why. Each case fails for root too.
TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndTellsTheUser) {
    const std::string old = "[Radio]\r\nMode=2\r\n";
    struct Case {
        const char* name;
        // Puts the obstacle in place; gives the path the settings are saved to.
        std::function<fs::path(const fs::path& dir)> make;
        std::string reason;
        // Unlimited unless set; only the full-disk case lowers it, to 64 bytes, well below the
        // size of a full save.
        rlim_t fileLimit = RLIM_INFINITY; // a full disk
    };
    const Case cases[] = {
        {"a full disk",
         [&](const fs::path& d) {
             // The old file is 17 bytes, under the 64-byte limit, so it loads, but rewriting it
             // with every key cannot fit.
             Spit(d / kIniSettingsName, old);
             return d / kIniSettingsName;
         },
         "cannot write it: File too large", 64},
        {"the folder is a file",
         [](const fs::path& d) {
             // "folder" is a plain file, so the settings path inside it cannot be looked up and
             // counts as unreadable.
             Spit(d / "folder", "keep");
             return d / "folder" / kIniSettingsName;
         },
         "the old file cannot be read, so it is left as it is"},
        {"the folder is missing", [](const fs::path& d) { return d / "gone" / kIniSettingsName; },
         "cannot create a file beside it: No such file or directory"},
        {"a dangling link",
         [](const fs::path& d) {
             // The link exists but points into a folder that does not, so nothing can be created
             // beside its target.
             fs::create_symlink(d / "gone" / kIniSettingsName, d / kIniSettingsName);
             return d / kIniSettingsName;
         },
         "cannot create a file beside it: No such file or directory"},
        {"a link to a FIFO",
         [](const fs::path& d) {
             // The settings path is a link to a FIFO, which the save reports as unreadable and
             // leaves as it is.
             EXPECT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
             fs::create_symlink(d / "fifo", d / kIniSettingsName);
             return d / kIniSettingsName;
         },
         "the old file cannot be read, so it is left as it is"},
        {"past what the next start reads",
         [&](const fs::path& d) {
             // The file loads; with the keys the save adds it would not.
             Spit(d / kIniSettingsName,
                  old + std::string(kMaxReadBytes - old.size() - 2, ';') + "\r\n");
             return d / kIniSettingsName;
         },
         "it would be larger than 4 MiB, more than the program reads back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate folder per case keeps one case's leftovers out of the next case's listing.
        TTempFolder dir("settings-save");
        const fs::path path = c.make(dir.Dir);
        MainWindowState s;
        int txPwr = 0;
        // Loaded first, as the program would, so the save works from what a real start would have
        // read.
        LoadIniSettings(path.string(), s, txPwr);
        // Taken before the save and compared after it to show nothing was added, removed or left
        // behind.
        const auto before = FolderListing(dir.Dir);
        std::vector<std::string> shown;
        const TErrorNotice notice = [&](const std::string& text) { shown.push_back(text); };
        bool saved = true;
        // The save also logs to stderr; the text is checked for "settings file" below.
        testing::internal::CaptureStderr();
        {
            // The limit lives only for the save, so reading stderr and listing the folder
            // afterwards are not restricted.
            TFileSizeLimit full(c.fileLimit);
            saved = SaveIniSettings(path.string(), s, txPwr, kMainWindow, kListWindow, notice);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved);
        // Exactly one notice, with the text SaveSettingsFailedText builds from the path and the
        // case's reason.
        EXPECT_EQ(shown, std::vector<std::string>{SaveSettingsFailedText(path.string(), c.reason)});
        EXPECT_NE(err.find("settings file"), std::string::npos) << err;
        EXPECT_TRUE(FolderListing(dir.Dir) == before);
    }
}

} // namespace
