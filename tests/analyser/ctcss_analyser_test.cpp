#include "analyser/core/ctcss_analyser.h"

#include "analyser/core/tone_fft.h"
#include "analyser_test_util.h"
#include "tests/common/locale_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using anatest::AsBuffer;
using anatest::kPi;
using anatest::RecordingOutput;
using anatest::RecordingSink;
using anatest::ShownResult;
using anatest::ToneSource;

// The standard 50-tone CTCSS list (EIA/TIA-603 with the common additions), in rising order.
constexpr double kStandardTones[50] = {
    67.0,  69.3,  71.9,  74.4,  77.0,  79.7,  82.5,  85.4,  88.5,  91.5,  94.8,  97.4,  100.0,
    103.5, 107.2, 110.9, 114.8, 118.8, 123.0, 127.3, 131.8, 136.5, 141.3, 146.2, 151.4, 156.7,
    159.8, 162.2, 165.5, 167.9, 171.3, 173.8, 177.3, 179.9, 183.5, 186.2, 189.9, 192.8, 196.6,
    199.5, 203.5, 206.5, 210.7, 218.1, 225.7, 229.1, 233.6, 241.8, 250.3, 254.1};

constexpr double kBinHz = 1000.0 / 2048.0;

// The fixed bin of each tone (not computed from the tones: several lie one above rounding).
constexpr int kToneBins[50] = {137, 142, 147, 152, 158, 164, 169, 175, 181, 188, 194, 200, 205,
                               212, 220, 227, 235, 244, 252, 261, 270, 280, 290, 300, 310, 321,
                               328, 333, 339, 344, 351, 356, 364, 369, 376, 382, 389, 395, 403,
                               409, 417, 423, 432, 447, 463, 470, 479, 496, 513, 521};

TEST(CtcssTables, AreTheStandardToneListWithBinsAtOrOneAboveRounding) {
    for (int n = 0; n < kCtcssToneCount; ++n) {
        EXPECT_DOUBLE_EQ(CtcssTones[n], kStandardTones[n]) << n;
        const int rounded = static_cast<int>(std::lround(CtcssTones[n] / kBinHz));
        EXPECT_TRUE(CtcssBins[n] == rounded || CtcssBins[n] == rounded + 1) << n;
        EXPECT_EQ(CtcssBins[n], kToneBins[n]) << n;
        if (n > 0) {
            EXPECT_GT(CtcssBins[n], CtcssBins[n - 1]) << n;
        }
    }
}

// Each tone through the whole core: 48 kHz capture, FM input path, post-filter, decimation.
class CtcssThroughCore : public ::testing::Test {
protected:
    void SetUp() override {
        core->Shared.Settings.InpSigType = kInputFmDetect;
        core->Start();
        core->Shared.Sink = &sink;
    }
    // Runs buffers of the tone (continuing its phase); returns the 1-based buffer at which a CTCSS
    // result first showed, 0 when none did.
    int RunTone(ToneSource& tone, int buffers) {
        for (int b = 1; b <= buffers; ++b) {
            const std::size_t before = sink.shown.size();
            core->AnalyzeBuffer(AsBuffer(tone.Next()), out);
            for (std::size_t i = before; i < sink.shown.size(); ++i) {
                if (sink.shown[i].kind == kResultCtcss) {
                    return b;
                }
            }
        }
        return 0;
    }
    std::unique_ptr<TAnalyserCore> core = std::make_unique<TAnalyserCore>();
    RecordingSink sink;
    RecordingOutput out;
};

TEST_F(CtcssThroughCore, EveryToneGivesItsIndexAfterFourBuffers) {
    for (int n = 0; n < kCtcssToneCount; ++n) {
        core->SelectTab(kTabCtcssDcs);
        sink.shown.clear();
        ToneSource tone(CtcssTones[n], 4000.0, 1);
        // From a cleared window the first analyses see only part of a second of the tone, in
        // the window's tapered end: its line is broad and stands clear of the band beside it
        // only once the window holds about 0.7 s of it.
        const int first = RunTone(tone, 25);
        EXPECT_GE(first, 4) << CtcssTones[n];
        EXPECT_LE(first, 11) << CtcssTones[n];
        RunTone(tone, 25);
        // With the window full of the steady tone, a fresh history shows it on the 4th buffer
        // of the input path and the CTCSS analyser alone (the DCS decoder would run meanwhile).
        core->Ctcss.Reset();
        int shownAt = 0;
        for (int b = 1; b <= 8 && shownAt == 0; ++b) {
            DeinterleaveBuffer(core->Input, AsBuffer(tone.Next()));
            ProcessFmInput(core->Input, core->Shared);
            AnalyzeCtcss(core->Ctcss, core->Shared);
            shownAt = core->Shared.CtcssFound ? b : 0;
        }
        EXPECT_EQ(shownAt, 4) << CtcssTones[n];

        char text[16];
        FormatCtcssTone(CtcssTones[n], text, sizeof text);
        for (const ShownResult& r : sink.shown) {
            if (r.kind != kResultBlank) {
                ASSERT_EQ(r, (ShownResult{text, kResultCtcss})) << CtcssTones[n];
            }
        }
        EXPECT_EQ(core->Ctcss.CtcssToneIndex, n);
        EXPECT_TRUE(core->Shared.CtcssFound);
        EXPECT_EQ(core->Shared.Controls.ToneChoice, n); // the list follows while "CTCSS" is up
    }
}

