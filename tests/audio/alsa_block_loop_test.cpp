// The block loop over real ALSA devices: `file` PCMs fed by fixtures and writing into files.
#include <gtest/gtest.h>

#include "audio_test_rig.h"
#include "platform/wave/alsa_wave_service.h"
#include "tests/alsa/alsa_test_config.h"
#include "tests/support/scripted_block_host.h"

namespace {

constexpr int kFixtureBlocks = 4;

struct AlsaBlockLoop : ::testing::Test {
    std::unique_ptr<AlsaTestConfig> cfg;
    std::vector<std::vector<char>> fixtures; // default, then the three listed PCMs
    TRecordingNotifier rec;
    MainWindowState state;
    TSharedState shared;
    TScriptedBlockHost host;
    BlockLog log;

    void SetUp() override {
        TestApp();
        cfg = std::make_unique<AlsaTestConfig>("");
        const char* names[] = {"!default", "rvv_one", "rvv_two", "rvv_three"};
        for (unsigned i = 0; i < 4; ++i) {
            fixtures.push_back(PatternBytes(kFixtureBlocks * kBlockBytes, 7 + i));
            const std::string in = cfg->File("in" + std::to_string(i) + ".raw");
            WriteBytes(in, fixtures.back());
            cfg->Add(FilePcm(names[i], in, cfg->File("out" + std::to_string(i) + ".raw"),
                             i == 0 ? "" : std::string("Test PCM ") + names[i]));
        }
    }
    // Delivers the notifications posted so far (no callback runs once a device has closed).
    void Settle() { TApplication::ProcessMessages(); }

    // Opens capture device `index`, takes the first blocks and checks them against `fixture`.
    void ExpectCaptureOf(TestWindow& dev, int index, const std::vector<char>& fixture) {
        log = BlockLog{};
        host.Receive = [&] {
            if (log.blocks.size() < kFixtureBlocks)
                log.Take(shared, 'r');
        };
        dev.BlockHost = &host;
        ASSERT_TRUE(dev.OpenWaveIn(index));
        ASSERT_TRUE(PumpUntil([&] { return log.blocks.size() == kFixtureBlocks; }));
        dev.CloseWaveIn();
        Settle();
        EXPECT_TRUE(log.allOnMainThread);
        for (int b = 0; b < kFixtureBlocks; ++b)
            EXPECT_TRUE(std::equal(log.blocks[b].begin(), log.blocks[b].end(),
                                   fixture.begin() + b * kBlockBytes))
                << "device " << index << " block " << b;
    }
};

TEST_F(AlsaBlockLoop, CaptureDeliversTheDevicesBytesBlockByBlockInOrder) {
    TAlsaWaveService svc;
    TestWindow dev(svc, rec, state, shared);
    dev.ApplySampleRate();
    ASSERT_EQ(svc.waveInGetNumDevs(), 3u);
    ExpectCaptureOf(dev, 0, fixtures[0]); // device 0: ALSA's default
    ExpectCaptureOf(dev, 3, fixtures[3]); // device 3: the third listed PCM
    ExpectCaptureOf(dev, 1, fixtures[1]);
    EXPECT_TRUE(rec.Calls.empty());
}

TEST_F(AlsaBlockLoop, PlaybackWritesExactlyTheQueuedBlocks) {
    TAlsaWaveService svc;
    TestWindow dev(svc, rec, state, shared);
    int done = 0;
    host.PlayRaw = [&] { ++done; };
    dev.BlockHost = &host;
    dev.ApplySampleRate();
    ASSERT_TRUE(dev.OpenWaveOut(2)); // rvv_two
    std::vector<char> expected;
    for (int b = 0; b < 6; ++b) {
        const std::vector<char> block = PatternBytes(kBlockBytes, 50u + static_cast<unsigned>(b));
        dev.WriteOutBuffer(reinterpret_cast<const std::int16_t*>(block.data()));
        expected.insert(expected.end(), block.begin(), block.end());
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return done == 6; }));
    // The test PCMs have no clock of their own; they still play at the stream's rate, like a
    // sound card: six 50 ms blocks take about 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
    dev.CloseWaveOut();
    Settle();
    EXPECT_EQ(done, 6);
    EXPECT_TRUE(ReadBytes(cfg->File("out2.raw")) == expected);
    EXPECT_TRUE(ReadBytes(cfg->File("out1.raw")).empty());
}

// A reset gives every queued buffer back as done, each once, through the posted messages: no
// handler runs inside the reset call itself (the player's step may stop the file there).
TEST_F(AlsaBlockLoop, ResetReturnsEveryQueuedBufferOnceThroughThePostedPath) {
    TAlsaWaveService svc;
    TestWindow dev(svc, rec, state, shared);
    int done = 0;
    host.PlayRaw = [&] { ++done; };
    dev.BlockHost = &host;
    dev.ApplySampleRate();
    ASSERT_TRUE(dev.OpenWaveOut(2));
    const std::vector<char> block = PatternBytes(kBlockBytes, 3);
    constexpr int kBlocks = 10;
    for (int b = 0; b < kBlocks; ++b)
        dev.WriteOutBuffer(reinterpret_cast<const std::int16_t*>(block.data()));
    EXPECT_EQ(dev.WaveOut.Outstanding(), kBlocks);
    ASSERT_TRUE(PumpUntil([&] { return done >= 1; }));
    const int before = done;
    dev.ResetWaveOut();
    EXPECT_EQ(done, before); // nothing ran inside the reset
    EXPECT_EQ(dev.WaveOut.Outstanding(), 0);
    ASSERT_TRUE(PumpUntil([&] { return done == kBlocks; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(done, kBlocks);
    // The device took no more than its small ring ahead of what it played; the rest never played.
    EXPECT_LT(ReadBytes(cfg->File("out2.raw")).size(), std::size_t{kBlocks} * kBlockBytes);
    dev.CloseWaveOut();
    Settle();
}

TEST_F(AlsaBlockLoop, ADeviceThatCannotOpenShowsItsBoxAndStaysClosed) {
    AlsaTestConfig none(""); // no default PCM at all
    TAlsaWaveService svc;
    TestWindow dev(svc, rec, state, shared);
    EXPECT_FALSE(dev.OpenWaveIn(0));
    EXPECT_FALSE(dev.OpenWaveOut(0));
    EXPECT_FALSE(dev.WaveIn.IsOpen());
    EXPECT_FALSE(dev.WaveOut.IsOpen());
    const std::string reason = std::string(kReasonLineText) + kOpenRefusedReason;
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"Can not open the recoding device" + reason,
                                                     "Can not open the play device" + reason}));
}

} // namespace
