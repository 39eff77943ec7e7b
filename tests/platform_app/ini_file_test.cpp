/*
 * Checks TIniFile and the file helpers ReadFileBytes, WriteFileAtomic and NothingAt. Most tests
 * call Parse on text, then the Read or Write calls, then compare Text() byte for byte, so line
 * ends and untouched lines can be checked exactly. IniFileOnDisk gives each test its own temporary
 * folder. Tests count the folder's entries to show that a save leaves no temporary file behind and
 * that a failed save keeps the old file. The disk tests also cover the read size limit
 * kMaxReadBytes, links, special files and which errors mean "nothing there".
 */
#include "platform/app/ini_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The file is read in binary mode, so CR LF pairs are compared exactly as written.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class IniFileOnDisk : public ::testing::Test {
protected:
    // dir_ binds to a member of temp_. Because members are set up in declaration order, temp_ must
    // stay declared first.
    TTempFolder temp_{"ini-file-test"};
    const fs::path& dir_ = temp_.Dir;
};

TEST(IniFile, LooksUpIgnoringCaseAndTrimming) {
    TIniFile ini;
    // The lookups below show the rules. A line starting with ';' is a comment, and keys and values
    // are trimmed. The first of two equal keys wins, and a section that appears again is not
    // searched. A last line with no line end is still read.
    ini.Parse("; comment=not a key\r\n"
              "[Radio]\r\n"
              "  mode =  2  \r\n"
              "Mode=3\r\n"
              "Name = a b \n"
              "[radio]\n"
              "STEP=5\n"
              "[Set]\n"
              "OnColor=0000FF");
    // "  mode =  2  " trims to key mode with value 2, and the later Mode=3 is never reached.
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
    // Only a whole decimal number inside int range, with at most one sign, is read. Overflow
    // (2147483648), trailing text, hex, decimals, an empty value or a sign followed by a space all
    // give the default 77.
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
    // ReadBool treats any non-zero integer as true (NR=7) and 0 as false. Text that is not a
    // number gives the default. WriteBool writes 1 or 0 in place and keeps the file's LF line
    // ends.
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
    // Sections come in the order they were first written. RxOutput joins the existing [Wave]
    // section even though it was written after [Form]. A new file uses CR LF line ends.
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
    // Text after '=' is replaced while the key and the spacing before '=' stay, so "mode = 2"
    // becomes "mode =3".
    ini.WriteInteger("Radio", "Mode", 3);    // changed: replaced in place, key spelling kept
    ini.WriteInteger("Radio", "STEP", 1);    // unchanged: the line stays byte for byte
    // The new line goes right after Step=1, before the tail comment and the blank line, and it
    // ends with CR LF even though Step's line ends with LF.
    ini.WriteInteger("Radio", "AGC", 2);     // missing: after the last key of its section
    // CR LF is first added to the unterminated "[Set]" line so that NR=1 starts a line of its own.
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
    // The 19 bytes hold CR, LF and NUL. Each of these becomes a space in the saved text, so
    // nothing after them can start a section or key.
    ini.WriteString("Set", "ComNoStr", std::string("a\r\n[Radio]\nMode=0\0b", 19));
    TIniFile again;
    again.Parse(ini.Text());
    EXPECT_FALSE(again.SectionExists("Radio"));
    EXPECT_EQ(again.ReadString("Set", "ComNoStr", ""), "a  [Radio] Mode=0 b");
}

