/*
 * Tests the memory-list file codec: bytes are parsed into rows of column texts, rows are formatted
 * back to bytes, and field values are converted to column texts and back. Each row holds 11 slots:
 * the name first, then the frequency, mode, offset, filters, AGC and step. The small parsers for
 * integers, frequencies, tenths and table indexes are checked at their range edges. The fixture at
 * the end loads and saves a real file in a temporary folder, covering a missing file, an
 * unreadable one and a failed save.
 */
#include "dialogs/memory_list_file.h"

#include "common/freq_text.h"
#include "tests/common/locale_guard.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every parsed body below is appended to this header, so each case tests only its row lines; the
// formatter writes the same header with CR LF first.
const std::string kHeader = "Vesk SDR MEMORY DATA V000\r\n";

// The column texts of the row "Net,7.100000,3,-12000,1,30,0,3,60,1,1".
const TMemoryRecord kNetTexts = {"Net",   "   7.100.000", "LSB",   "-12000 Hz", "2.7 k", "3.0 k",
                                 "3.0 k", "0.3 k",        "6.0 k", "Middle",    "10 Hz"};

// The texts a first line gets for the fields it lacks: those of a fresh start.
const TMemoryRecord kStartTexts = {"",      "  14.200.000", "USB",   "-12000 Hz", "2.7 k", "3.0 k",
                                   "3.0 k", "0.3 k",        "6.0 k", "Middle",    "10 Hz"};

// Presetting ListModified to true is what lets the check prove that ParseMemoryList clears it; a
// parser that left the flag alone would otherwise pass.
std::vector<TMemoryRecord> Parse(const std::string& bytes) {
    TMemoryList list;
    list.ListModified = true;
    ParseMemoryList(bytes, list);
    EXPECT_FALSE(list.ListModified);
    return list.Rows;
}

// Binary mode keeps CR LF byte for byte, so the comparison sees exactly what the save wrote.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Loads the example row and saves it again: the same bytes.
void ExpectExampleRowRoundTrip() {
    // The round trip must give back identical bytes: the header, the field order and the CR LF
    // after the row.
    const std::string file = kHeader + "Net,7.100000,3,-12000,1,30,0,3,60,1,1\r\n";
    TMemoryList list;
    ParseMemoryList(file, list);
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Rows[0], kNetTexts);
    EXPECT_EQ(FormatMemoryList(list), file);
}

TEST(MemoryListFile, ExampleRowRoundTrip) {
    ExpectExampleRowRoundTrip();
}

// Each case is checked in both directions. The filter index 3 reads "10 k" when the mode field is
// 4 (USB), and "12 k" in the AM case (mode 0).
TEST(MemoryListFile, FieldAndColumnForms) {
    const struct {
        TMemoryRecord fields;
        TMemoryRecord texts;
    } cases[] = {
        // The 12 kHz filter reads "10 k" in LSB and USB and is stored as 3 again.
        {{"U", "14.212345", "4", "0", "3", "150", "2", "1", "100", "2", "8"},
         {"U", "  14.212.345", "USB", "0 Hz", "10 k", "15.0 k", "User", "0.1 k", "10.0 k", "Slow",
          "20 kHz"}},
        {{"A", "0.500000", "0", "24000", "3", "200", "1", "0", "30", "0", "0"},
         {"A", "   0.500.000", "AM", "24000 Hz", "12 k", "20.0 k", "6.0 k", "0.0 k", "3.0 k",
          "Fast", "1 Hz"}},
        {{"", "34.999990", "2", "-24000", "4", "1", "0", "3", "60", "1", "4"},
         {"", "  34.999.990", "CW", "-24000 Hz", "User", "0.1 k", "3.0 k", "0.3 k", "6.0 k",
          "Middle", "1 kHz"}},
    };
    // Streaming the name into the failure message tells the cases apart.
    for (const auto& c : cases) {
        EXPECT_EQ(FieldsToTexts(c.fields), c.texts) << c.fields[0];
        EXPECT_EQ(TextsToFields(c.texts), c.fields) << c.fields[0];
    }
}

