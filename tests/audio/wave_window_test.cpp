// The shared half with the analyser's geometry: 100 ms buffers (4800 frames) in rings of 32.
#include "engine/audio/wave_window.h"

#include <gtest/gtest.h>

#include "audio_test_rig.h"
#include "platform/wave/fake_wave_service.h"

namespace {

class LumetWindow : public TDispatchingWindow<TWaveWindow> {
public:
    explicit LumetWindow(IWaveService& s) : TDispatchingWindow(s, kLumetRings) {}
    void OnCaptureBlock() override { // as AnalyzeBuffer does: hand back first, then read
        const char* block = WaveIn.TakeCurrent();
        if (block != nullptr)
            firstSamples.push_back(reinterpret_cast<const std::int16_t*>(block)[0]);
    }
    void OnPlaybackDone() override { ++monitorDone; }
    std::vector<std::int16_t> firstSamples;
    int monitorDone = 0;
};

TEST(SharedWaveWindow, RunsTheAnalysersHundredMillisecondBuffers) {
    TestApp();
    TFakeWaveService svc;
    LumetWindow w(svc);
    ASSERT_EQ(w.WaveIn.Open(WAVE_MAPPER, StereoPcm16Format(), &w), TWaveOpenResult::Ok);
    ASSERT_EQ(w.WaveOut.Open(WAVE_MAPPER, StereoPcm16Format(), &w), TWaveOpenResult::Ok);
    EXPECT_EQ(svc.QueuedIn(), 32u);
    for (int i = 0; i < 3; ++i)
        svc.Advance(4800);
    ASSERT_TRUE(PumpUntil([&] { return w.firstSamples.size() == 3; }));
    EXPECT_EQ(w.firstSamples, (std::vector<std::int16_t>{0, 9600, 19200}));
    std::vector<char> monitor(19200, 1);
    for (int i = 0; i < 33; ++i) // one more than the monitor ring holds
        w.WaveOut.Write(monitor.data());
    EXPECT_EQ(w.WaveOut.Dropped(), 1u);
    svc.Advance(4800 * 2);
    EXPECT_EQ(svc.LastOut()->Played.size(), 2u * 19200);
    EXPECT_TRUE(w.CloseWaveIn());
    EXPECT_TRUE(w.CloseWaveIn());
    w.WaveOut.Close();
    ASSERT_TRUE(PumpUntil([&] { return w.monitorDone == 32; }));
}

// A window that leaves its devices open to the shared half's destructor: the buffers the close
// returns must not call back into the window parts already destroyed.
TEST(SharedWaveWindow, DevicesLeftOpenAreClosedSafelyWhenTheWindowGoes) {
    TestApp();
    TFakeWaveService svc;
    {
        LumetWindow w(svc);
        ASSERT_EQ(w.WaveIn.Open(WAVE_MAPPER, StereoPcm16Format(), &w), TWaveOpenResult::Ok);
        ASSERT_EQ(w.WaveOut.Open(WAVE_MAPPER, StereoPcm16Format(), &w), TWaveOpenResult::Ok);
        std::vector<char> monitor(19200, 1);
        w.WaveOut.Write(monitor.data());
    }
    EXPECT_EQ(svc.QueuedIn(), 0u);
    EXPECT_EQ(svc.QueuedOut(), 0u);
    EXPECT_FALSE(svc.LastIn()->Open);
    EXPECT_FALSE(svc.LastOut()->Open);
    TApplication::ProcessMessages();
}

} // namespace
