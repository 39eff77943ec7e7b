#include "dialogs/memory_list_file.h"

#include "common/freq_text.h"
#include "platform/app/ini_file.h"
#include "state/main_window_state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

constexpr std::size_t kParseLimit = 1000; // ParseInt refuses texts this long or longer
constexpr std::int64_t kIntRangeTop = static_cast<std::int64_t>(INT_MAX) + 1;
constexpr std::string_view kHzSuffix = " Hz";
constexpr std::string_view kTenthsSuffix = " k";
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kHzPerMhz = 1000000;
constexpr int kIf12kIndex = 3; // IF_BW of the 12 kHz filter
constexpr int kIf10kText = 5;  // IfFilTexts entry shown for it in LSB and USB

constexpr std::string_view kTrailingBlanks = " \t\r";
// The header's words before its version ("V000").
constexpr std::string_view kHeaderWords =
    kMemoryListHeader.substr(0, kMemoryListHeader.rfind(' ') + 1);
constexpr std::size_t kShownLineLimit = 60; // bytes of a file's line a box shows
constexpr unsigned char kUtf8Follow = 0xC0; // the top bits that tell a continuation byte
constexpr unsigned char kUtf8Next = 0x80;   // their value in one
constexpr unsigned char kFirstPrintable = 0x20;
constexpr char kDelete = 0x7F;
constexpr std::size_t kBytesPerMiB = 1024 * 1024;

// Slot numbers.
enum : int { kName, kFreq, kMode, kFreqIq, kIfFil, kIfBw, kAfFil, kAfLow, kAfHigh, kAgc, kStep };

std::string_view TextUpToNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// x rounded to the nearest int, halves away from zero; 0 when outside the int range.
int RoundToInt(double x) {
    if (!std::isfinite(x))
        return 0;
    const double r = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    if (r < static_cast<double>(INT_MIN) || r > static_cast<double>(INT_MAX))
        return 0;
    return static_cast<int>(r);
}

std::string ToText(std::int64_t v) {
    return std::to_string(v);
}

// v / divisor with exactly `decimals` decimals (divisor = 10^decimals).
std::string FixedText(std::int64_t v, std::int64_t divisor, int decimals) {
    const bool negative = v < 0;
    const std::int64_t a = negative ? -v : v;
    std::string frac = std::to_string(a % divisor);
    frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
    return (negative ? "-" : "") + std::to_string(a / divisor) + "." + frac;
}

template <std::size_t N>
std::string_view Entry(const std::array<std::string_view, N>& table, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N
               ? table[static_cast<std::size_t>(index)]
               : table[0];
}

// The fields a line has replace those of `fields`; the ones it lacks keep what the row before
// gave them.
void AppendRow(std::string_view line, TMemoryList& list, TMemoryRecord& fields) {
    std::size_t slot = 0;
    std::size_t pos = 0;
    while (slot < fields.size()) {
        const std::size_t comma = line.find(',', pos);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        fields[slot++] = std::string(line.substr(pos, end - pos));
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    list.Rows.push_back(FieldsToTexts(fields));
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
    const std::size_t end = line.find_last_not_of(kTrailingBlanks);
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// What a box can show of a line: control bytes as blanks, at most kShownLineLimit bytes, cut
// before a UTF-8 character that would not fit whole.
std::string ShownLine(std::string_view line) {
    std::string shown(line.substr(0, kShownLineLimit));
    if (line.size() > kShownLineLimit) {
        std::size_t cut = kShownLineLimit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & kUtf8Follow) == kUtf8Next)
            --cut;
        shown.resize(cut);
        shown += "...";
    }
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < kFirstPrintable || c == kDelete)
            c = ' ';
    return shown;
}

// The header's words followed by one word of ASCII letters and digits (a version: "V001").
bool IsOtherVersion(std::string_view line) {
    if (!line.starts_with(kHeaderWords) || line.size() == kHeaderWords.size())
        return false;
    return std::all_of(
        line.begin() + static_cast<std::ptrdiff_t>(kHeaderWords.size()), line.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
}

// Why a file whose first line that is not blank is firstLine holds no list this reader takes.
std::string NoHeaderReason(std::string_view firstLine) {
    const std::string shown = "\"" + ShownLine(firstLine) + "\"";
    const std::string header = "\"" + std::string(kMemoryListHeader) + "\"";
    if (IsOtherVersion(firstLine))
        return "its header " + shown + " is of another version; this program reads " + header;
    return "its first line is " + shown + ", not the header " + header;
}

// Why a file with a line longer than a row may be is not read: the line's number, its length and
// its start.
std::string LongLineReason(std::size_t lineNumber, std::string_view line) {
    return "its line " + std::to_string(lineNumber) + " (\"" + ShownLine(line) + "\") is " +
           std::to_string(line.size()) + " bytes long, more than the " +
           std::to_string(kMemoryLineLimit) + " a row may have";
}

// Why a file that is there could not be read whole. The path is looked at before it is opened,
// so nothing but a regular file is opened.
std::string ReadFailure(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec)
        return ec.message();
    if (!std::filesystem::is_regular_file(status))
        return "it is not a regular file";
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxReadBytes)
        return "it is larger than " + std::to_string(kMaxReadBytes / kBytesPerMiB) +
               " MiB, more than the program reads";
    std::string error;
    std::FILE* f = OpenRegularFile(path, error);
    if (f == nullptr)
        return error;
    std::fclose(f);
    return "it could not be read whole";
}

} // namespace

