// The DCS code layer: the Golay (23,12) check table, error correction and the code search.
#include "analyser/core/dcs_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <random>
#include <string>

namespace {

// x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1, the generator of the cyclic Golay (23,12) code.
constexpr std::uint32_t kGenerator =
    (1u << 11) | (1u << 10) | (1u << 6) | (1u << 5) | (1u << 4) | (1u << 2) | 1u;

// Remainder of polynomial division over GF(2): while the value's highest set bit is at or above
// the modulus's degree, XOR in the modulus shifted to line up with that bit. For example,
// kGenerator has bit width 12, so degree 11, and a value whose top bit is 13 gets kGenerator << 2
// XORed in.
std::uint32_t PolyMod(std::uint32_t value, std::uint32_t modulus) {
    const int degree = static_cast<int>(std::bit_width(modulus)) - 1;
    for (int top = static_cast<int>(std::bit_width(value)) - 1; top >= degree;
         top = static_cast<int>(std::bit_width(value)) - 1) {
        value ^= modulus << (top - degree);
    }
    return value;
}

// Bit i of the mask becomes w[i], so word position 0 is the lowest mask bit. ToMask undoes this,
// which lets the tests flip word bits with a plain XOR on masks.
TDcsWord FromMask(std::uint32_t mask) {
    TDcsWord w{};
    for (int i = 0; i < kDcsWordBits; ++i) {
        w[i] = static_cast<std::uint8_t>((mask >> i) & 1u);
    }
    return w;
}

std::uint32_t ToMask(const TDcsWord& w) {
    std::uint32_t mask = 0;
    for (int i = 0; i < kDcsWordBits; ++i) {
        mask |= static_cast<std::uint32_t>(w[i]) << i;
    }
    return mask;
}

// The codeword of any 12 data bits: with the check bits at zero the syndrome is exactly the
// check bits the word needs (s0, the top syndrome bit, belongs to b12).
TDcsWord Encode(std::uint32_t data) {
    // Masking to 12 bits leaves the 11 check positions at zero, which the syndrome trick below
    // needs.
    TDcsWord w = FromMask(data & 0xFFFu);
    const int s = GolaySyndrome(w);
    for (int k = 0; k < 11; ++k) {
        w[12 + k] = static_cast<std::uint8_t>((s >> (10 - k)) & 1);
    }
    return w;
}

// Rotates left: r[i] takes w[i + by] wrapped at 23, so by 0 returns the word unchanged. A negative
// by would index out of range through %.
TDcsWord Rotate(const TDcsWord& w, int by) {
    TDcsWord r{};
    for (int i = 0; i < kDcsWordBits; ++i) {
        r[i] = w[(i + by) % kDcsWordBits];
    }
    return r;
}

// Gives the position of the code text in DcsCodes, or -1 when the text is not listed.
int CodeIndex(const std::string& text) {
    const auto it = std::find(DcsCodes.begin(), DcsCodes.end(), text);
    return it == DcsCodes.end() ? -1 : static_cast<int>(it - DcsCodes.begin());
}

// Runs all 4096 data values. Each codeword must have a zero syndrome and divide by the generator,
// reading bit i as x^i. The counts of codeword weights must equal the Golay (23,12) weight
// distribution.
TEST(DcsGolayCode, CheckTableGeneratesTheCyclicGolayCode) {
    std::map<int, int> weights;
    for (std::uint32_t data = 0; data < 4096; ++data) {
        const TDcsWord w = Encode(data);
        ASSERT_EQ(GolaySyndrome(w), 0);
        ASSERT_EQ(PolyMod(ToMask(w), kGenerator), 0u) << "data " << data;
        ++weights[std::popcount(ToMask(w))];
    }
    const std::map<int, int> golay = {{0, 1},     {7, 253},  {8, 506},  {11, 1288},
                                      {12, 1288}, {15, 506}, {16, 253}, {23, 1}};
    EXPECT_EQ(weights, golay);
}

TEST(DcsGolayCode, SyndromeTableHoldsEveryPatternUpToThreeBits) {
    EXPECT_EQ(GolaySyndromes[0], 0u);
    // Each nonzero syndrome index must hold an error pattern of 1 to 3 bits inside 23 bits that
    // maps back to the same syndrome, so looking up a syndrome yields the bits to flip.
    for (int s = 1; s < kGolaySyndromeCount; ++s) {
        const std::uint32_t pattern = GolaySyndromes[s];
        ASSERT_GE(std::popcount(pattern), 1) << s;
        ASSERT_LE(std::popcount(pattern), 3) << s;
        ASSERT_LT(pattern, 1u << kDcsWordBits);
        ASSERT_EQ(GolaySyndrome(FromMask(pattern)), s);
    }
}

TEST(DcsGolayCode, CorrectsUpToThreeFlippedBits) {
    // The fixed seed makes every run draw the same trials.
    std::mt19937 rng(23);
    std::uniform_int_distribution<std::uint32_t> data(0, 4095);
    std::uniform_int_distribution<int> position(0, kDcsWordBits - 1);
    for (int trial = 0; trial < 2000; ++trial) {
        const TDcsWord good = Encode(data(rng));
        const int flips = trial % 4; // 0 .. 3 wrong bits
        TDcsWord received = good;
        std::uint32_t flipped = 0;
        // Positions are drawn until enough distinct bits are set, since drawing a position twice
        // adds no new bit.
        while (std::popcount(flipped) < flips) {
            flipped |= 1u << position(rng);
        }
        received = FromMask(ToMask(good) ^ flipped);
        // The word is corrected in place, and the return value must equal the number of bits
        // flipped.
        ASSERT_EQ(CorrectGolayWord(received), flips) << "trial " << trial;
        ASSERT_EQ(received, good) << "trial " << trial << " flips " << flips;
    }
}

// Bits 0, 4, 8 and 12 are flipped. That is beyond the three-bit radius, so the correction settles
// on a different codeword that still has a zero syndrome.
TEST(DcsGolayCode, FourErrorsGiveAnotherCodeword) {
    const TDcsWord good = MakeDcsWord(0);
    TDcsWord received = FromMask(ToMask(good) ^ 0b1000100010001u);
    CorrectGolayWord(received);
    EXPECT_EQ(GolaySyndrome(received), 0);
    EXPECT_NE(received, good);
}

TEST(DcsCodeSearch, CodeWordOf023HasItsKnownBits) {
    // Digits 3, 2, 0 lowest first, the marker 0 0 1, then the check bits.
    const TDcsWord w = MakeDcsWord(0);
    // Digit 3 written lowest bit first is 1,1,0, digit 2 is 0,1,0 and digit 0 is 0,0,0; the marker
    // 0,0,1 then fills bits 9 to 11.
    const std::uint8_t head[12] = {1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(std::equal(head, head + 12, w.begin()));
    EXPECT_EQ(GolaySyndrome(w), 0);
}

TEST(DcsCodeSearch, EveryCodeInEveryRotationGivesItself) {
    for (int m = 0; m < kDcsCodeCount; ++m) {
        const TDcsWord w = MakeDcsWord(m);
        // All 23 start positions must give the same code, so the search does not depend on where
        // the received word begins.
        for (int r = 0; r < kDcsWordBits; ++r) {
            ASSERT_EQ(FindDcsCode(Rotate(w, r)), m) << DcsCodes[m] << " rotation " << r;
        }
    }
}

TEST(DcsCodeSearch, InvertedWordGivesTheKnownPartner) {
    const std::pair<const char*, const char*> partners[] = {
        {"023", "047"}, {"025", "244"}, {"026", "464"}, {"031", "627"}, {"032", "051"},
        {"036", "172"}, {"043", "445"}, {"054", "413"}, {"065", "271"}, {"071", "306"},
        {"114", "712"}, {"116", "754"}, {"125", "365"}, {"205", "263"}, {"226", "411"},
        {"311", "664"}, {"565", "703"}, {"606", "631"}, {"654", "743"}, {"732", "261"}};
    // Inverting every bit of a code's word yields its partner's word. Each pair is checked in both
    // directions at rotations 0, 5, 10, 15 and 20.
    for (const auto& [code, partner] : partners) {
        for (const auto& [from, to] : {std::pair{code, partner}, std::pair{partner, code}}) {
            const TDcsWord w = MakeDcsWord(CodeIndex(from));
            for (int r = 0; r < kDcsWordBits; r += 5) {
                TDcsWord inverted = Rotate(w, r);
                for (auto& b : inverted) {
                    b ^= 1u;
                }
                EXPECT_EQ(FindDcsCode(inverted), CodeIndex(to)) << from << " rotation " << r;
            }
        }
    }
}

TEST(DcsCodeSearch, WordWithoutAListedCodeGivesNone) {
    // 000 with the marker is a codeword, but no code of the list.
    TDcsWord w = Encode(0b100000000000u);
    EXPECT_EQ(FindDcsCode(w), -1);
    // The all-zero word also has a zero syndrome, yet it matches no listed code.
    EXPECT_EQ(FindDcsCode(TDcsWord{}), -1);
}

} // namespace
