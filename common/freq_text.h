// Folder common: what both programs use: frequency text and decimal parsing (this file), pixel
// fonts, the WAV reader and writer, little-endian bytes, the link label, dialog centring. Uses
// platform/app only.
//
// Frequency text and the program's own decimal parser. None of these look at the user's locale:
// a decimal comma would split a field of the comma-separated memory file.
#pragma once

#include <string>
#include <string_view>

// Entry markers returned by FormatFreqText.
inline constexpr std::string_view kEntryTooManyMhzDigits = "A"; // refuse the entry
inline constexpr std::string_view kEntryComplete = "B";         // sixth decimal typed: finish

// A frequency in Hz as the 12-character readout text "MMMM.kkk.hhh": the number printed with
// "%10d", split after its fourth and seventh characters by points; blanks from the fourth
// character on are shown as "0". 14212000 gives "  14.212.000", -12000 gives "   0.-12.000".
std::string FreqToText(int hz);

// The value of a decimal text: digits, at most one effective point ("." again changes nothing),
// and "-" / "+" anywhere (the last one wins). Any other character, a blank included, gives 0.0;
// so do an empty text and a text of 1000 or more characters. The text ends at its end or at a
// NUL. Decimals are summed in floating point. A long digit run may give infinity: a caller that
// converts the result to an int checks its range.
double ParseDecimal(std::string_view text);

// The readout text shown while a frequency in MHz is typed: kEntryTooManyMhzDigits when the
// entry has 4 or more megahertz characters, kEntryComplete when it has 6 or more decimals, else
// the entry display text (megahertz right-aligned in three places once a point is typed).
std::string FormatFreqText(std::string_view entry);

// Characters before the terminating NUL, counted up to 1001 at most; never reads further.
// A null pointer counts as empty.
int BoundedStrLen(const char* text);
