/*
 * Drives the test window's capture and playback paths over a fake wave service, whose Advance
 * moves the device clock and hands buffers back, so every step of the block loop happens when a
 * test says so. FrameIndexSource stamps each captured frame with its own index, and FrameOf reads
 * it back, so a logged block tells which part of the stream it came from. The scripted host's
 * callbacks record each block handed on, or count raw-file steps. SetUp wires those callbacks and
 * the block geometry before any open, and TearDown closes both devices and settles, so no posted
 * notification is left waiting once a test ends.
 */
#include "engine/audio/sound_devices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "audio_test_rig.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/support/scripted_block_host.h"

namespace {

// Each frame carries its own index: left = low 16 bits, right = high 16 bits.
void FrameIndexSource(char* out, std::size_t bytes, std::uint64_t offset) {
    // Byte pos belongs to frame pos/4, since a frame is two 16-bit channels, and it takes byte
    // pos%4 of that frame's index, low byte first. For example, pos 9 is frame 2, byte 1, which
    // gives (2 >> 8) & 0xFF = 0. The offset lets a fill go on where the last one stopped.
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint64_t pos = offset + i;
        const auto frame = static_cast<std::uint32_t>(pos / 4);
        out[i] = static_cast<char>((frame >> (8 * (pos % 4))) & 0xFF);
    }
}

// Reads the block's first four bytes in host byte order. On a little-endian host this is the index
// of the block's first frame as FrameIndexSource wrote it. The block must hold at least four
// bytes.
std::uint32_t FrameOf(const std::vector<char>& block) {
    std::uint32_t v;
    std::memcpy(&v, block.data(), 4);
    return v;
}

// Members are built in declaration order, so dev comes after the service, notifier, state and
// shared block it is given.
struct SoundDevices : ::testing::Test {
    TFakeWaveService svc;
    TRecordingNotifier rec;
    MainWindowState state;
    TSharedState shared;
    TestWindow dev{svc, rec, state, shared};
    TScriptedBlockHost host;
    BlockLog log;
    // Counts of the raw-record and raw-play steps the host was asked to run.
    int rawWrites = 0;
    int rawPlays = 0;

    // Every captured block lands in log with its kind. ApplySampleRate comes last, so the block
    // geometry is in place before any test opens a device.
    void SetUp() override {
        TestApp();
        svc.CaptureSource = FrameIndexSource;
        host.Receive = [this] { log.Take(shared, 'r'); };
        host.Transmit = [this] { log.Take(shared, 't'); };
        host.RecordRaw = [this] { ++rawWrites; };
        host.PlayRaw = [this] { ++rawPlays; };
        dev.BlockHost = &host;
        dev.ApplySampleRate();
    }
    void TearDown() override {
        dev.CloseWaveIn();
        dev.CloseWaveOut();
        Settle();
    }
    // Lets `n` more blocks be captured, one by one, and waits until they were handled.
    bool Capture(std::size_t n) {
        // The target is taken before advancing, so blocks handled earlier don't count. Each
        // Advance returns a single buffer, as a device would.
        const std::size_t want = log.blocks.size() + n;
        for (std::size_t i = 0; i < n; ++i)
            svc.Advance(kFramesPerBlock);
        return PumpUntil([&] { return log.blocks.size() >= want; });
    }
    // Delivers every notification posted so far.
    void Settle() { TApplication::ProcessMessages(); }
};

// List entry 0 opens WAVE_MAPPER and entry n opens service device n-1, so entry 3 opens device 2.
// A capture open queues all 32 buffers and starts, while a playback open queues nothing.
TEST_F(SoundDevices, DeviceZeroIsTheDefaultAndDeviceNTheNthListed) {
    ASSERT_TRUE(dev.OpenWaveIn(0));
    EXPECT_EQ(svc.LastIn()->Device, WAVE_MAPPER);
    EXPECT_TRUE(svc.LastIn()->Started);
    EXPECT_EQ(svc.QueuedIn(), 32u);
    dev.CloseWaveIn();
    ASSERT_TRUE(dev.OpenWaveIn(3));
    EXPECT_EQ(svc.LastIn()->Device, 2u);

    ASSERT_TRUE(dev.OpenWaveOut(0));
    EXPECT_EQ(svc.LastOut()->Device, WAVE_MAPPER);
    EXPECT_EQ(svc.QueuedOut(), 0u); // prepared, nothing queued
    dev.CloseWaveOut();
    ASSERT_TRUE(dev.OpenWaveOut(3));
    EXPECT_EQ(svc.LastOut()->Device, 2u);
    EXPECT_TRUE(rec.Calls.empty());
}