std::string MemoryListFile(const std::string& folder) {
    return (std::filesystem::path(folder) / kMemoryListName).string();
}

int ParseInt(std::string_view text) {
    text = TextUpToNul(text);
    if (text.size() >= kParseLimit)
        return 0;
    std::int64_t value = 0;
    bool negative = false;
    for (char c : text) {
        if (c == '-') {
            negative = true;
        } else if (c >= '0' && c <= '9') {
            // Past the range the value stays out of range; it cannot wrap.
            if (value <= kIntRangeTop)
                value = value * 10 + (c - '0');
        } else {
            return 0;
        }
    }
    if (negative)
        return value <= kIntRangeTop ? static_cast<int>(-value) : 0;
    return value < kIntRangeTop ? static_cast<int>(value) : 0;
}

int ParseFreqText(std::string_view text) {
    static constexpr std::size_t kDigitPlaces[] = {0, 1, 2, 3, 5, 6, 7, 9, 10, 11};
    std::int64_t hz = 0;
    for (std::size_t place : kDigitPlaces) {
        const char c = place < text.size() ? text[place] : ' ';
        hz = hz * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    if (hz > INT_MAX)
        return 0;
    // A negative frequency keeps its sign ahead of the digits.
    const bool negative = text.find('-') != std::string_view::npos;
    return static_cast<int>(negative ? -hz : hz);
}

int IndexOfText(std::string_view text, std::span<const std::string_view> table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == text)
            return static_cast<int>(i);
    return 0;
}

std::string TenthsText(std::string_view text) {
    return FixedText(ParseInt(text), 10, 1) + std::string(kTenthsSuffix);
}

int ParseTenths(std::string_view text) {
    const std::string_view number = text.size() >= kTenthsSuffix.size()
                                        ? text.substr(0, text.size() - kTenthsSuffix.size())
                                        : std::string_view();
    return RoundToInt(ParseDecimal(number) * 10.0);
}

TMemoryRecord FieldsToTexts(const TMemoryRecord& f) {
    TMemoryRecord t;
    t[kName] = f[kName];
    t[kFreq] = FreqToText(RoundToInt(ParseDecimal(f[kFreq]) * kHzPerMhz));
    t[kMode] = Entry(ModeTexts, ParseInt(f[kMode]));
    t[kFreqIq] = f[kFreqIq] + std::string(kHzSuffix);
    // The 12 kHz filter is limited to 10 kHz in LSB and USB.
    if ((f[kMode] == "3" || f[kMode] == "4") && f[kIfFil] == "3")
        t[kIfFil] = IfFilTexts[kIf10kText];
    else
        t[kIfFil] = Entry(IfFilTexts, ParseInt(f[kIfFil]));
    t[kIfBw] = TenthsText(f[kIfBw]);
    t[kAfFil] = Entry(AfFilTexts, ParseInt(f[kAfFil]));
    t[kAfLow] = TenthsText(f[kAfLow]);
    t[kAfHigh] = TenthsText(f[kAfHigh]);
    t[kAgc] = Entry(AgcTexts, ParseInt(f[kAgc]));
    t[kStep] = Entry(StepTexts, ParseInt(f[kStep]));
    return t;
}

TMemoryRecord TextsToFields(const TMemoryRecord& t) {
    TMemoryRecord f;
    f[kName] = t[kName];
    f[kFreq] = FixedText(ParseFreqText(t[kFreq]), kHzPerMhz, 6);
    f[kMode] = ToText(IndexOfText(t[kMode], ModeTexts));
    const std::string& iq = t[kFreqIq];
    f[kFreqIq] = iq.substr(0, iq.size() >= kHzSuffix.size() ? iq.size() - kHzSuffix.size() : 0);
    int ifFil = IndexOfText(t[kIfFil], IfFilTexts);
    if (ifFil == kIf10kText)
        ifFil = kIf12kIndex;
    f[kIfFil] = ToText(ifFil);
    f[kIfBw] = ToText(ParseTenths(t[kIfBw]));
    f[kAfFil] = ToText(IndexOfText(t[kAfFil], AfFilTexts));
    f[kAfLow] = ToText(ParseTenths(t[kAfLow]));
    f[kAfHigh] = ToText(ParseTenths(t[kAfHigh]));
    f[kAgc] = ToText(IndexOfText(t[kAgc], AgcTexts));
    f[kStep] = ToText(IndexOfText(t[kStep], StepTexts));
    return f;
}