TEST_F(IniFileOnDisk, SaveAndLoadRoundTrip) {
    const fs::path path = dir_ / "rvvesk.ini";
    TIniFile missing;
    // Load reports false for a missing file and creates nothing.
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
    // Save goes through a temporary file. Counting the folder's entries afterwards shows only the
    // settings file is left.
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
    // The target is a folder that is not empty, so the final step fails. The error text is filled
    // in and the folder's contents stay untouched.
    EXPECT_FALSE(ini.Save(blocked.string(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 1) << "the temporary file is removed";

    error.clear();
    // A missing parent folder fails as well and reports an error.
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
    // A failed Load also drops what was parsed before, so the earlier [Radio] no longer exists.
    EXPECT_FALSE(ini.Load(unreadable.string()));
    EXPECT_FALSE(ini.SectionExists("Radio"));
    std::string bytes = "old";
    // On failure ReadFileBytes empties the output string and does not keep "old".
    EXPECT_FALSE(ReadFileBytes(unreadable.string(), bytes));
    EXPECT_TRUE(bytes.empty());
}

} // namespace

namespace {

// What may stand at a settings path that is no plain file: nothing of it is read, nothing waits.
TEST_F(IniFileOnDisk, OnlyRegularFilesOfSensibleSizeAreRead) {
    // Each path below would block, never end, exceed the limit by one byte, or is a folder. Every
    // one is refused before any read, and the buffer is emptied.
    const fs::path fifo = dir_ / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = dir_ / "zero.ini";
    fs::create_symlink("/dev/zero", zero);
    const fs::path big = dir_ / "big.ini";
    std::ofstream(big, std::ios::binary) << std::string(kMaxReadBytes + 1, 'x');
    const fs::path folder = dir_ / "folder.ini";
    fs::create_directory(folder);
    for (const fs::path& p : {fifo, zero, big, folder}) {
        SCOPED_TRACE(p.filename().string());
        std::string bytes = "left over";
        EXPECT_FALSE(ReadFileBytes(p.string(), bytes));
        EXPECT_TRUE(bytes.empty());
    }
    std::string bytes;
    const fs::path link = dir_ / "link.ini";
    std::ofstream(dir_ / "real.ini", std::ios::binary) << "[A]\r\nb=1\r\n";
    fs::create_symlink("real.ini", link);
    // A link is followed. Only what it points at must be a regular file.
    EXPECT_TRUE(ReadFileBytes(link.string(), bytes)) << "a link to a plain file is read";
    EXPECT_EQ(bytes, "[A]\r\nb=1\r\n");
}

TEST(IniFile, AByteOrderMarkAndEveryLineEndReadAsLines) {
    TIniFile ini;
    // A leading UTF-8 byte order mark is skipped. A lone CR, a lone LF and CR LF each end a line.
    ini.Parse("\xEF\xBB\xBF[Radio]\rMode=2\rSTEP=3\n[Set]\r\nBeepVol=7");
    EXPECT_EQ(ini.ReadInteger("Radio", "Mode", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Radio", "STEP", -1), 3);
    EXPECT_EQ(ini.ReadInteger("Set", "BeepVol", -1), 7);
}

TEST_F(IniFileOnDisk, ALinkIsWrittenThroughAndAReadOnlyFileIsKept) {
    const fs::path target = dir_ / "target.ini";
    std::ofstream(target, std::ios::binary) << "old\r\n";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir_ / "rvvesk.ini";
    fs::create_symlink("target.ini", link);
    std::string error;
    // A write through a link replaces the target's contents. The link stays a link, and the target
    // keeps its 0640 permissions.
    ASSERT_TRUE(WriteFileAtomic(link.string(), "new\r\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(target), "new\r\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Once the target has no owner write bit, the write is refused with "read-only" in the error,
    // and the old contents stay.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(WriteFileAtomic(link.string(), "newer\r\n", error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(Slurp(target), "new\r\n");
}

// What is written must read back: a file of exactly the reader's limit is written and read, one
// byte more is refused and the old file stays.
TEST_F(IniFileOnDisk, NothingIsWrittenThatTheReaderWouldRefuse) {
    const fs::path path = dir_ / "list.txt";
    std::string error;
    const std::string full(kMaxReadBytes, 'x');
    // Exactly kMaxReadBytes is written and reads back. One byte more is refused before anything is
    // written.
    ASSERT_TRUE(WriteFileAtomic(path.string(), full, error)) << error;
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(path.string(), bytes));
    EXPECT_TRUE(bytes == full);
    EXPECT_FALSE(WriteFileAtomic(path.string(), full + "y", error));
    EXPECT_EQ(error, "it would be larger than 4 MiB, more than the program reads back");
    EXPECT_TRUE(Slurp(path) == full);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

} // namespace

namespace {

// Only "no such file" is missing: a path that cannot be looked at may name a file the user has,
// and must not be taken for a first start.
TEST_F(IniFileOnDisk, OnlyNoSuchFileCountsAsNothingThere) {
    // NothingAt is true only for "no such file", including a dangling link. "Not a directory" and
    // a link loop on the path count as something there.
    std::ofstream(dir_ / "plain.ini") << "[Form]\n";
    fs::create_symlink(dir_ / "nowhere.ini", dir_ / "dangling.ini");
    fs::create_symlink("loop", dir_ / "loop");
    const struct {
        const char* path; // below the test folder
        bool nothing;
    } cases[] = {
        {"missing.ini", true},
        {"dangling.ini", true}, // the save writes the file the link names
        {"plain.ini", false},
        {"plain.ini/rvvesk.ini", false}, // a file in the place of its folder
        {"loop/rvvesk.ini", false},      // a folder on the way that cannot be looked into
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NothingAt((dir_ / c.path).string()), c.nothing);
    }
}

} // namespace
