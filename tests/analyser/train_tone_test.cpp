// The TRAIN tone analyser through the real 6 kHz input path, after the MSK detector as the
// block loop runs them.
#include "analyser/core/train_tone.h"

#include "analyser/core/msk_detector.h"
#include "tests/analyser/dtmf_pipeline.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kRate = 48000.0;
constexpr double kHzPerBin = 6000.0 / 2048.0;

struct Shown {
    std::string Text;
    int Kind;
};

class TrainSink : public IAnalyserResultSink {
public:
    void ShowResult(std::string_view text, int kind) override {
        Results.push_back({std::string(text), kind});
    }
    void TrainPosSet(int position) override { Positions.push_back(position); }
    std::vector<Shown> Results;
    std::vector<int> Positions;
};

class TrainToneTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMskDetector(msk);
        pipe.Shared().Sink = &sink;
    }
    // Buffers of a steady tone; the result of each buffer (the last ShowResult of it) and
    // ToneMatch.
    void RunTone(double hz, int buffers, double amplitude = 8000.0) {
        for (int b = 0; b < buffers; ++b) {
            std::vector<double> buf(kAnaFrames);
            for (int j = 0; j < kAnaFrames; ++j) {
                buf[j] = amplitude * std::sin(2.0 * std::numbers::pi * hz * n_ / kRate);
                ++n_;
            }
            RunBuffer(buf);
        }
    }
    void RunBuffer(const std::vector<double>& buf) {
        pipe.Feed(buf);
        TAnalyserShared& sh = pipe.Shared();
        sh.ToneMatch = false;
        sink.Results.clear();
        DetectMsk(msk, sh);
        AnalyzeTrainTone(train, msk.MskDetected, sh);
        ASSERT_FALSE(sink.Results.empty());
        perBuffer.push_back(sink.Results.back());
        matches.push_back(sh.ToneMatch);
    }
    TonePipeline pipe{kTabTrain};
    TrainSink sink;
    TMskDetector msk;
    TTrainAnalyser train;
    std::vector<Shown> perBuffer;
    std::vector<bool> matches;
    long n_ = 0;
};

TEST_F(TrainToneTest, SteadyToneIsShownFromTheFourthAnalysisAndTheSquelchToneFollows) {
    RunTone(1000.0, 8);
    EXPECT_EQ(train.TrainHistory[0], 341); // 999.0 Hz
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(perBuffer[b].Kind, kResultBlank) << b;
    }
    for (int b = 3; b < 8; ++b) {
        EXPECT_EQ(perBuffer[b].Text, "1000") << b;
        EXPECT_EQ(perBuffer[b].Kind, kResultTrain) << b;
    }
    EXPECT_EQ(pipe.Shared().Controls.TrainPos, 100);
    EXPECT_EQ(pipe.Shared().TrainSetFreq, 1000);
    ASSERT_FALSE(sink.Positions.empty());
    EXPECT_EQ(sink.Positions.back(), 100);
    EXPECT_EQ(pipe.Shared().ResultHold, 0); // a stable tone needs no hold
}

TEST_F(TrainToneTest, ShownRangeEdgesFollowTheRoundedTone) {
    EXPECT_EQ(TrainBinToHz(100), 290);
    EXPECT_EQ(TrainBinToHz(101), 300);
    EXPECT_EQ(TrainBinToHz(285), 840); // 830 with the exact bin width: the factor is 0.293
    EXPECT_EQ(TrainBinToHz(341), 1000);
    EXPECT_EQ(TrainBinToHz(956), 2800);
    EXPECT_EQ(TrainBinToHz(958), 2810);
    struct Case {
        int Bin;
        const char* Shown; // "" = blank
    };
    for (const Case& c : {Case{100, ""}, Case{102, "300"}, Case{956, "2800"}, Case{958, ""}}) {
        TonePipeline fresh(kTabTrain);
        TrainSink s;
        fresh.Shared().Sink = &s;
        TMskDetector m;
        InitMskDetector(m);
        TTrainAnalyser t;
        long n = 0;
        for (int b = 0; b < 8; ++b) {
            std::vector<double> buf(kAnaFrames);
            for (double& v : buf) {
                v = 8000.0 * std::sin(2.0 * std::numbers::pi * c.Bin * kHzPerBin * n++ / kRate);
            }
            fresh.Feed(buf);
            DetectMsk(m, fresh.Shared());
            AnalyzeTrainTone(t, m.MskDetected, fresh.Shared());
        }
        EXPECT_EQ(t.TrainHistory[0], c.Bin);
        ASSERT_FALSE(s.Results.empty());
        EXPECT_EQ(s.Results.back().Text, c.Shown) << c.Bin;
        EXPECT_EQ(s.Results.back().Kind, c.Shown[0] ? kResultTrain : kResultBlank) << c.Bin;
    }
}

TEST_F(TrainToneTest, TrainSquelchClosesOnTheSetToneFromTheSecondEqualAnalysis) {
    TAnalyserShared& sh = pipe.Shared();
    sh.Controls.TrainDown = true;
    sh.Controls.TrainPos = 100;
    sh.SetTrainFreq();
    RunTone(1000.0, 6);
    // The first analysis has no equal one before it (the history holds bin 0).
    EXPECT_TRUE(matches[0]);
    for (int b = 1; b < 6; ++b) {
        EXPECT_FALSE(matches[b]) << b;
    }
    // The squelch on, the set tone stays where the user put it.
    EXPECT_EQ(sh.Controls.TrainPos, 100);
    EXPECT_TRUE(sink.Positions.empty());

    // Another tone opens it again once it has taken over the 0.34 s window.
    matches.clear();
    RunTone(1500.0, 6);
    for (int b = 2; b < 6; ++b) {
        EXPECT_TRUE(matches[b]) << b;
    }
}

TEST_F(TrainToneTest, MskBurstIsShownOverAStableTone) {
    RunTone(1000.0, 6);
    ASSERT_EQ(perBuffer.back().Text, "1000");
    // Alternating FFSK (1200 / 1800 Hz, 1200 bit/s) until the detector sees it.
    double phase = 0.0;
    for (int b = 0; b < 8; ++b) {
        std::vector<double> buf(kAnaFrames);
        for (double& v : buf) {
            const bool one = (n_ * 1200 / 48000) % 2 == 0;
            phase += 2.0 * std::numbers::pi * (one ? 1200.0 : 1800.0) / kRate;
            v = 8000.0 * std::sin(phase);
            ++n_;
        }
        RunBuffer(buf);
        if (msk.MskDetected) {
            break;
        }
    }
    ASSERT_TRUE(msk.MskDetected);
    EXPECT_EQ(perBuffer.back().Text, "MSK");
    EXPECT_EQ(perBuffer.back().Kind, kResultMsk);
    EXPECT_EQ(pipe.Shared().ResultHold, 5);
}

} // namespace
