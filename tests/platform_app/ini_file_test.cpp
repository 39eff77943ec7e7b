#include "platform/app/ini_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class IniFileOnDisk : public ::testing::Test {
protected:
    TTempFolder temp_{"ini-file-test"};
    const fs::path& dir_ = temp_.Dir;
};

TEST(IniFile, LooksUpIgnoringCaseAndTrimming) {
    TIniFile ini;
    ini.Parse("; comment=not a key\r\n"
              "[Radio]\r\n"
              "  mode =  2  \r\n"
              "Mode=3\r\n"
              "Name = a b \n"
              "[radio]\n"
              "STEP=5\n"
              "[Set]\n"
              "OnColor=0000FF");
    EXPECT_EQ(ini.ReadInteger("RADIO", "Mode", 4), 2) << "first occurrence wins";
    EXPECT_EQ(ini.ReadString("Radio", "name", ""), "a b");
    EXPECT_EQ(ini.ReadInteger("Radio", "STEP", 1), 1) << "a repeated section is not looked at";
    EXPECT_EQ(ini.ReadString("set", "oncolor", ""), "0000FF") << "last line without line end";
    EXPECT_FALSE(ini.ValueExists("", "comment"));
    EXPECT_FALSE(ini.ValueExists("Set", "Mode")) << "keys belong to their own section";
    EXPECT_TRUE(ini.SectionExists("SET"));
}

TEST(IniFile, IntegersAndBooleans) {
    struct Case {
        const char* value;
        int expect; // read with the default 77
    };
    const Case cases[] = {
        {"0", 0},
        {"-12000", -12000},
        {"+5", 5},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", 77},
        {"12abc", 77},
        {"", 77},
        {"0x10", 77},
        {"1.5", 77},
        {"- 3", 77},
        {"+-3", 77},
        {"--3", 77},
        {"abc", 77},
    };
    for (const Case& c : cases) {
        TIniFile ini;
        ini.Parse(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "K", 77), c.expect) << '"' << c.value << '"';
    }
    TIniFile ini;
    ini.Parse("[Radio]\nNR=7\nAN=0\nX=yes\n");
    EXPECT_TRUE(ini.ReadBool("Radio", "NR", false));
    EXPECT_FALSE(ini.ReadBool("Radio", "AN", true));
    EXPECT_TRUE(ini.ReadBool("Radio", "X", true)) << "not a number: the default";
    EXPECT_FALSE(ini.ReadBool("Radio", "missing", false));
    ini.WriteBool("Radio", "NR", true);
    ini.WriteBool("Radio", "AN", false);
    EXPECT_EQ(ini.Text(), "[Radio]\nNR=1\nAN=0\nX=yes\n");
}

TEST(IniFile, NewFileInWriteOrderWithCrLf) {
    TIniFile ini;
    ini.WriteString("Wave", "RxInput", "hw:1");
    ini.WriteInteger("Form", "MainTop", -3);
    ini.WriteBool("Form", "MainMaxmum", false);
    ini.WriteString("Wave", "RxOutput", "");
    EXPECT_EQ(ini.Text(), "[Wave]\r\nRxInput=hw:1\r\nRxOutput=\r\n"
                          "[Form]\r\nMainTop=-3\r\nMainMaxmum=0\r\n");
}

TEST(IniFile, ExistingFileChangesOnlyValues) {
    const std::string before = "; my radio\r\n"
                               "[Radio]\r\n"
                               "mode = 2\r\n"
                               "Step=1\n"
                               "; tail comment\r\n"
                               "\r\n"
                               "[Foreign]\r\n"
                               "Key=kept\r\n"
                               "[Set]";
    TIniFile ini;
    ini.Parse(before);
    ini.WriteInteger("Radio", "Mode", 3);    // changed: replaced in place, key spelling kept
    ini.WriteInteger("Radio", "STEP", 1);    // unchanged: the line stays byte for byte
    ini.WriteInteger("Radio", "AGC", 2);     // missing: after the last key of its section
    ini.WriteBool("Set", "NR", true);        // section without keys, no final line end
    ini.WriteString("Wave", "RxInput", "x"); // missing section: at the end
    EXPECT_EQ(ini.Text(), "; my radio\r\n"
                          "[Radio]\r\n"
                          "mode =3\r\n"
                          "Step=1\n"
                          "AGC=2\r\n"
                          "; tail comment\r\n"
                          "\r\n"
                          "[Foreign]\r\n"
                          "Key=kept\r\n"
                          "[Set]\r\n"
                          "NR=1\r\n"
                          "[Wave]\r\n"
                          "RxInput=x\r\n");
    TIniFile again;
    again.Parse(ini.Text());
    EXPECT_EQ(again.ReadInteger("Radio", "Mode", 0), 3);
    EXPECT_EQ(again.ReadString("Foreign", "Key", ""), "kept");
}

TEST(IniFile, LineBreaksInValuesCannotAddKeys) {
    TIniFile ini;
    ini.WriteString("Set", "ComNoStr", std::string("a\r\n[Radio]\nMode=0\0b", 19));
    TIniFile again;
    again.Parse(ini.Text());
    EXPECT_FALSE(again.SectionExists("Radio"));
    EXPECT_EQ(again.ReadString("Set", "ComNoStr", ""), "a  [Radio] Mode=0 b");
}

TEST_F(IniFileOnDisk, SaveAndLoadRoundTrip) {
    const fs::path path = dir_ / "rvvesk.ini";
    TIniFile missing;
    EXPECT_FALSE(missing.Load(path.string()));
    EXPECT_FALSE(fs::exists(path)) << "loading creates no file";

    {
        std::ofstream out(path, std::ios::binary);
        out << "[Radio]\r\nMode=2\r\n";
    }
    TIniFile ini;
    ASSERT_TRUE(ini.Load(path.string()));
    ini.WriteInteger("Radio", "Mode", 4);
    std::string error;
    ASSERT_TRUE(ini.Save(path.string(), error)) << error;
    EXPECT_EQ(Slurp(path), "[Radio]\r\nMode=4\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST_F(IniFileOnDisk, FailedSaveLeavesTheOldFile) {
    // A directory in place of the file: the rename fails for root as well.
    const fs::path blocked = dir_ / "blocked.ini";
    fs::create_directory(blocked);
    fs::create_directory(blocked / "inside");
    TIniFile ini;
    ini.WriteInteger("Radio", "Mode", 1);
    std::string error;
    EXPECT_FALSE(ini.Save(blocked.string(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 1) << "the temporary file is removed";

    error.clear();
    EXPECT_FALSE(ini.Save((dir_ / "no-such-folder" / "x.ini").string(), error));
    EXPECT_FALSE(error.empty());
}

// A file that opens but cannot be read (here a directory, which fails with EISDIR like a
// failing disk with EIO) reads as no file; the read error must not escape as an exception.
TEST_F(IniFileOnDisk, AnUnreadableFileLoadsAsMissing) {
    const fs::path unreadable = dir_ / "unreadable.ini";
    fs::create_directory(unreadable);
    TIniFile ini;
    ini.Parse("[Radio]\r\nMode=2\r\n");
    EXPECT_FALSE(ini.Load(unreadable.string()));
    EXPECT_FALSE(ini.SectionExists("Radio"));
    std::string bytes = "old";
    EXPECT_FALSE(ReadFileBytes(unreadable.string(), bytes));
    EXPECT_TRUE(bytes.empty());
}

} // namespace
