/*
 * Implements the Golay (23,12) parity checks that carry DCS words. SyndromeOfMask works out the
 * syndrome, and BuildSyndromeTable uses it to map each syndrome to an error pattern, which
 * CorrectGolayWord applies in place. FindDcsCode then searches the corrected word's rotations for
 * a listed code. kParityTerms feeds both the syndrome and MakeDcsWord, so a built word always
 * checks to syndrome 0.
 */
#include "analyser/core/dcs_code.h"

#include <cstddef>

namespace {

constexpr int kCheckBits = 11;
constexpr int kDataBits = 12;
constexpr int kDataTermsPerCheck = 7;

// The data bits that each check bit (b12 + k) covers.
constexpr std::array<std::array<int, kDataTermsPerCheck>, kCheckBits> kParityTerms = {{
    {0, 1, 2, 3, 4, 7, 10},
    {1, 2, 3, 4, 5, 8, 11},
    {0, 1, 5, 6, 7, 9, 10},
    {1, 2, 6, 7, 8, 10, 11},
    {0, 1, 4, 8, 9, 10, 11},
    {0, 3, 4, 5, 7, 9, 11},
    {0, 2, 3, 5, 6, 7, 8},
    {1, 3, 4, 6, 7, 8, 9},
    {2, 4, 5, 7, 8, 9, 10},
    {3, 5, 6, 8, 9, 10, 11},
    {0, 1, 2, 3, 6, 9, 11},
}};

// Syndrome of a word given as a bit mask (bit i = word position i).
constexpr int SyndromeOfMask(std::uint32_t word) {
    int s = 0;
    for (int k = 0; k < kCheckBits; ++k) {
        std::uint32_t bit = (word >> (kDataBits + k)) & 1u;
        for (int term : kParityTerms[k]) {
            bit ^= (word >> term) & 1u;
        }
        // After all the shifts, check k ends at bit 10 - k, so check 0 is the most significant
        // bit; a word that meets every equation gives 0.
        s = (s << 1) | static_cast<int>(bit);
    }
    return s;
}

// Visits the 23 + 253 + 1771 = 2047 patterns of one, two or three set bits; entry 0 keeps its zero
// initial value.
constexpr std::array<std::uint32_t, kGolaySyndromeCount> BuildSyndromeTable() {
    std::array<std::uint32_t, kGolaySyndromeCount> table{};
    for (int a = 0; a < kDcsWordBits; ++a) {
        const std::uint32_t one = 1u << a;
        table[SyndromeOfMask(one)] = one;
        for (int b = a + 1; b < kDcsWordBits; ++b) {
            const std::uint32_t two = one | (1u << b);
            table[SyndromeOfMask(two)] = two;
            for (int c = b + 1; c < kDcsWordBits; ++c) {
                const std::uint32_t three = two | (1u << c);
                table[SyndromeOfMask(three)] = three;
            }
        }
    }
    return table;
}

// Code list index by octal value (first digit * 64 + second * 8 + third), -1 for a value that is
// not in the list; the same answer as comparing the three-digit text with every entry.
constexpr int kOctalValues = 512;
constexpr std::array<int, kOctalValues> BuildCodeLookup() {
    std::array<int, kOctalValues> lookup{};
    for (int& v : lookup) {
        v = -1;
    }
    // Filling from the last entry down lets a repeated value keep its lowest index, the same
    // answer as a first-match scan.
    for (int m = kDcsCodeCount - 1; m >= 0; --m) {
        const std::string_view c = DcsCodes[m];
        lookup[(c[0] - '0') * 64 + (c[1] - '0') * 8 + (c[2] - '0')] = m;
    }
    return lookup;
}

constexpr std::array<int, kOctalValues> kCodeLookup = BuildCodeLookup();

std::uint32_t WordMask(std::span<const std::uint8_t, kDcsWordBits> bits) {
    std::uint32_t mask = 0;
    for (int i = 0; i < kDcsWordBits; ++i) {
        // Only the low bit of each value counts, and span position i becomes mask bit i.
        mask |= static_cast<std::uint32_t>(bits[i] & 1u) << i;
    }
    return mask;
}

} // namespace

constinit const std::array<std::uint32_t, kGolaySyndromeCount> GolaySyndromes =
    BuildSyndromeTable();

int GolaySyndrome(std::span<const std::uint8_t, kDcsWordBits> bits) {
    return SyndromeOfMask(WordMask(bits));
}

int CorrectGolayWord(std::span<std::uint8_t, kDcsWordBits> bits) {
    // For a codeword the syndrome is 0 and its entry is 0, so no bit flips and 0 is returned.
    const std::uint32_t pattern = GolaySyndromes[GolaySyndrome(bits)];
    int changed = 0;
    for (int i = 0; i < kDcsWordBits; ++i) {
        if ((pattern >> i) & 1u) {
            bits[i] ^= 1u;
            ++changed;
        }
    }
    return changed;
}

int FindDcsCode(std::span<const std::uint8_t, kDcsWordBits> bits) {
    // The word extended cyclically by its first eleven bits covers every rotation.
    constexpr int kExtended = kDcsWordBits + 11;
    std::array<int, kExtended> e{};
    for (int i = 0; i < kExtended; ++i) {
        e[i] = bits[i % kDcsWordBits];
    }
    // p is where the marker 0 0 1 starts; 9 to 31 covers all 23 rotations, keeping p - 9 at 0 or
    // above and p + 2 within the 34 extended bits. The first p whose digits form a listed code
    // wins.
    for (int p = 9; p <= 31; ++p) {
        if (e[p] != 0 || e[p + 1] != 0 || e[p + 2] != 1) {
            continue;
        }
        // Example: the word MakeDcsWord builds for 023 has its marker at p = 9, giving first 0,
        // second 2, third 3, lookup slot 19, index 0.
        const int first = e[p - 3] + 2 * e[p - 2] + 4 * e[p - 1];
        const int second = e[p - 6] + 2 * e[p - 5] + 4 * e[p - 4];
        const int third = e[p - 9] + 2 * e[p - 8] + 4 * e[p - 7];
        const int index = kCodeLookup[first * 64 + second * 8 + third];
        if (index >= 0) {
            return index;
        }
    }
    return -1;
}

TDcsWord MakeDcsWord(int codeIndex) {
    TDcsWord word{};
    if (codeIndex < 0 || codeIndex >= kDcsCodeCount) {
        // An index outside the list yields the all-zero word.
        return word;
    }
    const std::string_view c = DcsCodes[static_cast<std::size_t>(codeIndex)];
    const int digits[3] = {c[2] - '0', c[1] - '0', c[0] - '0'}; // lowest digit first
    for (int d = 0; d < 3; ++d) {
        for (int b = 0; b < 3; ++b) {
            word[3 * d + b] = static_cast<std::uint8_t>((digits[d] >> b) & 1);
        }
    }
    word[9] = 0;
    word[10] = 0;
    word[11] = 1;
    // Each check bit is the parity of its data terms, so every equation of SyndromeOfMask comes
    // out even.
    for (int k = 0; k < kCheckBits; ++k) {
        std::uint8_t bit = 0;
        for (int term : kParityTerms[k]) {
            bit ^= word[term];
        }
        word[kDataBits + k] = bit;
    }
    return word;
}
