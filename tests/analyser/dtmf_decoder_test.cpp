// The DTMF decoder through the real 6 kHz input path of the DTMF tab.
#include "analyser/core/dtmf_decoder.h"

#include "tests/analyser/analyser_test_util.h"
#include "tests/analyser/dtmf_pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kRate = 48000.0;
constexpr double kRowHz[4] = {697.0, 770.0, 852.0, 941.0};
constexpr double kColumnHz[4] = {1209.0, 1336.0, 1477.0, 1633.0};
constexpr const char* kAllKeys = "123A456B789C*0#D";

int KeyIndex(char key) {
    for (int k = 0; k < 16; ++k) {
        if (DtmfKeys[k][0] == key) {
            return k;
        }
    }
    return -1;
}

class KeySink : public IAnalyserResultSink {
public:
    void ShowResult(std::string_view text, int kind) override {
        if (kind == kResultDtmf) {
            Shown += std::string(text);
        }
    }
    void DtmfTextSet(std::string_view text) override { Text = std::string(text); }
    std::string Shown;
    std::string Text;
};

// A signal built piece by piece: silence and key tones (row and column amplitudes apart, so
// that the twist can be set).
class DtmfSignal {
public:
    DtmfSignal& Silence(double seconds) {
        samples.resize(samples.size() + static_cast<std::size_t>(seconds * kRate), 0.0);
        return *this;
    }
    DtmfSignal& Tones(double hz1, double amp1, double hz2, double amp2, double seconds) {
        const std::size_t count = static_cast<std::size_t>(seconds * kRate);
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(samples.size()) / kRate;
            samples.push_back(amp1 * std::sin(2.0 * std::numbers::pi * hz1 * t) +
                              amp2 * std::sin(2.0 * std::numbers::pi * hz2 * t));
        }
        return *this;
    }
    DtmfSignal& Key(char key, double seconds, double amplitude = 6000.0, double twistDb = 0.0) {
        const int k = KeyIndex(key);
        const double column = amplitude * std::pow(10.0, -twistDb / 20.0);
        return Tones(kRowHz[k / 4], amplitude, kColumnHz[k % 4], column, seconds);
    }
    std::vector<double> samples;
};

struct Decoded {
    std::string Shown; // keys shown on the result display, in order
    std::string Text;  // the key string
};

Decoded Decode(const std::vector<double>& signal, int inputType = kInputFmDetect) {
    TonePipeline pipe(kTabDtmf, inputType);
    KeySink sink;
    pipe.Shared().Sink = &sink;
    TDtmfDecoder dtmf;
    InitDtmfDecoder(dtmf);
    for (const auto& buffer : SplitIntoBuffers(signal)) {
        pipe.Feed(buffer);
        DecodeDtmf(dtmf, pipe.Shared());
    }
    EXPECT_EQ(sink.Text, DtmfTextOf(dtmf));
    return {sink.Shown, std::string(DtmfTextOf(dtmf))};
}

TEST(DtmfDecoder, AllSixteenKeysDecodeOnceEachInOrderWhereverTheyStart) {
    // The onsets fall at every place within the 128-sample blocks (21.3 ms at 6 kHz): an onset
    // late in a block gives a block with a little of the tone, and the tone must not rise again
    // over that block once the key has been reported. At 40 ms on and 40 ms off a tone fills
    // at most two blocks and the block two before a key's rise can hold the previous key.
    struct Timing {
        double OnSeconds;
        double OffSeconds;
    };
    std::mt19937 rng(16);
    for (const Timing t : {Timing{0.1, 0.1}, Timing{0.04, 0.04}}) {
        for (double noise : {0.0, 30.0}) {
            std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
            for (int offsetMs = 0; offsetMs < 22; offsetMs += 2) {
                DtmfSignal s;
                s.Silence(0.2 + offsetMs / 1000.0);
                for (const char* k = kAllKeys; *k != '\0'; ++k) {
                    s.Key(*k, t.OnSeconds).Silence(t.OffSeconds);
                }
                if (noise > 0.0) {
                    for (double& v : s.samples) {
                        v += gauss(rng);
                    }
                }
                const Decoded d = Decode(s.samples);
                const std::string where = std::to_string(t.OnSeconds) + " s keys, offset " +
                                          std::to_string(offsetMs) + " ms, noise " +
                                          std::to_string(noise);
                EXPECT_EQ(d.Shown, kAllKeys) << where;
                EXPECT_EQ(d.Text, kAllKeys) << where;
            }
        }
    }
}

