// DCS code list, the Golay (23,12) code that carries the codes, and the code search.
//
// A DCS word is 23 bits, bit i the coefficient of x^i: bits 0..8 are the three octal digits
// (lowest digit first, each digit lowest bit first), bits 9..11 the marker 0 0 1 and bits 12..22
// the eleven check bits of the cyclic Golay (23,12) code with the generator polynomial
// x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1. Every rotation of a codeword is again a codeword.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "analyser/core/analyser_state.h" // kDcsCodeCount

inline constexpr int kDcsWordBits = 23;
inline constexpr int kGolaySyndromeCount = 2048; // 11-bit syndromes

// The DCS codes in list order (the order of the code choice and of the code scan list).
inline constexpr std::array<std::string_view, kDcsCodeCount> DcsCodes = {
    "023", "025", "026", "031", "032", "036", "043", "047", "051", "053", "054", "065", "071",
    "072", "073", "074", "114", "115", "116", "122", "125", "131", "132", "134", "143", "145",
    "152", "155", "156", "162", "165", "172", "174", "205", "212", "223", "225", "226", "243",
    "244", "245", "246", "251", "252", "255", "261", "263", "265", "266", "271", "274", "306",
    "311", "315", "325", "331", "332", "343", "346", "351", "356", "364", "365", "371", "411",
    "412", "413", "423", "431", "432", "445", "446", "452", "454", "455", "462", "464", "465",
    "466", "503", "506", "516", "523", "526", "532", "546", "565", "606", "612", "624", "627",
    "631", "632", "654", "662", "664", "703", "712", "723", "731", "732", "734", "743", "754"};

// A word as received: 23 values of 0 or 1, the first received bit at index 0.
using TDcsWord = std::array<std::uint8_t, kDcsWordBits>;

// The 11-bit syndrome of a word, check s0 as the most significant bit; 0 for a codeword.
int GolaySyndrome(std::span<const std::uint8_t, kDcsWordBits> bits);

// Error pattern by syndrome: bit i of an entry flips word position i. Entry 0 is 0; every
// pattern of one, two or three set bits sits at its own syndrome (the code is perfect).
extern const std::array<std::uint32_t, kGolaySyndromeCount> GolaySyndromes;

// Corrects up to three wrong bits of the word in place; a word with more errors becomes some
// other codeword. Returns the number of bits changed (0 for a codeword, at most 3).
int CorrectGolayWord(std::span<std::uint8_t, kDcsWordBits> bits);

// Index in DcsCodes of the code found in any rotation of the (corrected) word, -1 when none.
int FindDcsCode(std::span<const std::uint8_t, kDcsWordBits> bits);

// The codeword of a code of the list (0..103), starting at its first data bit.
TDcsWord MakeDcsWord(int codeIndex);
