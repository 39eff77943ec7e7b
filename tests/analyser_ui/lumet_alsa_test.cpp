// The analyser window over the real ALSA service with the tests' own configuration: capture
// from a file PCM that carries a sox-made CTCSS tone under voice-like noise, the monitor output
// on a default playback PCM that writes into a file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QToolButton>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/wave/alsa_wave_service.h"
#include "tests/alsa/alsa_test_config.h"
#include "tests/analyser_ui/lumet_rig.h"

namespace {

using namespace lumet;

constexpr const char* kRaw = "-r 48000 -c 2 -b 16 -e signed-integer -t raw";

bool Sox(const std::string& args) {
    return std::system(("sox -q " + args + " 2>/dev/null").c_str()) == 0;
}

struct LumetAlsa : ::testing::Test {
    std::unique_ptr<AlsaTestConfig> cfg;
    std::string capture, monitor;

    void SetUp() override {
        if (std::system("sox --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "sox is not installed";
        cfg = std::make_unique<AlsaTestConfig>("");
        capture = cfg->File("capture.raw");
        monitor = cfg->File("monitor.raw");
        // 88.5 Hz at 0.15 of full scale under pink noise in the voice band, 8 s.
        const std::string tone = cfg->File("tone.raw"), noise = cfg->File("noise.raw");
        ASSERT_TRUE(Sox("-n " + std::string(kRaw) + " " + tone + " synth 8 sine 88.5"));
        ASSERT_TRUE(
            Sox("-n " + std::string(kRaw) + " " + noise + " synth 8 pinknoise sinc 300-3000"));
        ASSERT_TRUE(Sox("-m " + std::string(kRaw) + " -v 0.15 " + tone + " " + kRaw + " -v 0.5 " +
                        noise + " " + kRaw + " " + capture + " dither -s"));
        cfg->Add(FilePcm("lumet_capture", capture, "", "Test capture of a CTCSS tone"));
        cfg->Add(FilePcm("lumet_monitor", "", monitor));
        cfg->Add("pcm.!default {\n type asym\n playback.pcm \"lumet_monitor\"\n capture.pcm "
                 "\"null\"\n}\n");
    }
    void TearDown() override { cfg.reset(); }

    // The monitor file's bytes from `from` on, and whether any of them is not zero.
    std::size_t MonitorSize() const { return ReadBytes(monitor).size(); }
    bool SoundAfter(std::size_t from) const {
        const std::vector<char> b = ReadBytes(monitor);
        return std::any_of(b.begin() + static_cast<std::ptrdiff_t>(std::min(from, b.size())),
                           b.end(), [](char c) { return c != 0; });
    }
};

TEST_F(LumetAlsa, ShowsTheToneAndMonitorsOnlyWithTheChosenTone) {
    LumetRig rig;
    rig.folder.WriteIni("[Wave]\r\nWaveInName=lumet_capture\r\n");
    TAlsaWaveService svc;
    {
        TForm1 form(nullptr, svc, rig.rec);
        TForm8 dlg(form, {});
        EXPECT_TRUE(rig.rec.Calls.empty()) << rig.rec.Texts().front();
        EXPECT_EQ(dlg.ComboBox1->currentText().toStdString(), "lumet_capture");
        ASSERT_TRUE(form.CaptureDeviceOpen());
        ASSERT_TRUE(form.MonitorDeviceOpen());
        // The tone is on the display within the first second of the signal.
        ASSERT_TRUE(PumpUntil([&] { return form.Display.LastResultText == "88.5"; },
                              std::chrono::seconds(4)));
        EXPECT_LE(form.AnalysedBuffers, 10u);
        EXPECT_EQ(form.Display.LastResultKind, kResultCtcss);
        EXPECT_EQ(form.ComboBox1->currentIndex(), 8);
        // "CTCSS" down with 88.5 Hz chosen: the monitor receives the audio.
        form.SpeedButton5->click();
        std::uint64_t wait = form.AnalysedBuffers + 8;
        ASSERT_TRUE(PumpUntil([&] { return form.AnalysedBuffers >= wait; }));
        const std::size_t heard = MonitorSize();
        wait = form.AnalysedBuffers + 8;
        ASSERT_TRUE(PumpUntil([&] { return form.AnalysedBuffers >= wait; }));
        EXPECT_GT(MonitorSize(), heard);
        EXPECT_TRUE(SoundAfter(heard));
        // Another tone chosen: after the gate has closed nothing more is heard.
        form.ComboBox1->setCurrentIndex(12);
        wait = form.AnalysedBuffers + 6;
        ASSERT_TRUE(PumpUntil([&] { return form.AnalysedBuffers >= wait; }));
        const std::size_t closed = MonitorSize();
        wait = form.AnalysedBuffers + 10;
        ASSERT_TRUE(PumpUntil([&] { return form.AnalysedBuffers >= wait; }));
        EXPECT_FALSE(SoundAfter(closed));
        form.close();
    }
    TApplication::ProcessMessages(); // what the closes posted
}

TEST_F(LumetAlsa, AMissingSavedDeviceOpensTheDefaultAfterItsBox) {
    LumetRig rig;
    rig.folder.WriteIni("[Wave]\r\nWaveInName=hw:CARD=Gone,DEV=0\r\n");
    TAlsaWaveService svc;
    {
        TForm1 form(nullptr, svc, rig.rec);
        TForm8 dlg(form, {});
        EXPECT_EQ(
            rig.rec.Texts(),
            std::vector<std::string>{"Open default input device.\nNot found: hw:CARD=Gone,DEV=0"});
        EXPECT_TRUE(form.CaptureDeviceOpen());
        EXPECT_EQ(TAlsaWaveService::OpenedName(form.WaveIn.Handle()), "default");
        // The window runs: the default capture (silence) is analysed.
        ASSERT_TRUE(PumpUntil([&] { return form.AnalysedBuffers >= 2; }));
        form.close();
    }
    TApplication::ProcessMessages(); // what the closes posted
}

} // namespace
