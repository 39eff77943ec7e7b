/*
 * Runs LoadAnalyzerIni and SaveAnalyzerIni on real files in a folder of their own under the build
 * tree, one folder per test. The tests cover these cases: a missing file loads as a first start
 * with every default, out-of-range or unparsable values are brought back into range, and a file
 * that exists but cannot be read makes both calls fail. Saving writes the [Form] and [Wave]
 * sections in a fixed order with CRLF line ends. It takes the volume, squelch and inversion
 * positions from the controls rather than the settings, keeps the file's AnaMode, and leaves an
 * unreadable file untouched while filling in the error text.
 */
#include "analyser/core/analyser_ini.h"
#include "platform/app/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class AnalyzerIniTest : public ::testing::Test {
protected:
    // The folder is removed and made again, so each test starts without a settings file and sees
    // no file left by another test.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(RVV_BINARY_DIR) / "test-data" / "analyzer-ini" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "rvlumet.ini").string();
    }
    // Binary mode writes the given CRLF line ends unchanged on every platform.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string path;
};

TEST_F(AnalyzerIniTest, NoFileGivesEveryDefault) {
    TAnalyserSettings s;
    // These members are set away from their defaults, to show that loading a missing file
    // overwrites them.
    s.InpSigType = 2;
    s.SqlLevPos = 3;
    s.AnaMode = true;
    EXPECT_TRUE(LoadAnalyzerIni(s, path)); // a first start, not an unreadable file
    EXPECT_EQ(s.MainTop, 0);
    EXPECT_EQ(s.MainLeft, 0);
    EXPECT_FALSE(s.AnaMode);
    EXPECT_EQ(s.WaveInName, "Default input device");
    EXPECT_EQ(s.InpSigType, 0);
    EXPECT_FALSE(s.FmDetCh);
    EXPECT_FALSE(s.IqBandWidth);
    EXPECT_FALSE(s.IqSwap);
    EXPECT_EQ(s.InpGainPos, 0);
    EXPECT_EQ(s.OutLevPos, 0);
    EXPECT_EQ(s.SqlLevPos, 20);
    EXPECT_EQ(s.InvFreqPos, 15);
}

TEST_F(AnalyzerIniTest, LimitsOnLoad) {
    struct Case {
        const char* key;
        const char* value;
        int TAnalyserSettings::*member;
        int expected;
    };
    // Worked ranges: InpSigType 0 .. 2, with values outside it giving 0 rather than the nearest
    // edge; InpGainPos -20 .. 20; OutLevPos -40 .. 40; SqlLevPos 0 .. 40; InvFreqPos at most 30. A
    // value that is not a number gives the default, 15.
    const Case cases[] = {
        {"InpSigType", "3", &TAnalyserSettings::InpSigType, 0},
        {"InpSigType", "-1", &TAnalyserSettings::InpSigType, 0},
        {"InpSigType", "2", &TAnalyserSettings::InpSigType, 2},
        {"InpGainPos", "35", &TAnalyserSettings::InpGainPos, 20},
        {"InpGainPos", "-21", &TAnalyserSettings::InpGainPos, -20},
        {"OutLevPos", "-99", &TAnalyserSettings::OutLevPos, -40},
        {"OutLevPos", "41", &TAnalyserSettings::OutLevPos, 40},
        {"SqlLevPos", "-5", &TAnalyserSettings::SqlLevPos, 0},
        {"SqlLevPos", "40", &TAnalyserSettings::SqlLevPos, 40},
        {"InvFreqPos", "99", &TAnalyserSettings::InvFreqPos, 30},
        {"InvFreqPos", "junk", &TAnalyserSettings::InvFreqPos, 15},
    };
    for (const Case& c : cases) {
        Write(std::string("[Form]\r\nMainTop=-30\r\n[Wave]\r\n") + c.key + "=" + c.value + "\r\n");
        TAnalyserSettings s;
        EXPECT_TRUE(LoadAnalyzerIni(s, path));
        EXPECT_EQ(s.*c.member, c.expected) << c.key << "=" << c.value;
        EXPECT_EQ(s.MainTop, -30); // positions are taken as they are
    }
}