TEST(DtmfDecoder, VoiceInputHighPassesTheStreamButJudgesTheTonesAsSent) {
    // The 800 Hz high-pass of the FM-voice input takes 4.5 dB off 697 Hz and 0.6 dB off
    // 1209 Hz; the twist is judged on the levels as sent, the same on both FM inputs.
    for (int input : {kInputFmVoice, kInputFmDetect}) {
        for (double rowAboveDb : {3.0, -3.0}) {
            DtmfSignal s;
            s.Silence(0.2).Key('1', 0.15, 6000.0, rowAboveDb).Silence(0.2);
            EXPECT_EQ(Decode(s.samples, input).Text, "1") << input << ", " << rowAboveDb << " dB";
        }
        // Column-louder by 6 dB passes on FM detect, where the transmitter's pre-emphasis may
        // lift the column tone (see the twist table), and is refused on FM voice.
        for (double rowAboveDb : {6.0, -6.0}) {
            DtmfSignal s;
            s.Silence(0.2).Key('1', 0.15, 6000.0, rowAboveDb).Silence(0.2);
            const bool accepted = input == kInputFmDetect && rowAboveDb < 0.0;
            EXPECT_EQ(Decode(s.samples, input).Text, accepted ? "1" : "")
                << input << ", " << rowAboveDb << " dB";
        }
    }

    // The stream itself is high-passed in place, on the FM-voice input only: a 200 Hz hum comes
    // out at about 0.056 of its level; digital silence still leaves both levels at 0.
    for (int input : {kInputFmVoice, kInputFmDetect}) {
        TonePipeline pipe(kTabDtmf, input);
        TDtmfDecoder dtmf;
        InitDtmfDecoder(dtmf);
        DtmfSignal silence;
        silence.Silence(0.1);
        pipe.Feed(silence.samples);
        DecodeDtmf(dtmf, pipe.Shared());
        EXPECT_EQ(dtmf.A, 0.0);
        EXPECT_EQ(dtmf.B, 0.0);
        DtmfSignal hum;
        hum.Tones(200.0, 6000.0, 200.0, 0.0, 0.2);
        const auto buffers = SplitIntoBuffers(hum.samples);
        double amplitude = 0.0;
        for (const auto& buffer : buffers) {
            pipe.Feed(buffer);
            DecodeDtmf(dtmf, pipe.Shared());
            const TAnalyserShared& sh = pipe.Shared();
            amplitude = anatest::ToneAmplitude(
                std::span<const double>(sh.DecimatedBlock.data(),
                                        static_cast<std::size_t>(sh.DecimatedCount)),
                200.0, kRate / 8.0);
        }
        EXPECT_NEAR(amplitude / 6000.0, input == kInputFmVoice ? 0.056 : 1.0, 0.01) << input;
    }
}

TEST(DtmfDecoder, HeldKeyGivesOneKeyAndPressingAgainAnother) {
    DtmfSignal s;
    s.Silence(0.2).Key('5', 1.0).Silence(0.3).Key('5', 0.2).Silence(0.2);
    EXPECT_EQ(Decode(s.samples).Text, "55");
    DtmfSignal once;
    once.Silence(0.2).Key('9', 1.0).Silence(0.2);
    EXPECT_EQ(Decode(once.samples).Text, "9");
}

