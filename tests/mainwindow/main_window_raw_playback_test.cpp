// Raw I/Q recording and playback end to end over real ALSA devices: reception from a `file`
// capture PCM recorded and played back through the same receiver into `file` playback PCMs,
// the playback paced by the playback device, and a file that still plays at the block rate
// when no playback device is open. On the scripted service: the speaker buffers a playing file
// keeps queued, buffers returned together, and a box posted from a block.
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <numbers>

#include "platform/wave/alsa_wave_service.h"
#include "platform/wave/fake_wave_service.h"
#include "recording/play_step_clock.h"
#include "recording/raw_iq_format.h"
#include "tests/alsa/alsa_test_config.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/mainwindow/iq_signals.h"
#include "tests/support/test_application.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TSteady = std::chrono::steady_clock;

constexpr double kToneFromCentreHz = -11000.0; // 1 kHz above the start offset of -12 kHz (USB)

// The left channel of blocks [from, to) of a file a playback PCM wrote.
std::vector<double> LeftOfBlocks(const std::string& path, int from, int to) {
    const std::vector<char> bytes = ReadBytes(path);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    const std::size_t frames = bytes.size() / 4;
    std::vector<double> left;
    for (std::size_t f = static_cast<std::size_t>(from) * kFramesPerBlock;
         f < static_cast<std::size_t>(to) * kFramesPerBlock && f < frames; ++f)
        left.push_back(samples[2 * f]);
    return left;
}

double StrongestHz(const std::vector<double>& x) {
    double bestHz = 0.0, bestPower = -1.0;
    for (double hz = 100.0; hz <= 6000.0; hz += 10.0) {
        if (const double p = PowerAt(x, hz); p > bestPower) {
            bestPower = p;
            bestHz = hz;
        }
    }
    return bestHz;
}

double RmsDb(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return 10.0 * std::log10(sum / static_cast<double>(x.size()));
}