TEST(MemoryListFile, MalformedLines) {
    // Takes the record by value, so nested calls change several slots of a copy and leave
    // kNetTexts and kStartTexts intact.
    auto with = [](TMemoryRecord r, int slot, const char* text) {
        r[static_cast<std::size_t>(slot)] = text;
        return r;
    };
    // A 300-byte name shows that a line longer than any small fixed buffer still comes back as one
    // row.
    const std::string name300(300, 'n');
    const struct {
        const char* what;
        std::string body; // after the header
        std::vector<TMemoryRecord> rows;
    } cases[] = {
        {"last line without a line break keeps its last character",
         "Net,7.100000,3,-12000,1,30,0,3,60,1,1",
         {kNetTexts}},
        {"a short first line takes start values",
         "A,1.0\r\n",
         {with(with(kStartTexts, 0, "A"), 1, "   1.000.000")}},
        {"a short line repeats the row before",
         "Net,7.100000,3,-12000,1,30,0,3,60,1,1\r\nA,1.0\r\nB,2.0,4,0\r\n",
         {kNetTexts, with(with(kNetTexts, 0, "A"), 1, "   1.000.000"),
          with(with(with(with(kNetTexts, 0, "B"), 1, "   2.000.000"), 2, "USB"), 3, "0 Hz")}},
        {"blank lines are skipped",
         "\r\n\nNet,7.100000,3,-12000,1,30,0,3,60,1,1\r\n\r\n",
         {kNetTexts}},
        {"index outside its table shows entry 0",
         "Net,7.100000,7,-12000,9,30,-1,3,60,3,9\n",
         {with(with(with(with(with(kNetTexts, 2, "AM"), 4, "0.5 k"), 6, "3.0 k"), 9, "Fast"), 10,
               "1 Hz")}},
        {"non-digit makes a field 0",
         "Net,7.1x,3,-12000,1,3a0,0,3,60,1,1\n",
         {with(with(kNetTexts, 1, "   0.000.000"), 5, "0.0 k")}},
        {"a long line is read whole",
         name300 + ",7.100000,3,-12000,1,30,0,3,60,1,1\n",
         {with(kNetTexts, 0, name300.c_str())}},
        {"overflow reads as 0",
         "Net,99999.999999,3,-12000,1,99999999999,0,3,2147483648,1,1\n",
         {with(with(with(kNetTexts, 1, "   0.000.000"), 5, "0.0 k"), 8, "0.0 k")}},
        {"more than 11 fields", "Net,7.100000,3,-12000,1,30,0,3,60,1,1,extra,more\n", {kNetTexts}},
    };
    // Each case is checked with the header prepended, and the failure message carries the case
    // description.
    for (const auto& c : cases)
        EXPECT_EQ(Parse(kHeader + c.body), c.rows) << c.what;
}

// The three lines end in LF, CR LF and CR CR LF; the first two must give identical rows.
TEST(MemoryListFile, MixedLineEnds) {
    const std::string file = kHeader + "Net,7.100000,3,-12000,1,30,0,3,60,1,1\n" +
                             "Net,7.100000,3,-12000,1,30,0,3,60,1,1\r\n" +
                             "Net,7.100000,3,-12000,1,30,0,3,60,1,1\r\r\n";
    const std::vector<TMemoryRecord> rows = Parse(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], kNetTexts);
    EXPECT_EQ(rows[1], kNetTexts);
    // Only one CR is stripped, so the last field of the third line is "1\r", which parses as 0;
    // step index 0 shows "1 Hz".
    EXPECT_EQ(rows[2][10], "1 Hz") << "only one CR is a line end; \"1\\r\" is not a number";
}

// A German locale would write a decimal comma, but the file and the tenths texts must keep the
// point whatever locale is in force.
TEST(MemoryListFile, IgnoresTheUserLocale) {
    GermanLocale de;
    if (!de.Active())
        GTEST_SKIP() << "no German locale here and none could be built with localedef";
    ExpectExampleRowRoundTrip();
    EXPECT_EQ(TenthsText("25"), "2.5 k");
    EXPECT_EQ(ParseTenths("2.5 k"), 25);
}