TEST(DtmfDecoder, SilenceNoiseAndTonesOfOneGroupGiveNothing) {
    DtmfSignal silence;
    silence.Silence(2.0);
    EXPECT_EQ(Decode(silence.samples).Text, "");

    DtmfSignal noise;
    noise.Silence(2.0);
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss(0.0, 2000.0);
    for (double& v : noise.samples) {
        v = gauss(rng);
    }
    EXPECT_EQ(Decode(noise.samples).Text, "");

    DtmfSignal rows;
    rows.Silence(0.2).Tones(697.0, 6000.0, 770.0, 6000.0, 0.3).Silence(0.2);
    rows.Tones(1209.0, 6000.0, 1633.0, 6000.0, 0.3).Silence(0.2);
    EXPECT_EQ(Decode(rows.samples).Text, "");
}

TEST(DtmfDecoder, TwistIsJudgedOnBothReadingsAndAllowsThePreEmphasisBeforeTheDeEmphasis) {
    // The two tones' levels (20 ln of the magnitude) must lie within 10 of each other (4.3 dB)
    // on the bins' own readings or on the levels with the window's loss added back; on FM
    // detect (and I/Q) the column tone may stand higher by the pre-emphasis slope between the
    // two tones, 6 dB per octave: 2.2 dB for "*" (941/1209 Hz) up to 7.4 dB for "A" (697/1633).
    struct Case {
        char Key;
        double TwistDb; // row tone above the column tone
        int Input;
        bool Accepted;
    };
    const Case cases[] = {
        // Within the window either way, on keys whose tones sit on their bins ("1", "D") as on
        // those whose column tone lies half-way between two ("0", "#").
        {'1', 3.0, kInputFmVoice, true},
        {'0', -3.0, kInputFmVoice, true},
        {'#', 3.0, kInputFmDetect, true},
        {'D', -3.0, kInputFmDetect, true},
        // 770 Hz reads 1.1 dB low in its bin, 1209 Hz on its bin: 4.6 dB row-louder reads 3.5 dB
        // and passes; "1", both tones on their bins, reads 4.6 dB and is refused.
        {'4', 4.6, kInputFmVoice, true},
        {'4', 4.6, kInputFmDetect, true},
        {'1', 4.6, kInputFmVoice, false},
        // Column-louder keys as a pre-emphasised transmitter sends them.
        {'5', -5.0, kInputFmDetect, true},
        {'9', -6.0, kInputFmDetect, true},
        {'A', -9.0, kInputFmDetect, true},
        {'5', -5.0, kInputFmVoice, false},
        {'9', -6.0, kInputFmVoice, false},
        // Beyond the slope, and row-louder beyond the window, on every input.
        {'*', -7.5, kInputFmDetect, false},
        {'A', -13.0, kInputFmDetect, false},
        {'D', 6.0, kInputFmDetect, false},
        {'0', 6.0, kInputFmVoice, false},
        {'1', 12.0, kInputFmDetect, false},
    };
    for (const Case& c : cases) {
        DtmfSignal s;
        s.Silence(0.2).Key(c.Key, 0.15, 6000.0, c.TwistDb).Silence(0.2);
        EXPECT_EQ(Decode(s.samples, c.Input).Text, c.Accepted ? std::string(1, c.Key) : "")
            << c.Key << " " << c.TwistDb << " dB on "
            << (c.Input == kInputFmVoice ? "FM voice" : "FM detect");
    }
}

