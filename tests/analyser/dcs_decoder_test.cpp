// The DCS decoder over the 1 kHz analysis stream: bit clock, words, the show and match rules,
// and the waveform of the analysis view.
#include "analyser/core/dcs_decoder.h"

#include "analyser/core/analyser_filters.h"
#include "platform/app/bitmap24.h"
#include "tests/analyser/dtmf_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

struct Shown {
    int Buffer;
    std::string Text;
    int Kind;
};

class RecordingSink : public IAnalyserResultSink {
public:
    void ShowResult(std::string_view text, int kind) override {
        Results.push_back({Buffer, std::string(text), kind});
    }
    void CodeChoiceSet(int item) override { CodeChoices.push_back(item); }
    void ScanListCellMarked(int index, bool codes) override {
        MarkedCells.push_back(codes ? index : -1 - index);
    }
    int Buffer = 0;
    std::vector<Shown> Results;
    std::vector<int> CodeChoices;
    std::vector<int> MarkedCells;
};

// A DCS code as the 1 kHz analysis stream sees it: NRZ at the given bit rate, a 1 as the
// negative level, the word repeated without gaps from its first data bit.
class DcsStream {
public:
    DcsStream(int code, double amplitude, double bitRate = 134.4, bool inverted = false)
        : word_(MakeDcsWord(code)), amplitude_(amplitude), bitRate_(bitRate), inverted_(inverted) {}
    double Next() {
        const long bit = static_cast<long>(std::floor(static_cast<double>(n_) * bitRate_ / 1000.0));
        ++n_;
        const bool one = (word_[static_cast<std::size_t>(bit % kDcsWordBits)] != 0) != inverted_;
        return one ? -amplitude_ : amplitude_;
    }

private:
    TDcsWord word_;
    double amplitude_;
    double bitRate_;
    bool inverted_;
    long n_ = 0;
};

int DcsCodeIndex047() {
    return 7;
}

class DcsDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDcsDecoder(dcs);
        shared.Sink = &sink;
        shared.DecimationFactor = 48;
        shared.DecimatedCount = kDcsSamplesPerBuffer;
    }
    // One buffer as the block loop runs it: the decoder, then the two holds count down.
    template <class Source> void RunBuffer(Source&& next) {
        for (int i = 0; i < kDcsSamplesPerBuffer; ++i) {
            shared.DecimatedBlock[static_cast<std::size_t>(i)] = next();
        }
        shared.ToneMatch = false;
        DecodeDcs(dcs, shared);
        matched.push_back(shared.ToneMatch);
        ++sink.Buffer;
    }
    std::vector<std::string> ShownCodes() const {
        std::vector<std::string> out;
        for (const auto& r : sink.Results) {
            out.push_back(r.Text);
        }
        return out;
    }
    TDcsDecoder dcs;
    TAnalyserShared shared;
    RecordingSink sink;
    std::vector<bool> matched;
};

// The third word of the stream ends 69 bits (0.513 s) plus the low-pass delay (25 ms) after
// the start, in the sixth buffer: the code is shown then only if the first word already decoded.
constexpr int kBufferOfThirdWord = 5;

TEST_F(DcsDecoderTest, StreamShowsItsCodeFromTheFirstWordWithAndWithoutNoise) {
    std::mt19937 rng(134);
    std::normal_distribution<double> gauss(0.0, 1.0);
    struct Case {
        int Code;
        double NoiseSigma;
    };
    for (const Case& c : {Case{0, 0.0}, Case{7, 0.0}, Case{39, 0.0}, Case{103, 0.0}, Case{0, 800.0},
                          Case{55, 800.0}, Case{90, 800.0}}) {
        const int code = c.Code;
        SCOPED_TRACE(std::string(DcsCodes[code]) + " noise " + std::to_string(c.NoiseSigma));
        dcs = TDcsDecoder{};
        InitDcsDecoder(dcs);
        sink.Results.clear();
        sink.Buffer = 0;
        DcsStream stream(code, 1000.0);
        for (int b = 0; b < 30; ++b) {
            RunBuffer([&] { return stream.Next() + c.NoiseSigma * gauss(rng); });
        }
        ASSERT_FALSE(sink.Results.empty());
        EXPECT_LE(sink.Results.front().Buffer, kBufferOfThirdWord);
        for (const auto& r : sink.Results) {
            EXPECT_EQ(r.Text, DcsCodes[code]);
            EXPECT_EQ(r.Kind, kResultDcs);
        }
        EXPECT_TRUE(shared.DcsFound);
        EXPECT_EQ(shared.ResultHold, 5);
        EXPECT_EQ(dcs.DcsCodeIndex, code);
    }
}

