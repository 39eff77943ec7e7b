// Analysing a buffer allocates nothing, on every tab and input kind, results included.
#include "analyser/core/analyser_core.h"

#include "analyser_test_util.h"
#include "tests/support/counting_new.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using anatest::AsBuffer;

// A sink and an output that keep nothing.
class CountingSink : public IAnalyserResultSink {
public:
    // Only shown text counts: blanking calls (kResultBlank) and empty text leave shown unchanged.
    void ShowResult(std::string_view text, int kind) override {
        shown += kind != kResultBlank && !text.empty();
    }
    int shown = 0;
};
class CountingOutput : public IMonitorOutput {
public:
    void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples>) override {
        // Counts the monitor buffers handed out; the test needs at least one per case.
        ++written;
    }
    int written = 0;
};

TEST(AnalyserAllocation, NoBufferAllocates) {
    {
        // The probe first proves that the counter sees a heap allocation, so the zero count
        // checked below means something.
        const long before = gAllocations.load();
        const auto probe = std::make_unique<std::string>(100, 'x');
        ASSERT_GT(gAllocations.load() - before, 0) << "the counter does not see allocations";
    }
    struct Case {
        int tab;
        int input;
        double hz1, hz2;
    };
    const Case cases[] = {
        {kTabCtcssDcs, kInputFmDetect, 100.0, 0.0},
        {kTabCtcssDcs, kInputIq, 0.0, 0.0},
        {kTabTrain, kInputFmVoice, 1000.0, 0.0},
        {kTabDtmf, kInputFmVoice, 770.0, 1336.0},
    };
    for (const Case& c : cases) {
        auto core = std::make_unique<TAnalyserCore>();
        core->Shared.Settings.InpSigType = c.input;
        core->Start();
        core->SelectTab(c.tab);
        core->Shared.Controls.InversionDown = true;
        // The CTCSS button is down only on the CTCSS/DCS tab with a non-IQ input, and the monitor
        // only for IQ input.
        core->Shared.Controls.CtcssDown = c.tab == kTabCtcssDcs && c.input != kInputIq;
        core->Shared.Controls.MonitorDown = c.input == kInputIq;
        core->Shared.Controls.ToneChoice = 12;
        CountingSink sink;
        CountingOutput out;
        core->Shared.Sink = &sink;
        // A tone that comes and goes, so results are shown and blanked.
        std::vector<std::vector<std::int16_t>> buffers;
        anatest::ToneSource a(c.hz1, 3000.0), b(c.hz2, 3000.0);
        for (int k = 0; k < 30; ++k) {
            auto x = a.Next();
            const auto y = b.Next();
            for (std::size_t i = 0; i < x.size(); ++i) {
                // The sum is on for six buffers in ten and zero for four: buffers 0–5, 10–15 and
                // 20–25 carry the tones.
                x[i] = static_cast<std::int16_t>((k % 10 < 6) ? x[i] + y[i] : 0);
            }
            buffers.push_back(std::move(x));
        }
        // All buffers are built before this count starts, so the vector growth above is not
        // counted; only AnalyzeBuffer's allocations are.
        const long before = gAllocations.load();
        for (const auto& buf : buffers) {
            core->AnalyzeBuffer(AsBuffer(buf), out);
        }
        EXPECT_EQ(gAllocations.load() - before, 0) << "tab " << c.tab << " input " << c.input;
        EXPECT_GT(out.written, 0);
        // For IQ input no shown results are required; only the monitor output is checked.
        if (c.input != kInputIq) {
            EXPECT_GT(sink.shown, 0) << "tab " << c.tab;
        }
    }
}

} // namespace
