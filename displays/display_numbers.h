// Number helpers of the displays: a double turned into an int without overflow, and fixed-point
// texts made without the user's locale.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>

// trunc(v) limited to lo..hi; NaN gives 0 (limited to lo..hi too). The limit is applied before
// the conversion, so no value, infinities included, overflows the int.
inline int TruncToInt(double v, int lo, int hi) {
    if (std::isnan(v))
        v = 0.0;
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<int>(v);
}

// A text buffer for FormatFixed: long enough for any double the displays print.
struct TNumberText {
    char Chars[48];
};

// value printed with `decimals` places after the point ("%0.<decimals>f" in the C locale) into
// out, followed by a NUL; the text lives as long as out. A value that does not fit gives an
// empty text.
inline std::string_view FormatFixed(TNumberText& out, double value, int decimals) {
    const auto r = std::to_chars(out.Chars, out.Chars + sizeof out.Chars - 1, value,
                                 std::chars_format::fixed, decimals);
    const std::size_t n = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - out.Chars) : 0;
    out.Chars[n] = '\0';
    return std::string_view(out.Chars, n);
}