TEST_F(DcsDecoderTest, InvertedDataGivesThePartnerOrWithNegTheSameCode) {
    struct Case {
        bool Neg;
        const char* Expected;
    };
    for (const Case& c : {Case{false, "047"}, Case{true, "023"}}) {
        dcs = TDcsDecoder{};
        InitDcsDecoder(dcs);
        sink.Results.clear();
        shared.Controls.NegDown = c.Neg;
        DcsStream stream(0, 1000.0, 134.4, /*inverted=*/true);
        for (int b = 0; b < 20; ++b) {
            RunBuffer([&] { return stream.Next(); });
        }
        ASSERT_FALSE(sink.Results.empty()) << c.Neg;
        for (const auto& r : sink.Results) {
            EXPECT_EQ(r.Text, c.Expected) << c.Neg;
        }
    }
}

TEST_F(DcsDecoderTest, SilenceShowsNothing) {
    for (int b = 0; b < 50; ++b) {
        RunBuffer([] { return 0.0; });
    }
    EXPECT_TRUE(sink.Results.empty());
    EXPECT_FALSE(shared.DcsFound);
    EXPECT_EQ(dcs.DcsCodeIndex, -1);
}

TEST_F(DcsDecoderTest, OneStrayWordOf023IsNotShown) {
    // The first complete word carries 023, the words after it another code: only that one
    // may be shown, since a fresh history holds no code.
    DcsStream first(0, 1000.0);
    DcsStream then(DcsCodeIndex047(), 1000.0);
    int n = 0;
    for (int b = 0; b < 20; ++b) {
        RunBuffer([&] {
            const double a = first.Next();
            const double c = then.Next();
            return n++ < 250 ? a : c;
        });
    }
    ASSERT_FALSE(sink.Results.empty());
    for (const auto& r : sink.Results) {
        EXPECT_EQ(r.Text, "047");
    }
}

TEST_F(DcsDecoderTest, ARunShowsOrMatchesOnlyWhenOneOfItsWordsCameNearlyIntact) {
    // A code's word sent over and over with some bits wrong, as a weak channel or a steady
    // tone gives it: the words of each run of three take turns with the wrong bits of the case,
    // each corrected to the code. A run shows the code and a run of two matches it only when
    // one of its words needed at most one corrected bit, however many the others needed.
    struct Case {
        std::array<int, 3> WrongBits; // per word, in turn
        bool Shown;
    };
    constexpr int kCode = 40;
    // Wrong bits in the middle of each word of the stream, so that a word cut from anywhere
    // but the middle holds the wrong bits of one word of the stream only.
    constexpr int kWrongAt[] = {11, 12, 13};
    const Case cases[] = {
        {{0, 0, 0}, true},  {{1, 1, 1}, true},  {{2, 2, 1}, true},  {{2, 0, 2}, true},
        {{3, 3, 1}, true},  {{3, 2, 1}, true},  {{2, 2, 2}, false}, {{3, 3, 2}, false},
        {{3, 3, 3}, false}, {{2, 3, 3}, false},
    };
    // On FM voice, whose high-pass bends the stream into other codes' words, the words of a run
    // (three to show, two to match) must also have needed at most four corrected bits together.
    const auto voiceClean = [](const std::array<int, 3>& wrong, int first, int words) {
        int total = 0;
        int cleanest = 3;
        for (int w = 0; w < words; ++w) {
            total += wrong[static_cast<std::size_t>((first + w) % 3)];
            cleanest = std::min(cleanest, wrong[static_cast<std::size_t>((first + w) % 3)]);
        }
        return cleanest <= 1 && total <= 4;
    };
    for (const int input : {kInputFmDetect, kInputFmVoice})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.WrongBits) + " wrong bits on input " +
                         std::to_string(input));
            shared.Settings.InpSigType = input;
            const bool voice = input == kInputFmVoice;
            const bool shown = voice ? voiceClean(c.WrongBits, 0, 3) : c.Shown;
            const bool matches = voice ? voiceClean(c.WrongBits, 0, 2) ||
                                             voiceClean(c.WrongBits, 1, 2) ||
                                             voiceClean(c.WrongBits, 2, 2)
                                       : c.Shown;
            dcs = TDcsDecoder{};
            InitDcsDecoder(dcs);
            sink.Results.clear();
            matched.clear();
            shared.MatchHold = 0;
            shared.DcsFound = false;
            shared.Controls.DcsDown = true;
            shared.Controls.CodeChoice = kCode;
            std::array<TDcsWord, 3> words{};
            for (std::size_t w = 0; w < words.size(); ++w) {
                words[w] = MakeDcsWord(kCode);
                for (int k = 0; k < c.WrongBits[w]; ++k) {
                    words[w][static_cast<std::size_t>(kWrongAt[k])] ^= 1u;
                }
            }
            long n = 0;
            for (int b = 0; b < 30; ++b) {
                RunBuffer([&] {
                    const auto bit =
                        static_cast<long>(std::floor(static_cast<double>(n++) * 0.1344));
                    const TDcsWord& word = words[static_cast<std::size_t>(bit / kDcsWordBits % 3)];
                    return word[static_cast<std::size_t>(bit % kDcsWordBits)] ? -1000.0 : 1000.0;
                });
            }
            EXPECT_EQ(dcs.DcsCodeIndex, kCode);
            std::array<int, 3> corrected{dcs.DcsCorrections[0], dcs.DcsCorrections[1],
                                         dcs.DcsCorrections[2]};
            std::array<int, 3> sent = c.WrongBits;
            std::sort(corrected.begin(), corrected.end());
            std::sort(sent.begin(), sent.end());
            EXPECT_EQ(corrected, sent); // the words were cut as the case means them
            EXPECT_EQ(!sink.Results.empty(), shown);
            EXPECT_EQ(shared.DcsFound, shown);
            EXPECT_EQ(std::find(matched.begin(), matched.end(), true) != matched.end(), matches);
        }
}

