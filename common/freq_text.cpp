/*
 * Builds the readout and entry texts of a frequency and reads decimal texts one character at a
 * time, so no result ever depends on the locale. Each function stands alone and none keeps state
 * between calls.
 */
#include "common/freq_text.h"

#include <cstdio>

namespace {

constexpr std::size_t kParseLimit = 1000;  // ParseDecimal refuses texts this long or longer
constexpr int kStrLenLimit = 1000;         // BoundedStrLen stops once past this count
constexpr std::size_t kMhzPlaces = 3;      // megahertz places of the entry display
constexpr std::size_t kEntryIntWidth = 11; // entry without a point: integer part padded to this
constexpr int kDecimalPlaces = 6;          // decimals of a complete entry

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char ZeroForBlank(char c) {
    return c == ' ' ? '0' : c;
}

} // namespace

std::string FreqToText(int hz) {
    // "%10d" of INT_MIN is 11 characters; only the first ten are shown.
    char printed[16];
    // The 16-byte buffer holds the 11 characters of INT_MIN and its NUL. For example, 7000 prints
    // as six blanks then 7000, giving "   0.007.000".
    std::snprintf(printed, sizeof printed, "%10d", hz);
    std::string out;
    out.reserve(12);
    out += printed[0];
    out += printed[1];
    out += printed[2];
    out += ZeroForBlank(printed[3]);
    out += '.';
    for (int i = 4; i < 7; ++i)
        out += ZeroForBlank(printed[i]);
    out += '.';
    for (int i = 7; i < 10; ++i)
        out += ZeroForBlank(printed[i]);
    return out;
}

double ParseDecimal(std::string_view text) {
    // A NUL cuts the text before the length limit is checked.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    if (text.size() >= kParseLimit)
        return 0.0;
    double v = 0.0;
    // w is the weight of the next decimal. "7.05" gives 7, then 0 x 0.1, then 5 x 0.01, so 7.05.
    double w = 0.1;
    bool fraction = false;
    bool negative = false;
    for (char c : text) {
        if (c == '.') {
            fraction = true;
        } else if (c == '-') {
            negative = true;
        } else if (c == '+') {
            negative = false;
        } else if (IsDigit(c)) {
            const int d = c - '0';
            if (!fraction) {
                v = v * 10.0 + d;
            } else {
                v = v + d * w;
                w = w * 0.1;
            }
        } else {
            return 0.0;
        }
    }
    return negative ? -v : v;
}

std::string FormatFreqText(std::string_view entry) {
    std::string intPart;
    std::string fracPart;
    bool point = false;
    // Only the first point splits the entry: later points are dropped, and every other character
    // after it counts as a decimal.
    for (char c : entry) {
        if (c == '.')
            point = true;
        else if (point)
            fracPart += c;
        else
            intPart += c;
    }
    // These checks come first, so intPart has at most three characters and neither padding below
    // gets a negative count.
    if (intPart.size() >= kMhzPlaces + 1)
        return std::string(kEntryTooManyMhzDigits);
    if (fracPart.size() >= static_cast<std::size_t>(kDecimalPlaces))
        return std::string(kEntryComplete);

    std::string out;
    if (point) {
        if (intPart.empty())
            out = "  0";
        else
            out = std::string(kMhzPlaces - intPart.size(), ' ') + intPart;
        out += '.';
    } else {
        out = intPart + std::string(kEntryIntWidth - intPart.size(), ' ');
    }
    int c = 0;
    for (char f : fracPart) {
        out += f;
        if (++c == 3)
            out += '.';
    }
    // Untyped decimals become blanks, with a blank where the point after the third would go.
    // "14.2" gives "  14.2      ", twelve characters.
    while (c < kDecimalPlaces) {
        out += ' ';
        if (++c == 3)
            out += ' ';
    }
    return ' ' + out;
}

int BoundedStrLen(const char* text) {
    if (text == nullptr)
        return 0;
    int n = 0;
    // Stops at n = 1001 at the latest, so at most 1001 characters are read.
    while (n <= kStrLenLimit && text[n] != '\0')
        ++n;
    return n;
}
