#include "dialogs/memory_list_file.h"

#include "common/freq_text.h"
#include "platform/app/ini_file.h"
#include "state/main_window_state.h"

#include <climits>
#include <cmath>
#include <cstdint>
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

void ParseMemoryList(std::string_view bytes, TMemoryList& list) {
    // The fields of the row before; the first row's missing fields are those of a fresh start.
    TMemoryRecord fields = StartFields();
    bool headerSeen = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t lf = bytes.find('\n', pos);
        const bool ended = lf != std::string_view::npos;
        const std::size_t next = ended ? lf + 1 : bytes.size();
        std::string_view line = bytes.substr(pos, (ended ? lf : bytes.size()) - pos);
        pos = next;
        if (ended && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!headerSeen) {
            // The header counts only as a whole line with its line break.
            headerSeen = ended && line == kMemoryListHeader;
            continue;
        }
        if (line.empty() || line.size() > kMemoryLineLimit)
            continue;
        AppendRow(line, list, fields);
    }
    list.ListModified = false;
}

bool LoadMemoryList(const std::string& path, TMemoryList& list) {
    std::string bytes;
    list.ListModified = false;
    if (ReadFileBytes(path, bytes)) {
        ParseMemoryList(bytes, list);
        return true;
    }
    if (NothingAt(path))
        return true;
    std::cerr << "rvvesk: cannot read the memory list " << path << "; it is left as it is\n";
    return false;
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