TEST(DtmfDecoder, SineSweepsAndKeysWithStrongProductsGiveNoKey) {
    // A sine swept over the voice band, slowly enough to look steady within a block, up and
    // down at two levels: it passes between a row and a column bin on its way and must not
    // make that key. A key's own third-order products are left out of the guard only while
    // they stand well under its tones (a transmitter's limiter puts them 13 to 25 dB under):
    // the same tones with the products as strong as speech's harmonics there are refused.
    for (int input : {kInputFmDetect, kInputFmVoice}) {
        for (const bool down : {false, true}) {
            for (const double amplitude : {300.0, 12000.0}) {
                DtmfSignal s;
                s.Silence(0.3);
                constexpr double kSeconds = 10.0;
                double phase = 0.0;
                const auto count = static_cast<long>(kSeconds * kRate);
                for (long i = 0; i < count; ++i) {
                    const double x = static_cast<double>(down ? count - i : i) / count;
                    phase += 2.0 * std::numbers::pi * (300.0 + 2700.0 * x) / kRate;
                    s.samples.push_back(amplitude * std::sin(phase));
                }
                s.Silence(0.3);
                EXPECT_EQ(Decode(s.samples, input).Text, "")
                    << input << (down ? " down " : " up ") << amplitude;
            }
        }
    }
    struct Case {
        double ProductsUnderDb;
        bool Accepted;
    };
    for (const Case& c : {Case{20.0, true}, Case{15.0, true}, Case{5.0, false}, Case{0.0, false}}) {
        // "2" (697 + 1336 Hz) with 2f1 - f2 = 58 Hz below the band and 2f2 - f1 = 1975 Hz in it.
        DtmfSignal s;
        s.Silence(0.2);
        const double product = 6000.0 * std::pow(10.0, -c.ProductsUnderDb / 20.0);
        s.Tones(697.0, 6000.0, 1336.0, 6000.0, 0.0);
        const std::size_t from = s.samples.size();
        s.Tones(697.0, 6000.0, 1336.0, 6000.0, 0.15);
        for (std::size_t i = from; i < s.samples.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            s.samples[i] += product * std::sin(2.0 * std::numbers::pi * 1975.0 * t);
        }
        s.Silence(0.2);
        EXPECT_EQ(Decode(s.samples).Text, c.Accepted ? "2" : "") << c.ProductsUnderDb << " dB";
    }
}

// Blocks of the 6 kHz stream made directly: cosines exactly on the bins of the key "1" (row
// bin 15, column bin 26), of the two guard bins 63 and 53 and of bin 40 (1875 Hz, outside both
// tones' lobes), so that every level is 20 ln(32 x amplitude), each tone's power lies in its
// bin and the one either side, and the rules can be met or missed by a little.
struct DtmfBlock {
    double RowDown = 0.0;      // row tone level below the reference level 20 ln(32 x 1000) ...
    double ColumnDown = 1.0;   // ... column tone level below it (1: the row tone is the stronger)
    double Guard63Down = -1.0; // guard tone level below the column tone; < 0: no guard tone
    double Guard53Down = -1.0;
    double ExtraDown = -1.0; // bin-40 tone level below the column tone; < 0: none
    bool Silent = false;
};

// Three buffers: the lead block over all five blocks of the first (silence unless given), the
// blocks, silence.
std::string DecodeBlocks(const std::array<DtmfBlock, 5>& blocks,
                         const DtmfBlock& lead = DtmfBlock{.Silent = true}) {
    TonePipeline pipe(kTabDtmf);
    KeySink sink;
    TAnalyserShared& sh = pipe.Shared();
    sh.Sink = &sink;
    TDtmfDecoder dtmf;
    InitDtmfDecoder(dtmf);
    const auto amplitude = [](double down) { return 1000.0 * std::exp(-down / 20.0); };
    const auto tone = [](int bin, int i) {
        return std::cos(2.0 * std::numbers::pi * bin * (i % 128) / 128.0);
    };
    for (int buffer = 0; buffer < 3; ++buffer) {
        sh.DecimatedBlock.fill(0.0);
        for (int i = 0; buffer < 2 && i < sh.DecimatedCount; ++i) {
            const DtmfBlock& b = buffer == 0 ? lead : blocks[static_cast<std::size_t>(i / 128)];
            if (b.Silent) {
                continue;
            }
            const double column = amplitude(b.ColumnDown);
            double x = amplitude(b.RowDown) * tone(15, i) + column * tone(26, i);
            if (b.Guard63Down >= 0.0) {
                x += column * std::exp(-b.Guard63Down / 20.0) * tone(63, i);
            }
            if (b.Guard53Down >= 0.0) {
                x += column * std::exp(-b.Guard53Down / 20.0) * tone(53, i);
            }
            if (b.ExtraDown >= 0.0) {
                x += column * std::exp(-b.ExtraDown / 20.0) * tone(40, i);
            }
            sh.DecimatedBlock[static_cast<std::size_t>(i)] = x;
        }
        DecodeDtmf(dtmf, sh);
    }
    EXPECT_EQ(sink.Shown, sink.Text);
    return sink.Text;
}

