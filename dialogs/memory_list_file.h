// The memory-list file "MemoryList.txt": a header line, then one line per memory channel with
// 11 comma-separated fields. Each memory exists in two text forms of 11 slots: the file form
// (fields: numbers as text) and the column form (texts shown in the 11 columns of the memory-list
// window). The list itself is kept in the column form, one record per row.
//
// Numbers are printed and parsed without the user's locale.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kMemoryListName = "MemoryList.txt";
inline constexpr std::string_view kMemoryListHeader = "Vesk SDR MEMORY DATA V000";
// Lines longer than this cannot be rows the program wrote; a list with one is not read.
inline constexpr std::size_t kMemoryLineLimit = 64 * 1024;

// Slots of a memory: 0 name, 1 frequency, 2 mode, 3 I/Q offset, 4 IF filter, 5 IF bandwidth,
// 6 AF filter, 7 AF low edge, 8 AF high edge, 9 AGC, 10 step.
inline constexpr int kMemorySlots = 11;
using TMemoryRecord = std::array<std::string, kMemorySlots>;

// Column texts of the option encodings. IfFilTexts' last entry, "10 k", is the 12 kHz filter in
// LSB and USB, and is stored as 3.
inline constexpr std::array<std::string_view, 5> ModeTexts = {"AM", "FM", "CW", "LSB", "USB"};
inline constexpr std::array<std::string_view, 6> IfFilTexts = {"0.5 k", "2.7 k", "6.0 k",
                                                               "12 k",  "User",  "10 k"};
inline constexpr std::array<std::string_view, 3> AfFilTexts = {"3.0 k", "6.0 k", "User"};
inline constexpr std::array<std::string_view, 3> AgcTexts = {"Fast", "Middle", "Slow"};
inline constexpr std::array<std::string_view, 9> StepTexts = {
    "1 Hz", "10 Hz", "100 Hz", "500 Hz", "1 kHz", "5 kHz", "9 kHz", "10 kHz", "20 kHz"};

// The list as the memory-list window holds it: one record of column texts per row, in order.
struct TMemoryList {
    std::vector<TMemoryRecord> Rows;
    bool ListModified = false; // the rows differ from the file
};

// The memory-list file in the program's data folder.
std::string MemoryListFile(const std::string& folder);

// A decimal integer: "-" anywhere (any number of times) makes it negative, digits accumulate,
// any other character gives 0. Empty text, text of 1000 or more characters, and values outside
// the int range give 0. The text ends at its end or at a NUL.
int ParseInt(std::string_view text);
// The Hz of a 12-character readout text "MMMM.kkk.hhh" (places 4 and 8 skipped, a blank or any
// other non-digit counts as 0, missing places too); 0 when the value is outside the int range.
int ParseFreqText(std::string_view text);
// Index of the first entry equal to text (exact, case-sensitive); 0 when there is none.
int IndexOfText(std::string_view text, std::span<const std::string_view> table);
// ParseInt(text) tenths as "%0.1f k": "30" gives "3.0 k".
std::string TenthsText(std::string_view text);
// The tenths of a "3.0 k" text (the last two characters dropped), rounded to the nearest whole
// number, halves away from zero; 0 when outside the int range.
int ParseTenths(std::string_view text);

// File form to column form and back. An index outside its table shows the table's first entry.
TMemoryRecord FieldsToTexts(const TMemoryRecord& fields);
TMemoryRecord TextsToFields(const TMemoryRecord& texts);
// The fields of a fresh start; the first row of a file takes the fields its line lacks from here.
TMemoryRecord StartFields();

// Appends the rows of a memory-list file's bytes to the list; ListModified := false. A leading
// UTF-8 byte-order mark is skipped, lines before the header line are skipped, and the header
// counts with blanks, tabs or CRs after it and as the last line without a line break. LF and
// CR LF line ends are both read; blank lines are skipped. A line of fewer than 11 fields (a
// hand-edited file) repeats the row before in the fields it lacks. Returns false, loading
// nothing, when the bytes hold more than blank lines but never the header (no list at all, or the
// list of another version whose rows this reader would misread; reason then names the first line
// found), or when a line after the header is longer than kMemoryLineLimit (reason names that
// line: skipped, its row would be lost at the next save). An empty file, or one of blank lines
// only, is an empty list.
bool ParseMemoryList(std::string_view bytes, TMemoryList& list, std::string& reason);
bool ParseMemoryList(std::string_view bytes, TMemoryList& list);
// The same from the file at path; a missing file loads nothing. Returns false when the file is
// there (or cannot even be looked for) but is no list this program reads: it cannot be read whole
// (over kMaxReadBytes, not a regular file, unreadable) or its header never comes. Nothing is
// loaded then, reason says why, and the caller must not write over the file.
bool LoadMemoryList(const std::string& path, TMemoryList& list, std::string& reason);
bool LoadMemoryList(const std::string& path, TMemoryList& list);
// The box shown at the start when the memory list is there but cannot be read: the file and why.
std::string MemoryListUnreadableText(const std::string& path, const std::string& reason);

// The file's bytes for the list: the header, then one line per row, each ended by CR LF. Line
// breaks, NULs and commas in a text are written as blanks so that no text can add a row or a
// field, and a name is cut so that its line stays within kMemoryLineLimit.
std::string FormatMemoryList(const TMemoryList& list);
// Replaces the file at path atomically with the list, never with more than the reader takes
// (kMaxReadBytes). A failure is reported on stderr and gives false, with the reason in error;
// the old file then stays as it was.
bool SaveMemoryList(const std::string& path, const TMemoryList& list, std::string& error);
bool SaveMemoryList(const std::string& path, const TMemoryList& list);
// SaveMemoryList only when the list was changed; true when nothing needed writing.
bool SaveMemoryListIfChanged(const std::string& path, const TMemoryList& list);
// The box shown when the list cannot be saved at the close: the file and the reason.
std::string MemoryListSaveFailedText(const std::string& path, const std::string& reason);