TEST_F(DcsDecoderTest, NoiseAndCtcssTonesGiveNoCode) {
    // What a channel carries when no code is sent: white noise, noise low-passed as the
    // sub-audio path leaves it, and each of the CTCSS tones at a level of its own under light
    // noise: no run of three words shows a code. (The squelch's run of two can still match
    // now and then on low-passed noise: one word within a bit of a codeword and the next
    // corrected to the same code.)
    std::mt19937 rng(23);
    std::normal_distribution<double> gauss(0.0, 1.0);
    struct Noise {
        const char* Name;
        double CutoffKhz; // 0: white
    };
    constexpr int kNoiseBuffers = 3000; // 300 s of each
    for (const Noise& noise :
         {Noise{"white", 0.0}, Noise{"below 300 Hz", 0.3}, Noise{"below 150 Hz", 0.15}}) {
        SCOPED_TRACE(noise.Name);
        TBiquadFilter<2> lowPass;
        if (noise.CutoffKhz > 0.0) {
            DesignBiquadFilter(lowPass, kButterworth, 0.0, kLowPass, 1.0, noise.CutoffKhz);
        }
        for (int b = 0; b < kNoiseBuffers; ++b) {
            RunBuffer([&] {
                const double x = 1000.0 * gauss(rng);
                return noise.CutoffKhz > 0.0 ? lowPass.Run(x) : x;
            });
        }
    }
    constexpr int kToneBuffers = 100; // 10 s of each
    std::uniform_real_distribution<double> level(200.0, 3000.0);
    for (double hz : CtcssTones) {
        const double amplitude = level(rng);
        long n = 0;
        for (int b = 0; b < kToneBuffers; ++b) {
            RunBuffer([&] {
                return amplitude * std::sin(2.0 * std::numbers::pi * hz * 0.001 *
                                            static_cast<double>(n++)) +
                       30.0 * gauss(rng);
            });
        }
    }
    for (const auto& r : sink.Results) {
        ADD_FAILURE() << "shown " << r.Text << " at " << 0.1 * r.Buffer << " s";
    }
    EXPECT_FALSE(shared.DcsFound);
}