// These bytes are not valid UTF-8. The name and the formatted file must both match byte for byte,
// so no conversion may happen on the way.
TEST(MemoryListFile, NamesAreBytes) {
    // Latin-1 names, as older lists hold them, come back byte for byte.
    const std::string file = kHeader +
                             "Sch\xF6neck \xC4rger\xDF,7.100000,3,-12000,1,30,0,3,60,1,1\r\n" +
                             "\xA9\xFF,14.212000,4,-12000,3,30,0,3,60,1,1\r\n";
    TMemoryList list;
    ParseMemoryList(file, list);
    ASSERT_EQ(list.Rows.size(), 2u);
    EXPECT_EQ(list.Rows[0][0], "Sch\xF6neck \xC4rger\xDF");
    EXPECT_EQ(FormatMemoryList(list), file);
}

TEST(MemoryListFile, NamesCannotAddRows) {
    TMemoryList list;
    TMemoryRecord row = kNetTexts;
    // The length 8 is needed because the text holds a NUL; without it the string would stop after
    // "c". CR, LF, the comma and the NUL each become one space.
    row[0] = std::string("a\r\nb,c\0d", 8);
    list.Rows.push_back(row);
    const std::vector<TMemoryRecord> back = Parse(FormatMemoryList(list));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0][0], "a  b c d"); // the comma no longer starts a field of its own
    for (std::size_t i = 1; i < row.size(); ++i)
        EXPECT_EQ(back[0][i], row[i]) << i;
}

// Rows that once came back changed: each survives a save and a reload as it was saved.
TEST(MemoryListFile, HardRowsSurviveTheRoundTrip) {
    // Each case saves one row, reloads it, and compares the frequency text and the name.
    const struct {
        const char* what;
        std::string name;
        std::string freq; // the column form of the frequency
        std::string nameBack;
    } cases[] = {
        {"a negative frequency", "neg", FreqToText(-14200000), "neg"},
        {"a name longer than a line may be", std::string(kMemoryLineLimit + 10, 'n'), kNetTexts[1],
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryList list;
        TMemoryRecord row = kNetTexts;
        row[0] = c.name;
        row[1] = c.freq;
        list.Rows.push_back(row);
        const std::vector<TMemoryRecord> back = Parse(FormatMemoryList(list));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0][1], c.freq);
        // An empty nameBack selects the looser check below, because the length of a shortened name
        // is not fixed here.
        if (!c.nameBack.empty())
            EXPECT_EQ(back[0][0], c.nameBack);
        else
            EXPECT_EQ(back[0][0], std::string(back[0][0].size(), 'n'));
    }
}

// ParseInt accepts a minus anywhere ("5-" and "--5" give -5). A plus, a space or a value outside
// int gives 0, while any number of leading zeros is allowed.
TEST(MemoryListFile, SmallParsers) {
    const struct {
        std::string text;
        int value;
    } ints[] = {
        {"-5", -5},
        {"5-", -5},
        {"--5", -5},
        {"1 2", 0},
        {"", 0},
        {"+5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", 0},
        {"-2147483648", INT_MIN},
        {"-2147483649", 0},
        {std::string(999, '0'), 0},
        {std::string(998, '0') + "7", 7},
        {std::string(999, '9'), 0},
        {"1" + std::string(999, '0'), 0},
    };
    for (const auto& c : ints)
        EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text.substr(0, 20) << '"';

    // ParseFreqText reads dot-separated MHz, kHz and Hz groups, so "  14.212.345" is 14 MHz + 212
    // kHz + 345 Hz.
    EXPECT_EQ(ParseFreqText("  14.212.345"), 14212345);
    EXPECT_EQ(ParseFreqText("1234.567.890"), 1234567890);
    EXPECT_EQ(ParseFreqText("   0.-12.000"), -12000) << "a non-digit counts as 0, a sign is kept";
    EXPECT_EQ(ParseFreqText("9999.999.999"), 0) << "outside the int range";
    EXPECT_EQ(ParseFreqText("  14"), 14000000) << "missing places count as 0";
    EXPECT_EQ(ParseFreqText(""), 0);

    // Matching is exact and case-sensitive; an unknown or empty text falls back to index 0.
    EXPECT_EQ(IndexOfText("LSB", ModeTexts), 3);
    EXPECT_EQ(IndexOfText("lsb", ModeTexts), 0);
    EXPECT_EQ(IndexOfText("10 k", IfFilTexts), 5);
    EXPECT_EQ(IndexOfText("", StepTexts), 0);

    // TenthsText divides by ten with one decimal: "30" gives "3.0 k" and "-5" gives "-0.5 k".
    // ParseTenths turns the text back into tenths and gives 0 when the value is outside int.
    EXPECT_EQ(TenthsText("30"), "3.0 k");
    EXPECT_EQ(TenthsText("-5"), "-0.5 k");
    EXPECT_EQ(TenthsText("x"), "0.0 k");
    EXPECT_EQ(TenthsText("2147483647"), "214748364.7 k");
    EXPECT_EQ(ParseTenths("3.0 k"), 30);
    EXPECT_EQ(ParseTenths("0.3 k"), 3);
    EXPECT_EQ(ParseTenths("-0.5 k"), -5) << "negative tenths round back to themselves";
    EXPECT_EQ(ParseTenths("214748364.7 k"), INT_MAX);
    EXPECT_EQ(ParseTenths("999999999.9 k"), 0);
    EXPECT_EQ(ParseTenths("k"), 0);
    EXPECT_EQ(ParseTenths(""), 0);
}