// The analyser alone on the 1 kHz stream, with the window already full of a steady signal.
class CtcssDirect : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareFft(shared->Fft, 2048);
        shared->DecimatedCount = 100;
        shared->Sink = &sink;
    }
    // A steady cosine at hz: the whole window holds it, then `buffers` analyses follow.
    void Steady(double hz, int buffers) {
        for (int i = 0; i < kToneSampleCount; ++i) {
            shared->ToneSampleBuf[i] = Sample(hz, i - kToneSampleCount);
        }
        for (int b = 0; b < buffers; ++b) {
            for (int k = 0; k < 100; ++k) {
                shared->DecimatedBlock[k] = Sample(hz, 100 * b + k);
            }
            AnalyzeCtcss(ctcss, *shared);
        }
    }
    static double Sample(double hz, int n) { return 500.0 * std::cos(2 * kPi * hz * n / 1000.0); }
    int CtcssResults() const {
        int count = 0;
        for (const ShownResult& r : sink.shown) {
            count += r.kind == kResultCtcss;
        }
        return count;
    }
    std::unique_ptr<TAnalyserShared> shared = std::make_unique<TAnalyserShared>();
    TCtcssAnalyser ctcss;
    RecordingSink sink;
};

TEST_F(CtcssDirect, SteadyToneShowsOnTheFourthAnalysisOnlyEvenForIndexZero) {
    for (int n : {0, 12, 49}) {
        ctcss.Reset();
        sink.shown.clear();
        Steady(CtcssTones[n], 3);
        EXPECT_EQ(CtcssResults(), 0) << n;
        EXPECT_FALSE(shared->CtcssFound);
        Steady(CtcssTones[n], 1); // the window restarts, the history runs on
        EXPECT_EQ(CtcssResults(), 1) << n;
        EXPECT_TRUE(shared->CtcssFound);
        EXPECT_EQ(shared->ResultHold, 5);
    }
    char text[16];
    FormatCtcssTone(67.0, text, sizeof text);
    EXPECT_STREQ(text, "67.0");
}

TEST_F(CtcssDirect, RangeEdgesAndTheOneBinDistanceRule) {
    struct Case {
        int bin;
        int nearest;   // CtcssToneIndex after the analysis
        bool accepted; // the history took it
    };
    const Case cases[] = {
        {136, 0, true},   {137, 0, true},   {522, 49, true},
        {189, 9, true},   {193, 10, true},  {190, 9, false}, // two bins from 91.5 Hz
        {191, 9, false}, // three from both neighbours: the lower index, then refused
        {135, -1, false}, {523, -1, false}, {100, -1, false}, // outside 65.9 .. 255.4 Hz
    };
    for (const Case& c : cases) {
        ctcss.Reset();
        ctcss.CtcssToneIndex = -1;
        Steady(c.bin * kBinHz, 1);
        EXPECT_EQ(ctcss.CtcssPeakBin, c.bin);
        EXPECT_EQ(ctcss.CtcssToneIndex, c.nearest) << c.bin;
        EXPECT_EQ(ctcss.CtcssHistory[0], c.accepted ? c.nearest : -1) << c.bin;
    }
}

TEST_F(CtcssDirect, SilenceHasNoPeakAndKeepsTheHistory) {
    ctcss.CtcssHistory = {3, 3, 3, -1};
    Steady(0.0, 0);
    shared->ToneSampleBuf.fill(0.0);
    shared->DecimatedBlock.fill(0.0);
    AnalyzeCtcss(ctcss, *shared);
    EXPECT_EQ(ctcss.CtcssPeakBin, 0);
    EXPECT_EQ(ctcss.CtcssHistory, (std::array<int, 4>{3, 3, 3, -1}));
    EXPECT_FALSE(shared->CtcssFound);
}