// The first three blocks arrive while receiving and the last two after Transmitting is set, which
// gives kinds "rrrtt". Block i must start at frame i*kFramesPerBlock. The raw-record step runs
// once per block of either kind.
TEST_F(SoundDevices, BlocksReachTheChainsInOrderOnTheMainThread) {
    ASSERT_TRUE(dev.OpenWaveIn(0));
    ASSERT_TRUE(Capture(3));
    state.Transmitting = true;
    ASSERT_TRUE(Capture(2));
    ASSERT_EQ(log.blocks.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(FrameOf(log.blocks[i]), i * kFramesPerBlock) << "block " << i;
    EXPECT_EQ(std::string(log.kinds.begin(), log.kinds.end()), "rrrtt");
    EXPECT_TRUE(log.allOnMainThread);
    EXPECT_EQ(rawWrites, 5);
    EXPECT_EQ(svc.QueuedIn(), 32u); // every buffer went back to the device
}

// The handler of block 1 lets three more blocks arrive and pumps until four are logged. Blocks 2
// to 4 must then be delivered in order inside that outer handler, and block 5 after it returns.
TEST_F(SoundDevices, ABlockHandlerThatPumpsStillGetsTheLaterBlocksInOrder) {
    ASSERT_TRUE(dev.OpenWaveIn(0));
    bool nested = false;
    host.Receive = [&] {
        log.Take(shared, 'r');
        if (log.blocks.size() == 1) {
            for (int i = 0; i < 3; ++i)
                svc.Advance(kFramesPerBlock);
            nested = PumpUntil([&] { return log.blocks.size() == 4; }); // a wait that pumps
        }
    };
    ASSERT_TRUE(Capture(1));
    EXPECT_TRUE(nested);
    ASSERT_TRUE(Capture(1));
    ASSERT_EQ(log.blocks.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(FrameOf(log.blocks[i]), i * kFramesPerBlock);
}

// A 5 ms timer runs inside the modal box's own loop. It advances one block only once the last one
// is logged, and stops after four blocks or at the 5 s deadline, then closes the box. advanced
// starts at 1 because block 1 is the one being handled.
TEST_F(SoundDevices, BlocksGoOnWhileAModalMessageBoxIsOpen) {
    ASSERT_TRUE(dev.OpenWaveIn(0));
    std::size_t seenWhileOpen = 0;
    std::size_t advanced = 1;
    host.Receive = [&] {
        log.Take(shared, 'r');
        if (log.blocks.size() != 1)
            return;
        auto* tick = new QTimer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        QObject::connect(tick, &QTimer::timeout, [&, tick, deadline] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr)
                return;
            if (log.blocks.size() < 4 && std::chrono::steady_clock::now() < deadline) {
                if (log.blocks.size() == advanced) { // one block at a time, as a device would
                    svc.Advance(kFramesPerBlock);
                    ++advanced;
                }
                return;
            }
            seenWhileOpen = log.blocks.size();
            tick->stop();
            tick->deleteLater();
            box->close();
        });
        tick->start(5);
        TQtNotifier().Information("Modal"); // a real modal box with its own loop
    };
    ASSERT_TRUE(Capture(1));
    EXPECT_EQ(seenWhileOpen, 4u);
    for (std::size_t i = 0; i < log.blocks.size(); ++i)
        EXPECT_EQ(FrameOf(log.blocks[i]), i * kFramesPerBlock);
}

// When the main thread has fallen a whole ring behind, the buffer just given back is the only
// one the device can fill, and it fills it at once: the block being handled must not change.
TEST_F(SoundDevices, ABlockStaysIntactWhenItsBufferIsRefilledAtOnce) {
    // Thirty-two advances return every buffer before a single notification is handled.
    ASSERT_TRUE(dev.OpenWaveIn(0));
    for (int i = 0; i < 32; ++i)
        svc.Advance(kFramesPerBlock); // every buffer is back, none handled yet
    std::vector<std::uint32_t> before, after;
    // Each handler reads the first sample, lets the device refill, and reads it again. Equal
    // readings mean the block in hand was not overwritten.
    host.Receive = [&] {
        before.push_back(
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(shared.BlockData[0])));
        svc.Advance(kFramesPerBlock); // the device refills the buffer just given back
        after.push_back(
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(shared.BlockData[0])));
    };
    ASSERT_TRUE(PumpUntil([&] { return after.size() >= 3; }));
    EXPECT_EQ(before, after);
    // Block 1 starts at frame kFramesPerBlock. Its low 16 bits are the left sample, and the value
    // survives the 16-bit cast while it stays below 65536.
    EXPECT_EQ(before[1], kFramesPerBlock);
}