TEST(DtmfDecoder, RiseTwistGuardAndPurityRulesOnExactLevels) {
    const DtmfBlock S{.Silent = true};
    const DtmfBlock K{}; // twist 1
    const DtmfBlock Twist9{.ColumnDown = 9.0};
    const DtmfBlock Twist11{.ColumnDown = 11.0};
    // Column-louder, the twist may be larger by the pre-emphasis slope of "1" on FM detect (11).
    const DtmfBlock ColumnAbove20{.RowDown = 20.0, .ColumnDown = 0.0};
    const DtmfBlock ColumnAbove22{.RowDown = 22.0, .ColumnDown = 0.0};
    const DtmfBlock K8{.ColumnDown = 8.0};
    // Quieter blocks that set the levels the rise is measured against: key 1's tones at the
    // given levels below the reference with a third tone as strong as the column tone, so
    // that they are never a key themselves.
    const DtmfBlock Q38{.RowDown = 38.0, .ColumnDown = 39.0, .ExtraDown = 0.0};
    const DtmfBlock Q42{.RowDown = 42.0, .ColumnDown = 43.0, .ExtraDown = 0.0};
    const DtmfBlock OnlyA{.RowDown = 42.0, .ColumnDown = 46.0, .ExtraDown = 0.0}; // K8: A 42, B 38
    const DtmfBlock OnlyB{.RowDown = 38.0, .ColumnDown = 50.0, .ExtraDown = 0.0}; // A 38, B 42
    const DtmfBlock Both{.RowDown = 42.0, .ColumnDown = 50.0, .ExtraDown = 0.0};  // A 42, B 42
    // The two tones' share of the block's power with a third tone 22 or 27 below the column
    // tone: 0.950 and 0.969, either side of the 0.96 a block needs.
    const DtmfBlock Extra22{.ExtraDown = 22.0};
    const DtmfBlock Extra27{.ExtraDown = 27.0};
    // Column 20 above (beyond 10, within the slope) with a third tone 22, 34 or 50 below the
    // column tone: about 0.93, 0.97 and 0.99 tone. A twist only the slope lets pass needs both
    // blocks above 0.96 and one above 0.985.
    const DtmfBlock ColumnAbove20Extra22{.RowDown = 20.0, .ColumnDown = 0.0, .ExtraDown = 22.0};
    const DtmfBlock ColumnAbove20Extra34{.RowDown = 20.0, .ColumnDown = 0.0, .ExtraDown = 34.0};
    const DtmfBlock ColumnAbove20Extra50{.RowDown = 20.0, .ColumnDown = 0.0, .ExtraDown = 50.0};
    struct Case {
        const char* Name;
        std::array<DtmfBlock, 5> Blocks;
        const char* Text;
        DtmfBlock Lead = DtmfBlock{.Silent = true}; // the buffer before the blocks
    };
    const Case cases[] = {
        {"clean key", {S, K, K, S, S}, "1"},
        {"twist 9 at rise and confirmation", {S, Twist9, Twist9, S, S}, "1"},
        // A rise refused for its twist leaves the next block to rise, with nothing to confirm it.
        {"twist 11 at the rise", {S, Twist11, K, S, S}, ""},
        {"column 22 above at the rise", {S, ColumnAbove22, K, S, S}, ""},
        {"column 20 above at rise and confirmation", {S, ColumnAbove20, ColumnAbove20, S, S}, "1"},
        {"twist 11 at the confirmation", {S, K, Twist11, S, S}, ""},
        {"twist 9 at the confirmation", {S, K, Twist9, S, S}, "1"},
        {"guard 63 at 38 below", {S, K, DtmfBlock{.Guard63Down = 38.0}, S, S}, ""},
        {"guard 63 at 42 below", {S, K, DtmfBlock{.Guard63Down = 42.0}, S, S}, "1"},
        {"guard 53 at 38 below", {S, K, DtmfBlock{.Guard53Down = 38.0}, S, S}, ""},
        {"guard 53 at 42 below", {S, K, DtmfBlock{.Guard53Down = 42.0}, S, S}, "1"},
        // The guard is measured from the weaker tone.
        {"guard 33 below the weaker tone",
         {S, K, DtmfBlock{.ColumnDown = 9.0, .Guard63Down = 33.0}, S, S},
         ""},
        {"guard only read at the confirmation", {S, DtmfBlock{.Guard63Down = 0.0}, K, S, S}, "1"},
        // The rise is measured against the quieter of the two blocks before: a quieter key
        // there (in the buffer before as well, so that it never rises itself) must lie more
        // than 40 below.
        {"rise of 38", {Q38, Q38, K, K, S}, "", Q38},
        {"rise of 42", {Q42, Q42, K, K, S}, "1", Q42},
        {"rise over the block before", {Q38, Q42, K, K, S}, "1", Q38},
        {"rise over the block two before", {Q42, Q38, K, K, S}, "1", Q38},
        // A key in the block two before (its confirmation missing) does not hide the next one.
        {"key two blocks before", {K, S, K, K, S}, "1"},
        // Both levels must rise: the strongest (A, the row) and the other group's (B).
        {"only A rises", {OnlyA, OnlyA, K8, K8, S}, "", OnlyA},
        {"only B rises", {OnlyB, OnlyB, K8, K8, S}, "", OnlyB},
        {"both rise", {Both, Both, K8, K8, S}, "1", Both},
        // One of the two blocks must hold the tones nearly alone.
        {"third tone in both blocks", {S, Extra22, Extra22, S, S}, ""},
        {"weaker third tone in both blocks", {S, Extra27, Extra27, S, S}, "1"},
        {"third tone in the rise block only", {S, Extra22, K, S, S}, "1"},
        {"third tone in the confirmation only", {S, K, Extra22, S, S}, "1"},
        {"column 20 above, third tone in the rise block only",
         {S, ColumnAbove20Extra22, ColumnAbove20, S, S},
         ""},
        {"column 20 above, third tone 34 below in both blocks",
         {S, ColumnAbove20Extra34, ColumnAbove20Extra34, S, S},
         ""},
        {"column 20 above, third tone 50 below in both blocks",
         {S, ColumnAbove20Extra50, ColumnAbove20Extra50, S, S},
         "1"},
        // A block that does not confirm the candidate starts one of its own, which the next
        // block can confirm.
        {"confirmation missed, then a clean block", {S, Extra22, Extra22, K, S}, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeBlocks(c.Blocks, c.Lead), c.Text) << c.Name;
    }
}