TEST_F(DcsDecoderTest, CodeChoiceFollowsTheShownCodeWhileTheSquelchIsOff) {
    shared.Controls.CodeChoice = 5;
    DcsStream stream(12, 1000.0);
    for (int b = 0; b < 10; ++b) {
        RunBuffer([&] { return stream.Next(); });
    }
    EXPECT_EQ(shared.Controls.CodeChoice, 12);
    ASSERT_FALSE(sink.CodeChoices.empty());
    EXPECT_EQ(sink.CodeChoices.back(), 12);
    EXPECT_EQ(std::count(matched.begin(), matched.end(), true), 0);
}

TEST_F(DcsDecoderTest, ComboMarksAShownCodeOnceAndRedrawsOnlyAnOpenCodeList) {
    struct Case {
        bool ListOpen;
        bool ListShowsCodes;
        bool Redrawn;
    };
    for (const Case& c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        dcs = TDcsDecoder{};
        InitDcsDecoder(dcs);
        sink.MarkedCells.clear();
        shared.Controls.CodeChoice = kCodeCombo;
        shared.Controls.CodeMarks = {};
        shared.Controls.ScanListOpen = c.ListOpen;
        shared.Controls.ScanListKind = c.ListShowsCodes;
        DcsStream stream(30, 1000.0);
        for (int b = 0; b < 20; ++b) {
            RunBuffer([&] { return stream.Next(); });
        }
        EXPECT_TRUE(shared.Controls.CodeMarks[30]);
        EXPECT_EQ(
            std::count(shared.Controls.CodeMarks.begin(), shared.Controls.CodeMarks.end(), true),
            1);
        EXPECT_EQ(shared.Controls.CodeChoice, kCodeCombo);
        EXPECT_EQ(sink.MarkedCells, c.Redrawn ? std::vector<int>{30} : std::vector<int>{})
            << c.ListOpen << c.ListShowsCodes;
    }
}

TEST_F(DcsDecoderTest, SquelchMatchesTheChosenOrAMarkedCodeFromTheSecondWord) {
    struct Case {
        int Choice;
        bool MarkStreamCode;
        bool Matches;
    };
    const int code = 20;
    for (const Case& c : {Case{code, false, true}, Case{code + 1, false, false},
                          Case{kCodeCombo, true, true}, Case{kCodeCombo, false, false}}) {
        SCOPED_TRACE(std::to_string(c.Choice) + (c.MarkStreamCode ? " marked" : ""));
        dcs = TDcsDecoder{};
        InitDcsDecoder(dcs);
        matched.clear();
        shared.MatchHold = 0;
        shared.Controls.DcsDown = true;
        shared.Controls.CodeChoice = c.Choice;
        shared.Controls.CodeMarks = {};
        shared.Controls.CodeMarks[code] = c.MarkStreamCode;
        DcsStream stream(code, 1000.0);
        for (int b = 0; b < 20; ++b) {
            RunBuffer([&] { return stream.Next(); });
        }
        // Two words (0.34 s + delay) end in the fourth buffer.
        const auto first = std::find(matched.begin(), matched.end(), true);
        if (c.Matches) {
            ASSERT_NE(first, matched.end());
            EXPECT_EQ(first - matched.begin(), 3);
            EXPECT_EQ(shared.MatchHold, 2);
        } else {
            EXPECT_EQ(first, matched.end());
            EXPECT_EQ(shared.MatchHold, 0);
        }
        // The squelch on, the choice is the user's and is not moved.
        EXPECT_EQ(shared.Controls.CodeChoice, c.Choice);
    }
}