// One open-failure case: which stream, how the fake is set to fail, the exact box expected, and
// which list entry to open.
struct OpenFailure {
    const char* what;
    bool capture;
    void (*script)(TFakeWaveService&);
    const char* text; // the box: its first line, the device's line and the reason's
    int device = 0;   // the list entry opened
};

// Makes gtest print a case by its name.
void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.what;
}

class SoundDeviceOpenFailure : public SoundDevices,
                               public ::testing::WithParamInterface<OpenFailure> {};

// At the moment the box shows, both the window's stream and the fake's device must already be
// closed. Afterwards nothing stays queued and later blocks reach no handler. Clearing every
// failure setting lets entry 0 open again.
TEST_P(SoundDeviceOpenFailure, ShowsItsBoxAfterTheDeviceIsClosedAgain) {
    const OpenFailure& c = GetParam();
    c.script(svc);
    bool closedWhenShown = false;
    rec.OnShow = [&](const TRecordingNotifier::Call&) {
        const TFakeWaveService::DeviceLog* d = c.capture ? svc.LastIn() : svc.LastOut();
        closedWhenShown =
            !(c.capture ? dev.WaveIn.IsOpen() : dev.WaveOut.IsOpen()) && (d == nullptr || !d->Open);
    };
    EXPECT_FALSE(c.capture ? dev.OpenWaveIn(c.device, TWaveStreamRole::Unnamed, "The device")
                           : dev.OpenWaveOut(c.device, TWaveStreamRole::Unnamed, "The device"));
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0].kind, TRecordingNotifier::Kind::Error);
    EXPECT_EQ(rec.Calls[0].text, c.text);
    EXPECT_TRUE(closedWhenShown);
    EXPECT_EQ(c.capture ? svc.QueuedIn() : svc.QueuedOut(), 0u);
    // Blocks that come now find no device; the next open works.
    svc.Advance(kFramesPerBlock * 3);
    Settle();
    EXPECT_TRUE(log.blocks.empty());
    svc.FailPrepareAt = svc.FailAddAt = 0;
    svc.FailInOpen.clear();
    svc.FailOutOpen.clear();
    EXPECT_TRUE(c.capture ? dev.OpenWaveIn(0) : dev.OpenWaveOut(0));
}

// Entry 9 is not in the fake's list, so that case fails on the lookup rather than on the open.
// Each case's test name comes from its what field.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundDeviceOpenFailure,
    ::testing::Values(
        OpenFailure{"CaptureOpen", true, [](TFakeWaveService& s) { s.FailInOpen = {WAVE_MAPPER}; },
                    "Can not open the recoding device\nDevice: The device\nReason: the sound "
                    "system refused it or did not answer in time (a device that is busy, "
                    "unplugged or stalled, or a sound server that is not running)"},
        OpenFailure{"CaptureNotListed", true, [](TFakeWaveService&) {},
                    "Can not open the recoding device\nDevice: The device\nReason: it is no "
                    "longer in the list of devices",
                    9},
        OpenFailure{"CapturePrepare", true, [](TFakeWaveService& s) { s.FailPrepareAt = 5; },
                    "Can not get the buffer\nDevice: The device\nReason: it opened, but its "
                    "buffers could not be prepared or queued"},
        OpenFailure{"CaptureQueue", true, [](TFakeWaveService& s) { s.FailAddAt = 32; },
                    "Can not get the buffer\nDevice: The device\nReason: it opened, but its "
                    "buffers could not be prepared or queued"},
        OpenFailure{"PlaybackOpen", false,
                    [](TFakeWaveService& s) { s.FailOutOpen = {WAVE_MAPPER}; },
                    "Can not open the play device\nDevice: The device\nReason: the sound "
                    "system refused it or did not answer in time (a device that is busy, "
                    "unplugged or stalled, or a sound server that is not running)"},
        OpenFailure{"PlaybackPrepare", false, [](TFakeWaveService& s) { s.FailPrepareAt = 16; },
                    "Can not get the buffer\nDevice: The device\nReason: it opened, but its "
                    "buffers could not be prepared or queued"}),
    [](const auto& info) { return std::string(info.param.what); });