TEST_F(CtcssDirect, TonesWhoseBinIsOneAboveRoundingTolerateLessErrorBelowNominal) {
    // 79.7 Hz is bin 163.2 but its table bin is 164: half a hertz low lands on bin 162, two bins
    // away, and is refused; half a hertz high is taken. 67.0 Hz (table bin 137, rounded 137)
    // takes half a hertz either way.
    struct Case {
        double hz;
        int tone;
    };
    const Case cases[] = {{79.7 - 0.5, -1}, {79.7 + 0.5, 5}, {67.0 - 0.5, 0}, {67.0 + 0.5, 0}};
    for (const Case& c : cases) {
        ctcss.Reset();
        Steady(c.hz, 1);
        EXPECT_EQ(ctcss.CtcssHistory[0], c.tone) << c.hz;
    }
}

TEST_F(CtcssDirect, ToneSquelchMatchesFromTheSecondEqualAnalysis) {
    TAnalyserControls& ctl = shared->Controls;
    ctl.CtcssDown = true;
    struct Case {
        int choice;
        bool rev;
        bool marked;
        bool expectMatch;
        bool toneMatch;
    };
    const Case cases[] = {
        {12, false, false, true, true},        // the chosen tone: squelch opens
        {12, true, false, true, false},        // reverse: closes on the tone
        {13, false, false, false, false},      // another tone chosen: no match
        {kToneCombo, false, true, true, true}, // "Combo" with the tone marked
        {kToneCombo, false, false, false, false},
    };
    for (const Case& c : cases) {
        ctcss.Reset();
        ctl.ToneChoice = c.choice;
        ctl.RevDown = c.rev;
        ctl.ToneMarks.fill(false);
        ctl.ToneMarks[12] = c.marked;
        shared->ToneMatch = false;
        shared->MatchHold = 0;
        Steady(100.0, 1);
        EXPECT_EQ(shared->MatchHold, 0) << c.choice; // one analysis is not enough
        Steady(100.0, 1);
        EXPECT_EQ(shared->MatchHold, c.expectMatch ? 2 : 0) << c.choice;
        EXPECT_EQ(shared->ToneMatch, c.toneMatch) << c.choice;
        EXPECT_EQ(ctl.ToneChoice, c.choice); // the list does not follow while "CTCSS" is down
    }
}

TEST_F(CtcssDirect, ComboMarksEachNewToneOnceAndRedrawsOnlyAnOpenToneList) {
    TAnalyserControls& ctl = shared->Controls;
    ctl.ToneChoice = kToneCombo;
    ctl.ScanListOpen = true;
    Steady(100.0, 5);
    EXPECT_TRUE(ctl.ToneMarks[12]);
    EXPECT_EQ(sink.markedCells, std::vector<int>{12}); // marked once, though shown twice
    EXPECT_EQ(ctl.ToneChoice, kToneCombo);

    ctl.ScanListKind = true; // the list shows the codes: mark without a redraw
    ctcss.Reset();
    Steady(67.0, 4);
    EXPECT_TRUE(ctl.ToneMarks[0]);
    EXPECT_EQ(sink.markedCells, std::vector<int>{12});
}

TEST_F(CtcssDirect, AlternatingNeighboursAreNeverShownOrMatched) {
    shared->Controls.CtcssDown = true;
    shared->Controls.ToneChoice = 12;
    for (int b = 0; b < 8; ++b) {
        Steady(b % 2 ? CtcssTones[12] : CtcssTones[13], 1);
    }
    EXPECT_EQ(CtcssResults(), 0);
    EXPECT_EQ(shared->MatchHold, 0);
}

// Channels as the analyser meets them, through the whole core on each input: what a receiver
// gives between and after transmissions must show no tone, and a tone under strong noise must
// show soon. The I/Q input takes a carrier of 10000 on the 12 kHz channel centre (frequency
// modulated, 1.047 per hertz of deviation at the discriminator) or none, with the receiver's
// noise on both channels.
class CtcssOnAChannel : public ::testing::Test {
protected:
    static constexpr double kIqCarrier = 10000.0;
    static constexpr double kIqCentreHz = 12000.0;
    static constexpr double kPerHz = 1.047;

