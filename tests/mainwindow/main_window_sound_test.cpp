/*
 * Two tests drive the main window's sound path over a fake wave service. The first opens both
 * devices and advances the fake capture by three blocks. A scripted block host then records the
 * first sample of each block that reaches Receive. Leaving the inner scope destroys the window,
 * which must close every device. The second test makes both opens fail, checks the two notifier
 * texts, and checks that the window still dispatches posted messages and stays visible.
 */
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "platform/wave/fake_wave_service.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/support/scripted_block_host.h"
#include "tests/support/test_application.h"

namespace {

TEST(TForm1Sound, TheWindowRunsTheBlockLoopThroughItsOwnDispatch) {
    TestApp();
    TempProgramFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    std::vector<std::int16_t> firstSamples;
    {
        TForm1 form(nullptr, svc, rec);
        EXPECT_EQ(form.windowTitle(), "RV-Vesk");
        TScriptedBlockHost host;
        host.Receive = [&] { firstSamples.push_back(form.Shared.BlockData[0]); };
        form.BlockHost = &host;
        form.ApplySampleRate();
        ASSERT_TRUE(form.OpenWaveOut(0));
        ASSERT_TRUE(form.OpenWaveIn(0));
        for (int i = 0; i < 3; ++i)
            svc.Advance(kFramesPerBlock);
        ASSERT_TRUE(PumpUntil([&] { return firstSamples.size() == 3; }));
        // The vector comparison is ordered, so blocks that arrive repeated, dropped or out of
        // order fail here, not only a wrong count.
        EXPECT_EQ(firstSamples, (std::vector<std::int16_t>{0, 4800, 9600}));
        // Another message goes past the sound handlers without effect.
        TMessage other{WM_USER + 9, 0, 0, 0};
        form.Dispatch(other);
    } // destroying the window releases both devices
    for (const auto& d : svc.Log())
        EXPECT_FALSE(d.Open);
    TApplication::ProcessMessages(); // what the closes posted
    EXPECT_TRUE(rec.Calls.empty());
}

TEST(TForm1Sound, WithoutSoundDevicesTheBoxesShowAndTheWindowGoesOn) {
    TestApp();
    TempProgramFolder folder;
    TFakeWaveService svc;
    svc.FailInOpen = {WAVE_MAPPER};
    svc.FailOutOpen = {WAVE_MAPPER};
    TRecordingNotifier rec;
    TForm1 form(nullptr, svc, rec);
    form.show();
    form.ApplySampleRate();
    EXPECT_FALSE(form.OpenWaveOut(0));
    EXPECT_FALSE(form.OpenWaveIn(0));
    const std::string reason = std::string(kReasonLineText) + kOpenRefusedReason;
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"Can not open the play device" + reason,
                                                     "Can not open the recoding device" + reason}));
    bool ranLater = false;
    // The user message is posted before a zero-delay timer, so by the time the timer sets ranLater
    // the queue has already carried the post through the window's dispatch.
    PostMessage(&form, WM_USER + 5);
    QTimer::singleShot(0, [&] { ranLater = true; });
    EXPECT_TRUE(PumpUntil([&] { return ranLater; }));
    EXPECT_TRUE(form.isVisible());
    form.WriteOutBuffer(form.Shared.SilenceBlock.data()); // no device: nothing happens
}

} // namespace