TEST_F(AnalyzerIniTest, FirstSaveWritesBothSectionsInOrderWithoutAnaMode) {
    TAnalyserSettings s;
    s.WaveInName = "hw:CARD=USB,DEV=0";
    s.InpSigType = 2;
    s.IqSwap = true;
    s.InpGainPos = -7;
    TAnalyserControls c;
    c.VolumePos = -12;
    c.SquelchPos = 33;
    c.InversionPos = 4;
    std::string error;
    // The window position passed in is top 120 and left 340. AnaMode is absent from the expected
    // text, because a first save does not write it.
    ASSERT_TRUE(SaveAnalyzerIni(path, s, c, 120, 340, error)) << error;
    EXPECT_EQ(Read(), "[Form]\r\nMainTop=120\r\nMainLeft=340\r\n"
                      "[Wave]\r\nWaveInName=hw:CARD=USB,DEV=0\r\nInpSigType=2\r\nFmDetCh=0\r\n"
                      "IqBandWidth=0\r\nIqSwap=1\r\nInpGainPos=-7\r\nOutLevPos=-12\r\n"
                      "SqlLevPos=33\r\nInvFreqPos=4\r\n");
    TAnalyserSettings back;
    LoadAnalyzerIni(back, path);
    EXPECT_EQ(back.WaveInName, s.WaveInName);
    EXPECT_EQ(back.OutLevPos, -12); // the track bars' positions, not the members
    EXPECT_EQ(back.SqlLevPos, 33);
    EXPECT_EQ(back.InvFreqPos, 4);
}

TEST_F(AnalyzerIniTest, AnaModeSurvivesASave) {
    Write("[Form]\r\nMainTop=5\r\nMainLeft=6\r\nAnaMode=1\r\n[Wave]\r\nSqlLevPos=10\r\n");
    TAnalyserSettings s;
    LoadAnalyzerIni(s, path);
    ASSERT_TRUE(s.AnaMode);
    // AnaMode is kept from the file. SqlLevPos comes back as 20, from the default controls object,
    // not the file's 10.
    s.AnaMode = false; // not written, whatever the member says
    TAnalyserControls c;
    std::string error;
    ASSERT_TRUE(SaveAnalyzerIni(path, s, c, 7, 8, error)) << error;
    TAnalyserSettings back;
    LoadAnalyzerIni(back, path);
    EXPECT_TRUE(back.AnaMode);
    EXPECT_EQ(back.MainTop, 7);
    EXPECT_EQ(back.SqlLevPos, 20);
}

// A settings file that exists but cannot be read (a folder in its place, a file past the size
// the reader takes) is left as it is: a save would lose what it holds.
TEST_F(AnalyzerIniTest, UnreadableFileIsNeverWrittenOver) {
    TAnalyserSettings s;
    TAnalyserControls c;
    std::string error;
    fs::create_directory(path);
    EXPECT_FALSE(LoadAnalyzerIni(s, path));
    EXPECT_FALSE(SaveAnalyzerIni(path, s, c, 1, 2, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(path));

    fs::remove(path);
    // The filler makes the file longer than kMaxReadBytes, so the reader refuses it and the save
    // must leave its size unchanged.
    const std::string big = "[Form]\r\nMainTop=5\r\n" + std::string(kMaxReadBytes, ';');
    Write(big);
    error.clear();
    EXPECT_FALSE(SaveAnalyzerIni(path, s, c, 1, 2, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fs::file_size(path), big.size());
}

// A settings file that cannot even be looked for (a file in the place of its folder) is not a
// missing one: its start values are not a first start's, and nothing is written there.
TEST_F(AnalyzerIniTest, AFileThatCannotBeLookedForIsUnreadable) {
    Write("[Form]\r\nMainTop=5\r\n");
    // This path lies under a regular file, so it cannot be looked for. Load and save must both
    // fail, and the file in its way must keep its text.
    const std::string below = path + "/rvlumet.ini";
    TAnalyserSettings s;
    EXPECT_FALSE(LoadAnalyzerIni(s, below));
    EXPECT_EQ(s.MainTop, 0);
    TAnalyserControls c;
    std::string error;
    EXPECT_FALSE(SaveAnalyzerIni(below, s, c, 1, 2, error));
    EXPECT_EQ(Read(), "[Form]\r\nMainTop=5\r\n");
}

TEST_F(AnalyzerIniTest, UnwritableFolderReportsTheFailure) {
    TAnalyserSettings s;
    TAnalyserControls c;
    std::string error;
    // A folder that does not exist is not created; the save fails and fills in the error text.
    EXPECT_FALSE(SaveAnalyzerIni((dir / "missing" / "rvlumet.ini").string(), s, c, 0, 0, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