// The fixture gives each test its own temporary folder and the list path inside it.
class MemoryListOnDisk : public ::testing::Test {
protected:
    void SetUp() override { path_ = MemoryListFile(dir_.string()); }
    TTempFolder temp_{"memory-list-test"};
    // This reference is valid only because temp_ is declared before it and is therefore built
    // first.
    const fs::path& dir_ = temp_.Dir;
    std::string path_;
};

// A save of an unchanged list reports success but creates no file.
TEST_F(MemoryListOnDisk, LoadSaveAndNothingWrittenWhenUnchanged) {
    EXPECT_EQ(fs::path(path_).filename(), "MemoryList.txt");
    TMemoryList list;
    LoadMemoryList(path_, list);
    EXPECT_TRUE(list.Rows.empty()) << "no file: an empty list";
    EXPECT_TRUE(SaveMemoryListIfChanged(path_, list));
    EXPECT_FALSE(fs::exists(path_)) << "nothing is written when nothing changed";

    list.Rows.push_back(kNetTexts);
    list.ListModified = true;
    ASSERT_TRUE(SaveMemoryListIfChanged(path_, list));
    EXPECT_EQ(Slurp(path_), kHeader + "Net,7.100000,3,-12000,1,30,0,3,60,1,1\r\n");

    TMemoryList again;
    // The pre-filled row shows that LoadMemoryList appends, so the loaded row lands at index 1.
    again.Rows.push_back(kStartTexts); // loading appends
    LoadMemoryList(path_, again);
    ASSERT_EQ(again.Rows.size(), 2u);
    EXPECT_EQ(again.Rows[1], kNetTexts);
    EXPECT_FALSE(again.ListModified);
}

TEST_F(MemoryListOnDisk, AnUnreadableFileLoadsAsNoRows) {
    // A folder at the list path makes the read fail with a reason instead of loading as an empty
    // file.
    fs::create_directory(path_); // reading a folder fails
    TMemoryList list;
    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadMemoryList(path_, list, reason));
    EXPECT_EQ(reason, "it is not a regular file");
    EXPECT_TRUE(list.Rows.empty());
    // A list that cannot even be looked for (a file in the place of its folder) is not a missing
    // one either: the caller must not write there.
    fs::remove(path_);
    // A regular file now stands where the folder should be, so the path beneath it cannot even be
    // checked.
    std::ofstream(path_, std::ios::binary) << kHeader;
    EXPECT_FALSE(LoadMemoryList(MemoryListFile(path_), list, reason));
    EXPECT_EQ(reason, "Not a directory");
    // The captured stderr must tell the user that the file is left as it is.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Not a directory; it is left as it is"), std::string::npos) << err;
    EXPECT_TRUE(list.Rows.empty());
}

TEST_F(MemoryListOnDisk, FailedSaveIsReportedAndKeepsNothingHalfWritten) {
    // A folder at the target path makes the final rename fail after the temporary file has been
    // written.
    fs::create_directory(path_); // a folder where the file should be: the rename fails
    TMemoryList list;
    list.Rows.push_back(kNetTexts);
    list.ListModified = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveMemoryList(path_, list));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("memory list"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(path_));
    int files = 0;
    // The loop only counts entries; a count of 1 means only the blocking folder remains.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 1) << "the temporary file is removed";
}

} // namespace