    void Start(int input) {
        core = std::make_unique<TAnalyserCore>();
        core->Shared.Settings.InpSigType = input;
        core->Start();
        core->Shared.Sink = &sink;
        // A scan in "Combo": every tone shown is marked, so any tone at all leaves a mark.
        core->Shared.Controls.ToneChoice = kToneCombo;
        sink.shown.clear();
        phase = 0.0;
    }
    // Buffers of audio (a function of the sample index); on the I/Q input the audio modulates
    // the carrier when carrier is true, and iqNoise is the receiver's noise per channel.
    template <class Audio>
    void Play(int buffers, Audio&& audio, bool carrier = true, double iqNoise = 0.0) {
        const bool iq = core->Shared.Settings.InpSigType == kInputIq;
        std::vector<std::int16_t> block(kAnaBufferSamples);
        const auto s16 = [](double v) {
            return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
        };
        for (int b = 0; b < buffers; ++b) {
            for (int j = 0; j < kAnaFrames; ++j) {
                const double a = audio(n++);
                if (iq) {
                    phase = std::remainder(phase + 2 * kPi * (kIqCentreHz - a / kPerHz) / kAnaRate,
                                           2 * kPi);
                    const double c = carrier ? kIqCarrier : 0.0;
                    block[2 * j + 1] = s16(c * std::cos(phase) + iqNoise * gauss(rng));
                    block[2 * j] = s16(-c * std::sin(phase) + iqNoise * gauss(rng));
                } else {
                    block[2 * j] = s16(a);
                    block[2 * j + 1] = 0;
                }
            }
            core->AnalyzeBuffer(AsBuffer(block), out);
            ++buffer;
        }
    }
    std::vector<std::string> TonesShown() const {
        std::vector<std::string> t;
        for (const ShownResult& r : sink.shown) {
            if (r.kind == kResultCtcss) {
                t.push_back(r.text);
            }
        }
        return t;
    }
    int MarkedTones() const {
        const auto& m = core->Shared.Controls.ToneMarks;
        return static_cast<int>(std::count(m.begin(), m.end(), true));
    }
    double Gauss() { return gauss(rng); }
    // A +-1 LSB dither: -1, 0 or +1 at random.
    double Dither() { return static_cast<double>(std::uniform_int_distribution<>(-1, 1)(rng)); }

    std::unique_ptr<TAnalyserCore> core;
    RecordingSink sink;
    RecordingOutput out;
    std::mt19937 rng{67};
    std::normal_distribution<double> gauss{0.0, 1.0};
    long n = 0;
    long buffer = 0;
    double phase = 0.0;
};

// A voice in the sub-audible band: harmonics of a pitch that glides as intonation does (a slow
// swing of +-10 % and a slower drift), each falling with its number, in syllables of about four a
// second; its fundamental is the strongest line between 66 and 255 Hz.
class GlidingVoice {
public:
    explicit GlidingVoice(double f0) : f0_(f0) {}
    double Next() {
        const double t = static_cast<double>(n_++) / kAnaRate;
        const double f = f0_ * (1.0 + 0.1 * std::sin(2 * kPi * 0.9 * t) + 0.05 * std::sin(0.6 * t));
        phase_ += 2 * kPi * f / kAnaRate;
        double v = 0.0;
        for (int k = 1; k * f < 3000.0; ++k) {
            v += std::sin(k * phase_) / k;
        }
        return std::max(0.0, std::sin(2 * kPi * 4.0 * t)) * v;
    }

private:
    double f0_;
    double phase_ = 0.0;
    long n_ = 0;
};

TEST_F(CtcssOnAChannel, NoiseDitherAndSpeechWithoutAToneShowNoTone) {
    // A minute of each: what the I/Q pair carries between transmissions and the FM outputs with
    // the squelch open, the least a sound card gives, and voices at three pitches.
    struct Case {
        const char* Name;
        int Input;
        int Kind; // 0 noise, 1 dither, 2 voice
        double Level;
    };
    const Case cases[] = {
        {"FM detect, noise", kInputFmDetect, 0, 3000.0},
        {"FM voice, noise", kInputFmVoice, 0, 3000.0},
        {"FM detect, +-1 LSB", kInputFmDetect, 1, 1.0},
        {"12kHz I/Q, receiver noise", kInputIq, 0, 300.0},
        {"12kHz I/Q, +-1 LSB", kInputIq, 1, 1.0},
        {"FM detect, voice at 110 Hz", kInputFmDetect, 2, 110.0},
        {"FM detect, voice at 160 Hz", kInputFmDetect, 2, 160.0},
        {"12kHz I/Q, voice at 220 Hz", kInputIq, 2, 220.0},
    };
    constexpr int kBuffers = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start(c.Input);
        if (c.Kind == 2) {
            GlidingVoice voice(c.Level);
            Play(kBuffers, [&](long) { return 3000.0 * voice.Next() + 30.0 * Gauss(); });
        } else if (c.Input == kInputIq) {
            // No carrier: the discriminator reads the noise alone (rounded to -1, 0 or +1 when
            // it is this weak).
            Play(
                kBuffers, [](long) { return 0.0; }, false, c.Kind == 0 ? c.Level : 0.6);
        } else {
            Play(kBuffers, [&](long) { return c.Kind == 0 ? c.Level * Gauss() : Dither(); });
        }
        EXPECT_EQ(TonesShown(), std::vector<std::string>{});
        EXPECT_EQ(MarkedTones(), 0);
        EXPECT_FALSE(core->Shared.CtcssFound);
    }
}