TEST(DtmfDecoder, KeyStringKeepsTheNewest27Keys) {
    DtmfSignal s;
    std::string sent;
    for (int i = 0; i < 28; ++i) {
        const char key = kAllKeys[i % 16];
        sent += key;
        s.Key(key, 0.1).Silence(0.1);
    }
    const Decoded d = Decode(s.samples);
    EXPECT_EQ(d.Text, sent.substr(1));
    EXPECT_EQ(d.Shown, sent);
}

TEST(DtmfDecoder, ShownKeyIsHeldForThreeBuffersAndSquelchIsUntouched) {
    TonePipeline pipe(kTabDtmf);
    KeySink sink;
    pipe.Shared().Sink = &sink;
    TDtmfDecoder dtmf;
    InitDtmfDecoder(dtmf);
    DtmfSignal s;
    s.Silence(0.2).Key('#', 0.2);
    pipe.Shared().ToneMatch = true;
    for (const auto& buffer : SplitIntoBuffers(s.samples)) {
        pipe.Feed(buffer);
        DecodeDtmf(dtmf, pipe.Shared());
    }
    EXPECT_EQ(sink.Shown, "#");
    EXPECT_EQ(pipe.Shared().ResultHold, 3);
    EXPECT_TRUE(pipe.Shared().ToneMatch);
    ClearDtmfText(dtmf);
    EXPECT_EQ(DtmfTextOf(dtmf), "");
}

} // namespace
