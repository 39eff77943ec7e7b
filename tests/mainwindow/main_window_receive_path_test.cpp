// The receive path end to end over real ALSA devices: an I/Q fixture played into a `file`
// capture PCM goes through the main window's block loop and receiver and comes out of a `file`
// playback PCM as the demodulated tone.
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QSlider>

#include <cmath>
#include <numbers>

#include "platform/wave/alsa_wave_service.h"
#include "tests/alsa/alsa_test_config.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/mainwindow/iq_signals.h"
#include "tests/support/scripted_block_host.h"
#include "tests/support/test_application.h"

namespace {

// List index (0 = the default device) of the device named `name`, or -1.
int IndexOf(unsigned count, const std::function<MMRESULT(unsigned, WAVECAPS&)>& caps,
            const std::string& name) {
    for (unsigned i = 0; i < count; ++i) {
        WAVECAPS c;
        if (caps(i, c) == MMSYSERR_NOERROR && c.szPname == name)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

TEST(Form1ReceivePath, AnUsbToneOneKilohertzAboveTheOffsetIsHeardAsOneKilohertz) {
    TestApp();
    TempProgramFolder folder;
    AlsaTestConfig cfg("");
    const std::string in = cfg.File("iq.raw");
    const std::string out = cfg.File("speaker.raw");
    constexpr int kFixtureBlocks = 60;
    WriteBytes(in, IqTone(-12000.0 + 1000.0, 4000.0, kFixtureBlocks));
    cfg.Add(FilePcm("rvv_iq_in", in, "", "I/Q from the fixture"));
    cfg.Add(FilePcm("rvv_speaker", "", out, "Speaker into a file"));

    TAlsaWaveService svc;
    TRecordingNotifier rec;
    TForm1 form(nullptr, svc, rec);
    ASSERT_EQ(form.FreqIQ, -12000);
    ASSERT_EQ(form.Mode, MODE_USB);
    form.TrackBar1->setValue(-120); // the AF gain raised from its silent start
    int blocks = 0;
    TScriptedBlockHost counting;
    counting.Receive = [&] {
        ++blocks;
        form.ReceiveBlock();
    };
    counting.DesignFilters = [&] { form.DesignRateFilters(); };
    form.BlockHost = &counting;
    form.ApplySampleRate();
    const int inIndex = IndexOf(
        svc.waveInGetNumDevs(),
        [&](unsigned i, WAVECAPS& c) { return svc.waveInGetDevCapsA(i, c); }, "rvv_iq_in");
    const int outIndex = IndexOf(
        svc.waveOutGetNumDevs(),
        [&](unsigned i, WAVECAPS& c) { return svc.waveOutGetDevCapsA(i, c); }, "rvv_speaker");
    ASSERT_GT(inIndex, 0);
    ASSERT_GT(outIndex, 0);
    ASSERT_TRUE(form.OpenWaveOut(outIndex));
    ASSERT_TRUE(form.OpenWaveIn(inIndex));
    constexpr int kBlocks = 40;
    ASSERT_TRUE(PumpUntil([&] { return blocks >= kBlocks; }, std::chrono::seconds(10)));
    form.CloseWaveIn();
    EXPECT_TRUE(form.Shared.SqlOpen);
    // Let the queued speaker blocks play out, then release the device.
    PumpUntil([] { return false; }, std::chrono::milliseconds(800));
    form.CloseWaveOut();
    TApplication::ProcessMessages(); // what the closes posted
    EXPECT_TRUE(rec.Calls.empty());

    // The left channel of the played blocks, after the AGC has settled.
    const std::vector<char> bytes = ReadBytes(out);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    const std::size_t frames = bytes.size() / 4;
    ASSERT_GE(frames, static_cast<std::size_t>(30 * kFramesPerBlock));
    std::vector<double> left;
    for (std::size_t f = 10 * kFramesPerBlock; f < 30 * kFramesPerBlock; ++f)
        left.push_back(samples[2 * f]);

    double bestHz = 0.0, bestPower = 0.0, total = 0.0;
    for (double hz = 100.0; hz <= 6000.0; hz += 10.0) {
        const double p = PowerAt(left, hz);
        total += p;
        if (p > bestPower) {
            bestPower = p;
            bestHz = hz;
        }
    }
    EXPECT_NEAR(bestHz, 1000.0, 10.0);
    double rms = 0.0;
    for (double v : left)
        rms += v * v;
    rms = std::sqrt(rms / static_cast<double>(left.size()));
    EXPECT_GT(rms, 1000.0); // clearly audible
    double peak = 0.0;
    for (double v : left)
        peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 32767.0);          // and not clipped
    EXPECT_GT(bestPower, 0.5 * total); // one tone, not noise
}

} // namespace
