// The shared half with the analyser's geometry: 100 ms buffers (4800 frames) in rings of 32.
#include "engine/audio/wave_window.h"

#include <gtest/gtest.h>

#include <functional>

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

// A server that stops and comes back, for one direction at a time: a failed input closes the
// output too (it has nothing to play), capture is not opened again while a file plays, a device
// that fails again right after it came back is no news, one that ran again for a few seconds
// is, and an output closed by any other path is opened again with the lost devices.
TEST(SharedWaveWindow, LostDevicesAreOpenedAgainAndALaterLossIsNewsAgain) {
    TestApp();
    TFakeWaveService svc;
    LumetWindow w(svc);
    const WAVEFORMATEX format = StereoPcm16Format();
    ASSERT_EQ(w.OpenIn(0, format), TWaveOpenResult::Ok);
    ASSERT_EQ(w.OpenOut(0, format), TWaveOpenResult::Ok);
    std::vector<char> monitor(19200, 1);
    // Runs the clock a block at a time (the output fed) until `done`, 20 s at most.
    const auto run = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            if (w.WaveOut.IsOpen())
                w.WaveOut.Write(monitor.data());
            svc.Advance(4800);
            TApplication::ProcessMessages();
        }
        return done();
    };
    bool reopened = true;

    svc.StopServerAfter(0, true, false);
    ASSERT_TRUE(run([&] { return w.InputFailed(); }));
    TDeviceDirections closed = w.CloseFailedDevices(&reopened);
    EXPECT_TRUE(closed.In);
    EXPECT_TRUE(closed.Out); // the output goes with its input
    EXPECT_FALSE(reopened);
    EXPECT_FALSE(w.WaveIn.IsOpen());
    EXPECT_FALSE(w.WaveOut.IsOpen());
    EXPECT_TRUE(w.Lost().In && w.Lost().Out && w.DevicesLost());

    svc.RestartServer();
    TDeviceDirections opened = w.ReopenLostDevices(false); // a file plays
    EXPECT_TRUE(opened.Out);
    EXPECT_FALSE(opened.In);
    EXPECT_FALSE(w.WaveIn.IsOpen());
    EXPECT_TRUE(w.DevicesLost());
    opened = w.ReopenLostDevices(true);
    EXPECT_TRUE(opened.In);
    EXPECT_FALSE(w.DevicesLost());

    // Fails again at once: the same loss, not said again.
    svc.StopServerAfter(0, false, true);
    ASSERT_TRUE(run([&] { return w.OutputFailed(); }));
    closed = w.CloseFailedDevices(&reopened);
    EXPECT_TRUE(closed.Out);
    EXPECT_FALSE(closed.In);
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(w.WaveIn.IsOpen());

    // Back, and runs for longer than kRecoveredMs: its next failure is a new loss.
    svc.RestartServer();
    EXPECT_TRUE(w.ReopenLostDevices(true).Out);
    const std::uint64_t recovered = std::uint64_t{format.nAvgBytesPerSec} * kRecoveredMs / 1000;
    ASSERT_TRUE(run([&] { return w.WaveOut.Status().BytesTaken > recovered; }));
    svc.StopServerAfter(0, false, true);
    ASSERT_TRUE(run([&] { return w.OutputFailed(); }));
    closed = w.CloseFailedDevices(&reopened);
    EXPECT_TRUE(closed.Out);
    EXPECT_FALSE(reopened);

    // An output closed by another path, not lost, is opened again with the lost devices.
    svc.RestartServer();
    w.ReopenLostDevices(true);
    ASSERT_TRUE(w.WaveOut.IsOpen());
    EXPECT_FALSE(w.OutputToReopen());
    w.WaveOut.Close();
    EXPECT_TRUE(w.OutputToReopen());
    EXPECT_FALSE(w.DevicesLost());
    EXPECT_FALSE(w.ReopenLostDevices(true).Out); // rvlumet: a monitor switched off stays off
    EXPECT_TRUE(w.ReopenLostDevices(true, true).Out);
    EXPECT_TRUE(w.WaveOut.IsOpen());
    EXPECT_EQ(svc.LastOut()->Device, 0u);
    EXPECT_FALSE(w.DevicesLost());
}

// A lost device that is gone from the list when it is opened again (a USB card pulled while
// its server restarted) is never stood in for by the device that now has its number: it stays
// lost until it is listed again, wherever it is listed then.
TEST(SharedWaveWindow, ALostDeviceIsOpenedAgainByItsNameNeverInPlaceOfAnother) {
    TestApp();
    TFakeWaveService svc;
    LumetWindow w(svc);
    ASSERT_EQ(svc.waveInGetNumDevs(), 3u);
    ASSERT_EQ(w.OpenIn(1, StereoPcm16Format()), TWaveOpenResult::Ok); // "Fake capture 2"
    svc.StopServerAfter(0, true, false);
    for (int i = 0; i < 100 && !w.InputFailed(); ++i) {
        svc.Advance(4800);
        TApplication::ProcessMessages();
    }
    ASSERT_TRUE(w.CloseFailedDevices().In);
    svc.RestartServer();
    svc.InNames = {"Fake capture 1", "Fake capture 3"};
    EXPECT_FALSE(w.ReopenLostDevices(true).In);
    EXPECT_FALSE(w.WaveIn.IsOpen());
    EXPECT_TRUE(w.Lost().In);
    svc.InNames = {"Fake capture 2", "Fake capture 1", "Fake capture 3"};
    EXPECT_TRUE(w.ReopenLostDevices(true).In);
    EXPECT_EQ(svc.LastIn()->Device, 0u);
    EXPECT_FALSE(w.DevicesLost());
}

} // namespace