// Closing, writing, stopping and pausing a device that never opened reach the service not at all.
// A second close after a real open still returns true and adds nothing to the log.
TEST_F(SoundDevices, ClosingDevicesThatAreNotOpenDoesNothing) {
    EXPECT_TRUE(dev.CloseWaveIn());
    dev.CloseWaveOut();
    dev.WriteOutBuffer(shared.SilenceBlock.data());
    dev.StopWaveIn();
    dev.PauseWaveOut();
    EXPECT_TRUE(svc.Log().empty());
    ASSERT_TRUE(dev.OpenWaveIn(0));
    EXPECT_TRUE(dev.CloseWaveIn());
    EXPECT_TRUE(dev.CloseWaveIn());
    EXPECT_EQ(svc.Log().size(), 1u);
}

// Notifications still on their way when a device closes must not be taken as blocks of the
// device opened next (whose buffers are not filled yet).
TEST_F(SoundDevices, LateNotificationsOfAClosedDeviceAreIgnored) {
    // Three notifications stay posted when the close happens, and the close's reset posts the
    // rest. All of them carry the old device's generation.
    ASSERT_TRUE(dev.OpenWaveIn(0));
    svc.Advance(kFramesPerBlock * 3); // three notifications posted, none handled yet
    dev.CloseWaveIn();                // the reset returns 29 more
    ASSERT_TRUE(dev.OpenWaveIn(1));
    Settle();
    EXPECT_TRUE(log.blocks.empty());
    // No stale notification moved the new device's ring position.
    EXPECT_EQ(dev.WaveIn.Next(), 0);
    ASSERT_TRUE(Capture(2));
    Settle();
    ASSERT_EQ(log.blocks.size(), 2u);
    EXPECT_EQ(FrameOf(log.blocks[0]), 0u); // the new device's first block
    EXPECT_EQ(FrameOf(log.blocks[1]), kFramesPerBlock);
}

TEST_F(SoundDevices, ANotificationBeforeItsBufferIsBackIsIgnored) {
    ASSERT_TRUE(dev.OpenWaveIn(0));
    // A data message with the current generation arrives while no buffer is back yet. It must not
    // be taken as a block, and the ring position stays at 0.
    dev.PostWaveMessage(WM_WAVEIN_DATA, dev.WaveIn.Generation());
    Settle();
    EXPECT_TRUE(log.blocks.empty());
    EXPECT_EQ(dev.WaveIn.Next(), 0);
    ASSERT_TRUE(Capture(1));
    EXPECT_EQ(FrameOf(log.blocks[0]), 0u);
}

// Forty blocks, more than the 32-buffer ring, arrive while a raw file plays. Each buffer goes
// straight back without being logged or written to the raw file, and the fake drops nothing.
TEST_F(SoundDevices, WhileARawFilePlaysCaptureBuffersAreOnlyGivenBack) {
    ASSERT_TRUE(dev.OpenWaveIn(0));
    std::FILE* raw = std::tmpfile();
    ASSERT_NE(raw, nullptr);
    state.RawPlayFile = raw;
    for (int i = 0; i < 40; ++i) { // more than the ring holds
        svc.Advance(kFramesPerBlock);
        Settle();
    }
    EXPECT_TRUE(log.blocks.empty());
    EXPECT_EQ(rawWrites, 0);
    EXPECT_EQ(svc.QueuedIn(), 32u);
    EXPECT_EQ(svc.LastIn()->DroppedBytes, 0u);
    state.RawPlayFile = nullptr;
    std::fclose(raw);
    ASSERT_TRUE(Capture(1));
    // The forty blocks were consumed and not saved, so the first logged block starts at frame
    // 40*kFramesPerBlock.
    EXPECT_EQ(FrameOf(log.blocks[0]), 40u * kFramesPerBlock);
}

std::vector<std::int16_t> Block(std::int16_t value) {
    return std::vector<std::int16_t>(kBlockSamples, value);
}