// A version-1 recording of `blocks` blocks of the tone, made for the options of `s`.
std::vector<char> RawToneFile(const MainWindowState& s, int blocks) {
    std::tm noon{};
    noon.tm_hour = 12;
    const auto header = BuildRawIqHeader(s, noon);
    std::vector<char> file(header.begin(), header.end());
    const auto count = static_cast<std::uint32_t>(blocks - 1); // as the recorder leaves it
    for (int i = 0; i < 4; ++i)
        file[kRawBlockCountAt + i] = static_cast<char>(count >> (8 * i));
    const std::vector<char> data = IqTone(kToneFromCentreHz, 4000.0, blocks);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// The window over ALSA with the test's PCMs: a capture PCM fed by the tone and two speakers
// writing into files.
struct RawPlaybackRig : ::testing::Test {
    TempProgramFolder folder;
    AlsaTestConfig cfg{""};
    std::string liveOut = cfg.File("speaker-live.raw");
    std::string playOut = cfg.File("speaker-play.raw");
    TAlsaWaveService svc;
    TRecordingNotifier rec;
    std::unique_ptr<TForm1> form; // made once the PCMs exist

    void SetUp() override {
        TestApp();
        const std::string in = cfg.File("iq.raw");
        WriteBytes(in, IqTone(kToneFromCentreHz, 4000.0, 200));
        cfg.Add(FilePcm("rvv_iq_in", in, "", "I/Q from the fixture"));
        cfg.Add(FilePcm("rvv_speaker_live", "", liveOut, "Speaker of the live run"));
        cfg.Add(FilePcm("rvv_speaker_play", "", playOut, "Speaker of the playback"));
        form = std::make_unique<TForm1>(nullptr, svc, rec);
        ASSERT_EQ(form->FreqIQ, -12000);
        ASSERT_EQ(form->Mode, MODE_USB);
        form->TrackBar1->setValue(-120); // the AF gain raised from its silent start
        form->RawLoop = false;
        form->ApplySampleRate();
    }

    // List index (0 = the default device) of the device named `name`.
    int InIndex(const std::string& name) {
        for (unsigned i = 0, n = svc.waveInGetNumDevs(); i < n; ++i)
            if (WAVECAPS c; svc.waveInGetDevCapsA(i, c) == MMSYSERR_NOERROR && c.szPname == name)
                return static_cast<int>(i) + 1;
        return -1;
    }
    int OutIndex(const std::string& name) {
        for (unsigned i = 0, n = svc.waveOutGetNumDevs(); i < n; ++i)
            if (WAVECAPS c; svc.waveOutGetDevCapsA(i, c) == MMSYSERR_NOERROR && c.szPname == name)
                return static_cast<int>(i) + 1;
        return -1;
    }
    // Lets the queued speaker blocks play out, then closes the playback device.
    void DrainAndCloseSpeaker() {
        PumpUntil([] { return false; }, milliseconds(500));
        form->CloseWaveOut();
    }
    // Plays `path` to its end; the wall time it took.
    TSteady::duration PlayToEnd(const std::string& path, seconds bound) {
        const auto start = TSteady::now();
        EXPECT_TRUE(form->RawPlayer->StartRawPlay(path));
        EXPECT_TRUE(PumpUntil([&] { return form->RawPlayFile == nullptr; }, bound));
        return TSteady::now() - start;
    }
};

TEST_F(RawPlaybackRig, ARecordedReceptionPlaysBackAsTheLiveRunSounded) {
    constexpr int kRecordBlocks = 100; // 5 s
    ASSERT_TRUE(form->OpenWaveOut(OutIndex("rvv_speaker_live")));
    ASSERT_TRUE(form->RawRecorder->StartRawRecord());
    const std::string path = form->RawRecorder->RawFileName();
    ASSERT_TRUE(form->OpenWaveIn(InIndex("rvv_iq_in")));
    ASSERT_TRUE(
        PumpUntil([&] { return form->RawRecorder->TimeTicks() >= kRecordBlocks; }, seconds(15)));
    form->RawRecorder->StopRawRecord();
    form->CloseWaveIn();
    DrainAndCloseSpeaker();

    ASSERT_TRUE(form->OpenWaveOut(OutIndex("rvv_speaker_play")));
    PlayToEnd(path, seconds(15));
    DrainAndCloseSpeaker();
    EXPECT_TRUE(rec.Calls.empty());

    // Both runs once the AGC has settled: the same tone at the same level.
    const std::vector<double> live = LeftOfBlocks(liveOut, 30, 90);
    const std::vector<double> played = LeftOfBlocks(playOut, 30, 90);
    ASSERT_EQ(live.size(), static_cast<std::size_t>(60 * kFramesPerBlock));
    ASSERT_EQ(played.size(), live.size());
    const auto head = [](const std::vector<double>& x) {
        return std::vector<double>(x.begin(), x.begin() + 10 * kFramesPerBlock);
    };
    EXPECT_NEAR(StrongestHz(head(live)), 1000.0, 10.0);
    EXPECT_NEAR(StrongestHz(head(played)), 1000.0, 10.0);
    EXPECT_GT(RmsDb(live), 60.0); // clearly audible (an rms above 1000)
    EXPECT_NEAR(RmsDb(played), RmsDb(live), 0.5);
}

// Each finished speaker buffer runs one step and each step queues one buffer: the file plays at
// the device's rate (a burst would take well under a second).
TEST_F(RawPlaybackRig, ATenSecondFileTakesAboutTenSecondsOnThePlaybackDevice) {
    constexpr int kBlocks = 200;
    const std::string path = cfg.File("ten-seconds.dat");
    WriteBytes(path, RawToneFile(*form, kBlocks + 1));
    ASSERT_TRUE(form->OpenWaveOut(OutIndex("rvv_speaker_play")));
    const auto took = PlayToEnd(path, seconds(30));
    EXPECT_GE(took, seconds(7));
    EXPECT_LE(took, seconds(20));
    DrainAndCloseSpeaker();
    EXPECT_EQ(form->DroppedOutBlocks(), 0u);
    // Every block reached the speaker: the end lets the queued ones play out.
    EXPECT_GE(ReadBytes(playOut).size(), static_cast<std::size_t>(kBlocks) * kBlockBytes);
}

// Without a playback device nothing comes back to run the next step; the block-rate clock
// runs it, from the start or from the moment the device closes.
TEST_F(RawPlaybackRig, WithoutAPlaybackDeviceAFileStillPlaysAtTheBlockRate) {
    constexpr int kBlocks = 30; // 1.5 s
    const std::string path = cfg.File("short.dat");
    WriteBytes(path, RawToneFile(*form, kBlocks + 1));
    const int dial = form->FreqVesk;

    const auto took = PlayToEnd(path, seconds(10));
    EXPECT_GE(took, milliseconds(1200));
    EXPECT_LE(took, seconds(6));
    EXPECT_EQ(form->FreqVesk, dial); // ended at its data's end and put the dial back

    // The device closes while the file plays: the clock takes over.
    ASSERT_TRUE(form->OpenWaveOut(OutIndex("rvv_speaker_play")));
    const auto start = TSteady::now();
    ASSERT_TRUE(form->RawPlayer->StartRawPlay(path));
    PumpUntil([] { return false; }, milliseconds(400));
    form->CloseWaveOut();
    ASSERT_TRUE(PumpUntil([&] { return form->RawPlayFile == nullptr; }, seconds(10)));
    EXPECT_GE(TSteady::now() - start, milliseconds(1200));
    EXPECT_FALSE(ReadBytes(playOut).empty());
    EXPECT_TRUE(rec.Calls.empty());
}

// The scripted sound service, whose playback reset can stop coming back, as that of a device
// whose sound thread no longer answers: the device keeps its buffers and its close fails.
struct TStallingWaveService : TFakeWaveService {
    bool StallReset = false;
    MMRESULT waveOutReset(HWAVEOUT h) override {
        return StallReset ? MMSYSERR_ERROR : TFakeWaveService::waveOutReset(h);
    }
};

// The window on the scripted sound service, with a tone file to play once.
struct FakePlaybackForm {
    FakePlaybackForm() {
        form.RawLoop = false;
        form.ApplySampleRate();
    }
    // Writes a tone file the player plays `blocks` blocks of (one more is in the file).
    std::string ToneFile(int blocks) {
        const std::string path = (folder.Dir / "tone.dat").string();
        WriteBytes(path, RawToneFile(form, blocks + 1));
        return path;
    }
    TApplication& app = TestApp();
    TempProgramFolder folder;
    TStallingWaveService svc;
    TRecordingNotifier rec;
    TForm1 form{nullptr, svc, rec};
};

// Over a few blocks the device plays, the speaker keeps two blocks queued.
void ExpectTwoQueuedOverSteps(TFakeWaveService& svc, const char* what) {
    for (int step = 0; step < 4; ++step) {
        svc.Advance(kFramesPerBlock);
        PumpUntil([] { return false; }, milliseconds(30));
        EXPECT_EQ(svc.QueuedOut(), 2u) << what << ", step " << step;
    }
}

// One finished buffer runs one step and each step queues one buffer, so the number queued
// stays as the first step left it: with a single one the device would run dry after every
// block. However the file starts, two stay queued.
TEST(Form1RawPlayback, TheSpeakerKeepsTwoBlocksQueuedHoweverTheFileStarts) {
    FakePlaybackForm fx;
    TFakeWaveService& svc = fx.svc;
    TForm1& form = fx.form;
    const std::string path = fx.ToneFile(39);
    struct Row {
        const char* what;
        bool gateWasOpen;
    };
    for (const Row& r : {Row{"speaker gate closed before", false},
                         Row{"speaker gate open before, nothing queued", true}}) {
        ASSERT_TRUE(form.OpenWaveOut(0));
        form.Shared.SpeakerWasOpen = r.gateWasOpen;
        ASSERT_TRUE(form.RawPlayer->StartRawPlay(path));
        EXPECT_EQ(svc.QueuedOut(), 2u) << r.what;
        ExpectTwoQueuedOverSteps(svc, r.what);
        form.RawPlayer->EndRawPlay(false);
        form.CloseWaveOut();
        PumpUntil([] { return false; }, milliseconds(30));
    }
    // A device that opens while the clock paces the file.
    ASSERT_TRUE(form.RawPlayer->StartRawPlay(path));
    PumpUntil([] { return false; }, milliseconds(120));
    ASSERT_TRUE(form.OpenWaveOut(0));
    ASSERT_TRUE(PumpUntil([&] { return svc.QueuedOut() > 0; }, milliseconds(500)));
    EXPECT_EQ(svc.QueuedOut(), 2u) << "device opened while playing";
    ExpectTwoQueuedOverSteps(svc, "device opened while playing");
    form.RawPlayer->EndRawPlay(false);
    EXPECT_TRUE(fx.rec.Calls.empty());
}

// The speaker goes while a file plays and a speaker comes back: meanwhile the file goes on at
// the block rate, and once a speaker is open again the chain of speaker buffers paces it, two
// blocks queued, to the file's end. The speaker goes as the sound server's stream stops (given
// up, then opened again by itself once the server is back) or as its sound thread stops
// answering (the device keeps the buffers it had; the user closes it and opens another one in
// the device dialog).
TEST(Form1RawPlayback, AFilePlaysOnToItsEndWhenItsSpeakerGoesAndComesBack) {
    constexpr int kFileBlocks = 200;
    constexpr int kClockMs = 5; // the service's clock: one block this often, while it runs
    constexpr milliseconds kRateWindow(1000); // the time over which the block rate is looked at
    constexpr auto kBlock = TPlayStepClock::kBlockPeriod;
    struct Row {
        const char* what;
        std::function<void(FakePlaybackForm&)> lose, bringBack;
    };
    const Row rows[] = {
        {"the sound server's playback stream stops and comes back",
         [](FakePlaybackForm& fx) {
             fx.svc.StopServerAfter(0, false, true);
             EXPECT_TRUE(PumpUntil([&] { return fx.form.DevicesLost(); }, seconds(5)));
         },
         [](FakePlaybackForm& fx) {
             fx.svc.RestartServer();
             EXPECT_TRUE(PumpUntil([&] { return fx.form.PlaybackDeviceOpen(); },
                                   milliseconds(3 * kReopenPeriodMs)));
         }},
        {"the speaker's sound thread stops answering; another speaker is opened",
         [](FakePlaybackForm& fx) {
             fx.svc.StallReset = true;
             fx.svc.FailOutWritesAfter[WAVE_MAPPER] = 0; // it plays nothing more
             fx.form.CloseWaveOut();
         },
         [](FakePlaybackForm& fx) { EXPECT_TRUE(fx.form.OpenWaveOut(2)); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FakePlaybackForm fx;
        TForm1& form = fx.form;
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [&] { fx.svc.Advance(kFramesPerBlock); });
        ASSERT_TRUE(form.OpenWaveOut(0));
        ASSERT_TRUE(form.RawPlayer->StartRawPlay(fx.ToneFile(kFileBlocks)));
        ExpectTwoQueuedOverSteps(fx.svc, "before");

        clock.start(kClockMs);
        r.lose(fx);
        ASSERT_FALSE(form.PlaybackDeviceOpen());
        const std::uint32_t lostAt = form.RawPlayer->TimeTicks();
        const std::string statusAt = form.StatusText(kStatusFilePanel);
        PumpUntil([] { return false; }, kRateWindow);
        const std::uint32_t played = form.RawPlayer->TimeTicks() - lostAt;
        const auto blocks = static_cast<std::uint32_t>(kRateWindow / kBlock);
        EXPECT_GE(played, blocks / 4) << "the file stopped without its speaker";
        EXPECT_LE(played, 2 * blocks);
        EXPECT_TRUE(
            PumpUntil([&] { return form.StatusText(kStatusFilePanel) != statusAt; }, seconds(2)))
            << "the play time stood still";

        r.bringBack(fx);
        clock.stop();
        PumpUntil([] { return false; }, std::chrono::duration_cast<milliseconds>(2 * kBlock));
        ExpectTwoQueuedOverSteps(fx.svc, "back");
        clock.start(kClockMs);
        EXPECT_TRUE(PumpUntil([&] { return form.RawPlayFile == nullptr; }, seconds(10)))
            << "stopped at block " << form.RawPlayer->PlayBlockIndex();
        clock.stop();
        fx.svc.StallReset = false;
    }
}

// The scripted sound service returns the speaker buffers as a late sound thread would, now one,
// now two at once, now three. Whatever comes back together, each returned buffer plays the next
// file block: no silence between two file blocks, and at the natural end of the file the blocks
// still queued play out, so every block of the file reaches the speaker.
TEST(Form1RawPlayback, BuffersReturnedTogetherPlayTheFileWithoutGapsToItsLastBlock) {
    FakePlaybackForm fx;
    TFakeWaveService& svc = fx.svc;
    TForm1& form = fx.form;
    form.TrackBar1->setValue(-120); // audible
    constexpr int kFileBlocks = 40; // the blocks the player plays (the header's count)
    const std::string path = fx.ToneFile(kFileBlocks);
    ASSERT_TRUE(form.OpenWaveOut(0));
    ASSERT_TRUE(form.RawPlayer->StartRawPlay(path));
    constexpr int kTogether[] = {1, 2, 1, 3, 2, 1, 1, 2};
    for (int i = 0; i < 200 && (form.RawPlayFile != nullptr || svc.QueuedOut() > 0); ++i) {
        svc.Advance(static_cast<std::uint64_t>(kTogether[i % std::size(kTogether)]) *
                    kFramesPerBlock);
        PumpUntil([] { return false; }, milliseconds(3));
    }
    ASSERT_EQ(form.RawPlayFile, nullptr);
    EXPECT_EQ(svc.QueuedOut(), 0u);
    // The played stream block by block: silence (all zeros) or a file block.
    const std::vector<char>& played = svc.LastOut()->Played;
    ASSERT_EQ(played.size() % kBlockBytes, 0u);
    std::vector<bool> silent;
    for (std::size_t at = 0; at < played.size(); at += kBlockBytes)
        silent.push_back(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(at),
                                     played.begin() + static_cast<std::ptrdiff_t>(at + kBlockBytes),
                                     [](char c) { return c == 0; }));
    const auto first = std::find(silent.begin(), silent.end(), false);
    const auto last = std::find(silent.rbegin(), silent.rend(), false).base();
    ASSERT_LT(first, last);
    EXPECT_EQ(std::count(first, last, true), 0) << "silent blocks between file blocks";
    EXPECT_EQ(std::count(first, last, false), kFileBlocks);
    EXPECT_EQ(form.DroppedOutBlocks(), 0u);
    EXPECT_TRUE(fx.rec.Calls.empty());
}

// A file started while live reception plays follows the live blocks still queued at once: no
// silence block goes in between (a gap, and one block more of delay for the whole file), so
// one buffer more than the live ones stays queued.
TEST(Form1RawPlayback, AFileStartedDuringLiveReceptionFollowsItWithoutASilenceBlock) {
    FakePlaybackForm fx;
    TFakeWaveService& svc = fx.svc;
    TForm1& form = fx.form;
    form.TrackBar1->setValue(-120); // audible
    const std::string path = fx.ToneFile(20);
    ASSERT_TRUE(form.OpenWaveOut(0));
    ASSERT_TRUE(form.OpenWaveIn(0));
    for (int i = 0; i < 6; ++i) {
        svc.Advance(kFramesPerBlock);
        PumpUntil([] { return false; }, milliseconds(10));
    }
    const std::size_t live = svc.QueuedOut();
    ASSERT_TRUE(form.RawPlayer->StartRawPlay(path));
    EXPECT_EQ(svc.QueuedOut(), live + 1);
    for (int step = 0; step < 4; ++step) {
        svc.Advance(kFramesPerBlock);
        PumpUntil([] { return false; }, milliseconds(10));
        EXPECT_EQ(svc.QueuedOut(), live + 1) << "step " << step;
    }
    form.RawPlayer->EndRawPlay(false);
    EXPECT_TRUE(fx.rec.Calls.empty());
}

// A box a recorder raises from inside a block shows from the event loop once the block is done.
TEST(Form1RawPlayback, ABoxPostedFromABlockShowsAfterIt) {
    FakePlaybackForm fx;
    fx.form.RecordingHost->PostError("Full disk");
    EXPECT_TRUE(fx.rec.Calls.empty());
    EXPECT_TRUE(PumpUntil([&] { return !fx.rec.Calls.empty(); }, milliseconds(500)));
    EXPECT_EQ(fx.rec.Texts(), std::vector<std::string>{"Full disk"});
}

} // namespace