TMemoryRecord StartFields() {
    const MainWindowState s;
    TMemoryRecord f;
    f[kName] = "";
    f[kFreq] = FixedText(s.OperatingFreq(), kHzPerMhz, 6);
    f[kMode] = ToText(s.Mode);
    f[kFreqIq] = ToText(s.FreqIQ);
    f[kIfFil] = ToText(s.IF_BW);
    f[kIfBw] = ToText(s.USerIFBW);
    f[kAfFil] = ToText(s.AF_FIL);
    f[kAfLow] = ToText(s.UserAFL);
    f[kAfHigh] = ToText(s.UserAFH);
    f[kAgc] = ToText(s.AGC);
    f[kStep] = ToText(s.STEP);
    return f;
}

bool ParseMemoryList(std::string_view bytes, TMemoryList& list, std::string& reason) {
    list.ListModified = false;
    // An editor's byte-order mark is no part of the header.
    if (bytes.starts_with(kUtf8Bom))
        bytes.remove_prefix(kUtf8Bom.size());
    // The fields of the row before; the first row's missing fields are those of a fresh start.
    TMemoryRecord fields = StartFields();
    bool headerSeen = false;
    std::string_view firstLine; // the first line that is not blank, while no header has come
    const std::size_t rowsBefore = list.Rows.size();
    std::size_t lineNumber = 0; // of the file, from 1, a byte-order mark before it or not
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t lf = bytes.find('\n', pos);
        const bool ended = lf != std::string_view::npos;
        const std::size_t next = ended ? lf + 1 : bytes.size();
        std::string_view line = bytes.substr(pos, (ended ? lf : bytes.size()) - pos);
        pos = next;
        ++lineNumber;
        if (!headerSeen) {
            // An editor may leave blanks or a second CR after the header, or no line end.
            const std::string_view trimmed = WithoutTrailingBlanks(line);
            headerSeen = trimmed == kMemoryListHeader;
            if (firstLine.empty())
                firstLine = trimmed;
            continue;
        }
        if (ended && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.size() > kMemoryLineLimit) {
            // No row the program wrote is this long; skipped, it would be gone after the next
            // save, so the whole list is taken as one this reader cannot keep.
            list.Rows.resize(rowsBefore);
            reason = LongLineReason(lineNumber, line);
            return false;
        }
        AppendRow(line, list, fields);
    }
    if (!headerSeen && !firstLine.empty()) {
        // Rows of a list this reader does not know would be misread, and saved over.
        reason = NoHeaderReason(firstLine);
        return false;
    }
    return true;
}

bool ParseMemoryList(std::string_view bytes, TMemoryList& list) {
    std::string reason;
    return ParseMemoryList(bytes, list, reason);
}

bool LoadMemoryList(const std::string& path, TMemoryList& list, std::string& reason) {
    std::string bytes;
    list.ListModified = false;
    if (ReadFileBytes(path, bytes)) {
        if (ParseMemoryList(bytes, list, reason))
            return true;
    } else if (NothingAt(path)) {
        return true;
    } else {
        reason = ReadFailure(path);
    }
    std::cerr << "rvvesk: cannot read the memory list " << path << ": " << reason
              << "; it is left as it is\n";
    return false;
}

bool LoadMemoryList(const std::string& path, TMemoryList& list) {
    std::string reason;
    return LoadMemoryList(path, list, reason);
}

std::string MemoryListUnreadableText(const std::string& path, const std::string& reason) {
    return "The memory list file " + path + " can not be read: " + reason +
           ". It is left as it is, and the list is empty and not saved in this run.";
}

// A field as written: line breaks, NULs and commas blanked, so no text adds a row or a field.
std::string FieldText(std::string_view text) {
    std::string out = BlankControlBreaks(text);
    for (char& c : out)
        if (c == ',')
            c = ' ';
    return out;
}

std::string FormatMemoryList(const TMemoryList& list) {
    std::string out(kMemoryListHeader);
    out += kLineEnd;
    for (const TMemoryRecord& row : list.Rows) {
        const TMemoryRecord fields = TextsToFields(row);
        std::string rest;
        for (std::size_t i = kName + 1; i < fields.size(); ++i)
            rest += ',' + FieldText(fields[i]);
        // The name gives way, so the line stays within what the reader takes.
        std::string name = FieldText(fields[kName]);
        const std::size_t room =
            kMemoryLineLimit > rest.size() ? kMemoryLineLimit - rest.size() : 0;
        if (name.size() > room)
            name.resize(room);
        out += name + rest + std::string(kLineEnd);
    }
    return out;
}

bool SaveMemoryList(const std::string& path, const TMemoryList& list, std::string& error) {
    if (WriteFileAtomic(path, FormatMemoryList(list), error))
        return true;
    std::cerr << "rvvesk: cannot save the memory list " << path << ": " << error << '\n';
    return false;
}

bool SaveMemoryList(const std::string& path, const TMemoryList& list) {
    std::string error;
    return SaveMemoryList(path, list, error);
}

bool SaveMemoryListIfChanged(const std::string& path, const TMemoryList& list) {
    return !list.ListModified || SaveMemoryList(path, list);
}

std::string MemoryListSaveFailedText(const std::string& path, const std::string& reason) {
    return "Can not save the memory list file " + path + ": " + reason +
           ". Your changes of this run are not kept.";
}