// Sixteen output buffers are queued and the 17th write is dropped, not put over a queued buffer.
// Once one buffer returns, block 18 takes it, so the device plays 1 to 16 and then 18.
TEST_F(SoundDevices, WriteOutBufferNeverReusesAQueuedBuffer) {
    ASSERT_TRUE(dev.OpenWaveOut(0));
    for (std::int16_t i = 1; i <= 17; ++i)
        dev.WriteOutBuffer(Block(i).data());
    EXPECT_EQ(dev.DroppedOutBlocks(), 1u);
    EXPECT_EQ(svc.QueuedOut(), 16u);
    svc.Advance(kFramesPerBlock); // one buffer comes back
    dev.WriteOutBuffer(Block(18).data());
    EXPECT_EQ(dev.DroppedOutBlocks(), 1u);
    svc.Advance(kFramesPerBlock * 16);
    const std::vector<char>& played = svc.LastOut()->Played;
    ASSERT_EQ(played.size(), 17u * kBlockBytes);
    for (std::size_t b = 0; b < 17; ++b) {
        std::int16_t first;
        std::memcpy(&first, played.data() + b * kBlockBytes, 2);
        EXPECT_EQ(first, b < 16 ? static_cast<std::int16_t>(b + 1) : 18) << "block " << b;
    }
}

// Block 1 plays before the pause. Block 2, written after it, does not play even over five block
// times. After the reset, block 3 plays next, and played[kBlockBytes] is the low byte of its first
// sample.
TEST_F(SoundDevices, APausedPlaybackDevicePlaysNothingWrittenAfterThePause) {
    ASSERT_TRUE(dev.OpenWaveOut(0));
    dev.WriteOutBuffer(Block(1).data());
    svc.Advance(kFramesPerBlock);
    dev.PauseWaveOut();
    dev.WriteOutBuffer(Block(2).data());
    svc.Advance(kFramesPerBlock * 5);
    EXPECT_EQ(svc.LastOut()->Played.size(), std::size_t{kBlockBytes});
    dev.ResetWaveOut();
    dev.WriteOutBuffer(Block(3).data());
    svc.Advance(kFramesPerBlock);
    const std::vector<char>& played = svc.LastOut()->Played;
    ASSERT_EQ(played.size(), 2u * kBlockBytes);
    EXPECT_EQ(played[kBlockBytes], 3);
}

// The raw player is paced by returned playback buffers, those returned by a reset or a close
// included; its step does nothing by itself when no file plays.
TEST_F(SoundDevices, EveryReturnedPlaybackBufferRunsThePlayerStep) {
    // Three blocks are queued and one plays. The close returns the other two, and every return
    // counts, giving three player steps.
    ASSERT_TRUE(dev.OpenWaveOut(0));
    for (int i = 0; i < 3; ++i)
        dev.WriteOutBuffer(shared.SilenceBlock.data());
    svc.Advance(kFramesPerBlock);
    dev.CloseWaveOut(); // returns the other two
    Settle();
    EXPECT_EQ(rawPlays, 3);
}

// At 48000 Hz a block is 2400 frames, which is 50 ms. Four bytes per frame make BlockBytes 9600
// and nAvgBytesPerSec 48000*4 = 192000.
TEST_F(SoundDevices, ApplySampleRateSetsTheBlockGeometryAndDesignsTheReceiver) {
    // The designs run once, with the rate and the block geometry already in place.
    int designs = 0;
    host.DesignFilters = [&] {
        ++designs;
        EXPECT_EQ(state.SampleRate, 48000.0);
        EXPECT_EQ(shared.FramesPerBlock, 2400);
    };
    state.SampleRate = 0;
    shared.FramesPerBlock = 0;
    dev.ApplySampleRate();
    EXPECT_EQ(designs, 1);
    EXPECT_EQ(state.SampleRate, 48000.0);
    EXPECT_EQ(dev.SampleRateHz, 48000);
    EXPECT_EQ(shared.FramesPerBlock, 2400);
    EXPECT_EQ(shared.AudioPerBlock, 1200);
    EXPECT_EQ(dev.BlockBytes, 9600);
    EXPECT_EQ(dev.WaveInFormat.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(dev.WaveInFormat.nBlockAlign, 4);
    EXPECT_EQ(dev.WaveOutFormat.nChannels, 2);
}

} // namespace