TEST_F(CtcssOnAChannel, OnlyTheToneSentIsShownThroughItsSquelchTail) {
    // Transmissions with a tone under noise, each ending in the squelch tail (loud noise rising
    // with frequency, until the receiver's squelch closes) and silence: the tone sent is shown,
    // and nothing else ever is.
    Start(kInputFmDetect);
    std::uniform_int_distribution<> pick(0, kCtcssToneCount - 1);
    std::uniform_real_distribution<> uniform(0.0, 1.0);
    for (int k = 0; k < 12; ++k) {
        const int tone = pick(rng);
        const double hz = CtcssTones[static_cast<std::size_t>(tone)];
        SCOPED_TRACE("transmission " + std::to_string(k) + " on " + std::to_string(hz) + " Hz");
        sink.shown.clear();
        const double level = 300.0 + 700.0 * uniform(rng);
        const long start = n;
        Play(30, [&](long i) {
            return level * std::sin(2 * kPi * hz * static_cast<double>(i - start) / kAnaRate) +
                   level * Gauss();
        });
        char text[16];
        FormatCtcssTone(hz, text, sizeof text);
        ASSERT_FALSE(TonesShown().empty());
        const double tail = level * (3.0 + 24.0 * uniform(rng));
        const int tailBuffers = 2 + k % 4;
        double previous = 0.0;
        Play(tailBuffers, [&](long) {
            const double w = tail * Gauss();
            const double x = w + 4.0 * (w - previous);
            previous = w;
            return x;
        });
        Play(30, [&](long) { return 30.0 * Gauss(); });
        for (const std::string& shown : TonesShown()) {
            EXPECT_EQ(shown, text);
        }
    }
}

TEST_F(CtcssOnAChannel, EveryToneShowsSoonUnderTheReceiversNoiseAtSixDbSinad) {
    // Each tone at 500 Hz of deviation (a tenth of the channel's) under receiver noise of 8500
    // per channel, which leaves a 1 kHz tone at 3 kHz of deviation about 6 dB SINAD; the window
    // held only receiver noise before the carrier came (far louder without the carrier), so a
    // tone shows once that noise has moved out of most of the window: after 1.6 s on average.
    Start(kInputIq);
    double sum = 0.0;
    double latest = 0.0;
    for (int t = 0; t < kCtcssToneCount; ++t) {
        const double hz = CtcssTones[static_cast<std::size_t>(t)];
        SCOPED_TRACE(hz);
        Play(
            25, [](long) { return 0.0; }, false, 8500.0);
        core->Ctcss.Reset();
        sink.shown.clear();
        const long start = n;
        const long first = buffer;
        long shownAt = -1;
        for (int b = 0; b < 30 && shownAt < 0; ++b) {
            Play(
                1,
                [&](long i) {
                    return 500.0 * kPerHz *
                           std::sin(2 * kPi * hz * static_cast<double>(i - start) / kAnaRate);
                },
                true, 8500.0);
            shownAt = TonesShown().empty() ? -1 : buffer - first;
        }
        ASSERT_GT(shownAt, 0) << "never shown";
        char text[16];
        FormatCtcssTone(hz, text, sizeof text);
        EXPECT_EQ(TonesShown(), std::vector<std::string>{text});
        const double seconds = 0.1 * static_cast<double>(shownAt);
        EXPECT_LE(seconds, 2.0);
        sum += seconds;
        latest = std::max(latest, seconds);
    }
    std::printf("tones at 6 dB SINAD first shown after %.2f s on average, %.1f s at most\n",
                sum / kCtcssToneCount, latest);
}

} // namespace

// The tone text keeps its point whatever numeric locale the program runs in (the window's
// toolkit takes it from the environment).
TEST(CtcssToneText, OneDecimalWithAPointInAnyLocale) {
    const GermanLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma could be had";
    char text[8];
    const struct {
        double hz;
        const char* text;
    } rows[] = {{67.0, "67.0"}, {100.0, "100.0"}, {254.1, "254.1"}, {88.5, "88.5"}};
    for (const auto& row : rows) {
        EXPECT_EQ(FormatCtcssTone(row.hz, text, sizeof text), static_cast<int>(strlen(row.text)));
        EXPECT_STREQ(text, row.text);
    }
}