TEST(DcsPipeline, NrzStreamOnTheInputIsDecodedFromTheFirstWord) {
    // 134.4 bit/s NRZ on the FM-detect input at 48 kHz, through the 300 Hz post-filter and the
    // decimation to 1 kHz. Noise of 6000 over the 24 kHz band leaves about 670 in the 300 Hz
    // the post-filter passes, two thirds of the NRZ level.
    struct Case {
        int Code;
        double NoiseSigma;
    };
    std::mt19937 rng(48);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (const Case& c : {Case{0, 0.0}, Case{66, 0.0}, Case{0, 6000.0}, Case{83, 6000.0}}) {
        SCOPED_TRACE(std::string(DcsCodes[c.Code]) + " noise " + std::to_string(c.NoiseSigma));
        TonePipeline pipe(kTabCtcssDcs);
        RecordingSink sink;
        pipe.Shared().Sink = &sink;
        TDcsDecoder dcs;
        InitDcsDecoder(dcs);
        const TDcsWord word = MakeDcsWord(c.Code);
        long n = 0;
        for (int b = 0; b < 30; ++b) {
            std::vector<double> buffer(kAnaFrames);
            for (double& v : buffer) {
                const long bit = static_cast<long>(std::floor(n * 134.4 / 48000.0));
                v = (word[static_cast<std::size_t>(bit % kDcsWordBits)] ? -1000.0 : 1000.0) +
                    c.NoiseSigma * gauss(rng);
                ++n;
            }
            pipe.Feed(buffer);
            DecodeDcs(dcs, pipe.Shared());
            ++sink.Buffer;
        }
        ASSERT_FALSE(sink.Results.empty());
        EXPECT_LE(sink.Results.front().Buffer, kBufferOfThirdWord);
        for (const auto& r : sink.Results) {
            EXPECT_EQ(r.Text, DcsCodes[c.Code]);
        }
    }
}

TEST(DcsWave, TracesRestartAtEverySecondBitInstant) {
    TDcsDecoder dcs;
    for (int i = 0; i < kDcsSamplesPerBuffer; ++i) {
        dcs.DcsFiltered[i] = 0.0;
    }
    dcs.DcsFiltered[10] = 770.0;  // top row
    dcs.DcsFiltered[11] = -700.0; // bottom row
    dcs.DcsFiltered[12] = 5000.0; // limited to the top row
    dcs.DcsFiltered[13] = 350.0;  // row 26 - 10
    dcs.DcsFiltered[14] = -105.0; // row 26 + 3
    dcs.DcsBitMark[3] = true;
    dcs.DcsBitMark[10] = true; // second instant: the first trace starts here
    dcs.DcsBitMark[40] = true;
    dcs.DcsBitMark[47] = true; // fourth instant: the second trace
    TDcsWave wave;
    DrawDcsWave(dcs, wave);
    ASSERT_EQ(wave.Count, 30);                            // two traces of 15 segments
    const TDcsWaveSegment expected[] = {{5, 4, 11, 46},   // samples 10 -> 11
                                        {11, 46, 17, 4},  // 11 -> 12
                                        {17, 4, 23, 16},  // 12 -> 13
                                        {23, 16, 29, 29}, // 13 -> 14
                                        {29, 29, 35, 26}, // 14 -> 15
                                        {89, 26, 95, 26}};
    const int at[] = {0, 1, 2, 3, 4, 14};
    for (int j = 0; j < 6; ++j) {
        const TDcsWaveSegment& s = wave.Segments[at[j]];
        EXPECT_EQ(s.X0, expected[j].X0) << j;
        EXPECT_EQ(s.Y0, expected[j].Y0) << j;
        EXPECT_EQ(s.X1, expected[j].X1) << j;
        EXPECT_EQ(s.Y1, expected[j].Y1) << j;
    }
    EXPECT_EQ(wave.Segments[15].X0, 5); // the second trace starts at the left again
    EXPECT_DOUBLE_EQ(dcs.DcsFiltered[12], 4.0);
}

TEST(DcsWave, SegmentsAreDrawnIntoTheBitmapWithThePen) {
    TDcsDecoder dcs; // all filtered values 0: row 26
    dcs.DcsBitMark[0] = true;
    dcs.DcsBitMark[1] = true;
    Bitmap24 bitmap(184, 60);
    const TColor lit = RgbColor(80, 80, 80);
    DrawDcsWave(dcs, bitmap, lit);
    // One trace of 15 segments: row 26 from x 5 up to, not including, x 95.
    EXPECT_EQ(bitmap.Pixel(4, 26), 0u);
    EXPECT_EQ(bitmap.Pixel(5, 26), lit);
    EXPECT_EQ(bitmap.Pixel(94, 26), lit);
    EXPECT_EQ(bitmap.Pixel(95, 26), 0u);
    EXPECT_EQ(bitmap.Pixel(50, 25), 0u);
}

TEST(DcsWave, FewerThanTwoBitInstantsDrawNothing) {
    TDcsDecoder dcs;
    dcs.DcsBitMark[50] = true;
    TDcsWave wave;
    DrawDcsWave(dcs, wave);
    EXPECT_EQ(wave.Count, 0);
}

} // namespace
