#include "platform/wave/fake_wave_service.h"

#include <gtest/gtest.h>

#include <cstring>

#include "wave_test_util.h"

namespace {

constexpr std::uint32_t kBlock = 9600; // 2400 stereo frames

struct FakeCapture : ::testing::Test {
    TFakeWaveService svc;
    Returned ret;
    Buffers bufs{4, kBlock};
    HWAVEIN h = nullptr;

    void SetUp() override {
        ASSERT_EQ(
            svc.waveInOpen(&h, WAVE_MAPPER, StereoPcm16Format(), Returned::Proc, ret.Instance()),
            MMSYSERR_NOERROR);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(svc.waveInPrepareHeader(h, bufs[i]), MMSYSERR_NOERROR);
            ASSERT_EQ(svc.waveInAddBuffer(h, bufs[i]), MMSYSERR_NOERROR);
        }
    }
    std::uint16_t FirstSample(WAVEHDR* hdr) {
        std::uint16_t v;
        std::memcpy(&v, hdr->lpData, 2);
        return v;
    }
};

TEST_F(FakeCapture, BuffersReturnFirstInFirstOutWithConsecutiveData) {
    svc.waveInStart(h);
    svc.Advance(2400 * 3 + 100);
    ASSERT_EQ(ret.Count(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ret.headers[static_cast<std::size_t>(i)], bufs[i]);
        EXPECT_EQ(FirstSample(bufs[i]), i * 4800);
        EXPECT_EQ(bufs[i]->dwBytesRecorded, kBlock);
        EXPECT_TRUE(HeaderFlags(*bufs[i]) & WHDR_DONE);
        EXPECT_FALSE(HeaderFlags(*bufs[i]) & WHDR_INQUEUE);
    }
    EXPECT_EQ(ret.msgs[0], MM_WIM_DATA);
}

TEST_F(FakeCapture, NothingIsCapturedBeforeStart) {
    svc.Advance(2400 * 4);
    EXPECT_EQ(ret.Count(), 0u);
}

TEST_F(FakeCapture, StopReturnsTheBufferBeingFilledAndKeepsTheRest) {
    svc.waveInStart(h);
    svc.Advance(2400 + 600);
    svc.waveInStop(h);
    ASSERT_EQ(ret.Count(), 2u);
    EXPECT_EQ(ret.headers[1], bufs[1]);
    EXPECT_EQ(bufs[1]->dwBytesRecorded, 600u * 4);
    EXPECT_EQ(svc.QueuedIn(), 2u);
    svc.Advance(2400 * 5); // stopped: nothing moves
    EXPECT_EQ(ret.Count(), 2u);
}

TEST_F(FakeCapture, ResetReturnsEveryQueuedBufferAtOnceInOrder) {
    svc.waveInStart(h);
    svc.Advance(100);
    svc.waveInReset(h);
    ASSERT_EQ(ret.Count(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ret.headers[static_cast<std::size_t>(i)], bufs[i]);
    EXPECT_EQ(svc.waveInClose(h), MMSYSERR_NOERROR);
}

TEST_F(FakeCapture, DataFindingNoBufferIsDropped) {
    svc.waveInStart(h);
    svc.Advance(2400 * 6);
    EXPECT_EQ(ret.Count(), 4u);
    EXPECT_EQ(svc.LastIn()->DroppedBytes, 2u * kBlock);
}

TEST_F(FakeCapture, HeaderRulesAreKept) {
    EXPECT_NE(svc.waveInAddBuffer(h, bufs[0]), MMSYSERR_NOERROR);       // already queued
    EXPECT_NE(svc.waveInUnprepareHeader(h, bufs[0]), MMSYSERR_NOERROR); // still queued
    EXPECT_NE(svc.waveInClose(h), MMSYSERR_NOERROR);                    // buffers queued
    Buffers extra(1, kBlock);
    EXPECT_EQ(svc.waveInAddBuffer(h, extra[0]), WAVERR_UNPREPARED);
}

TEST(FakePlayback, PlaysBackToBackInOrderAndPauseHoldsUntilReset) {
    TFakeWaveService svc;
    Returned ret;
    Buffers bufs(3, kBlock);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(svc.waveOutOpen(&h, 1, StereoPcm16Format(), Returned::Proc, ret.Instance()),
              MMSYSERR_NOERROR);
    for (int i = 0; i < 3; ++i) {
        std::memset(bufs[i]->lpData, 'a' + i, kBlock);
        svc.waveOutPrepareHeader(h, bufs[i]);
    }
    svc.waveOutWrite(h, bufs[0]);
    svc.waveOutWrite(h, bufs[1]);
    svc.Advance(2400 + 1200);
    ASSERT_EQ(ret.Count(), 1u);
    EXPECT_EQ(ret.msgs[0], MM_WOM_DONE);
    svc.waveOutPause(h);
    svc.waveOutWrite(h, bufs[2]);
    svc.Advance(2400 * 10);
    EXPECT_EQ(ret.Count(), 1u);
    EXPECT_EQ(svc.LastOut()->Played.size(), kBlock + 4800);
    svc.waveOutReset(h);
    ASSERT_EQ(ret.Count(), 3u);
    EXPECT_EQ(ret.headers[1], bufs[1]);
    EXPECT_EQ(ret.headers[2], bufs[2]);
    const auto& played = svc.LastOut()->Played;
    EXPECT_EQ(played.front(), 'a');
    EXPECT_EQ(played.back(), 'b');
}

TEST(FakeService, ScriptedFailures) {
    TFakeWaveService svc;
    Returned ret;
    HWAVEIN h = nullptr;
    svc.FailInOpen = {WAVE_MAPPER};
    EXPECT_NE(svc.waveInOpen(&h, WAVE_MAPPER, StereoPcm16Format(), Returned::Proc, 0),
              MMSYSERR_NOERROR);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(svc.waveInOpen(&h, 0, StereoPcm16Format(), Returned::Proc, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(svc.LastIn()->Device, 0u);
    EXPECT_EQ(svc.waveInOpen(&h, 3, StereoPcm16Format(), Returned::Proc, 0), MMSYSERR_BADDEVICEID);
}

} // namespace

// A device driven as the window drives it: every buffer returned is queued again at once, and
// the clock runs in steps of 10 ms.
struct ScriptedDevice {
    static constexpr std::uint32_t kStepFrames = 480; // 10 ms
    static constexpr std::uint32_t kBytes = kStepFrames * 4;
    TFakeWaveService svc;
    Buffers bufs{40, kBytes}; // 400 ms queued, more than the ring
    TWaveDevice* h = nullptr;
    bool capture;
    std::int64_t nowMs = 0;

    ScriptedDevice(bool capture_, std::vector<TFakeWaveService::TSpan> spans) : capture(capture_) {
        svc.Script(capture, 1, std::move(spans));
        const MMRESULT opened = capture ? svc.waveInOpen(&h, 1, StereoPcm16Format(), nullptr, 0)
                                        : svc.waveOutOpen(&h, 1, StereoPcm16Format(), nullptr, 0);
        EXPECT_EQ(opened, MMSYSERR_NOERROR);
        for (int i = 0; i < 40; ++i)
            capture ? svc.waveInPrepareHeader(h, bufs[i]) : svc.waveOutPrepareHeader(h, bufs[i]);
        if (capture)
            svc.waveInStart(h);
    }
    void Requeue() {
        for (int i = 0; i < 40; ++i)
            if (!(HeaderFlags(*bufs[i]) & WHDR_INQUEUE))
                capture ? svc.waveInAddBuffer(h, bufs[i]) : svc.waveOutWrite(h, bufs[i]);
    }
    std::uint64_t Moved() {
        if (capture) {
            TWaveInStatus s;
            svc.waveInGetStatus(h, s);
            return s.BytesRecorded;
        }
        TWaveOutStatus s;
        svc.waveOutGetStatus(h, s);
        return s.BytesTaken;
    }
    bool Failed() {
        if (capture) {
            TWaveInStatus s;
            svc.waveInGetStatus(h, s);
            return s.ReadError != MMSYSERR_NOERROR;
        }
        TWaveOutStatus s;
        svc.waveOutGetStatus(h, s);
        return s.WriteError != MMSYSERR_NOERROR;
    }
    // Runs until `untilMs`; the moment it was first seen failed, -1 when it never was.
    std::int64_t RunUntil(std::int64_t untilMs) {
        std::int64_t failedAt = -1;
        while (nowMs < untilMs) {
            Requeue();
            svc.Advance(kStepFrames);
            nowMs += 10;
            if (failedAt < 0 && Failed())
                failedAt = nowMs;
        }
        return failedAt;
    }
};

using TAnswer = TFakeWaveService::TAnswer;

// A server's answers: a slow device (late first frames, a stall, a null sink's late start) is
// never failed and moves on afterwards; one that has gone fails within the short bound, one that
// never brings a frame within the slow bound, each at its edge.
TEST(FakeServerAnswers, SlowDevicesLastAndGoneOnesFailAtTheirBound) {
    constexpr std::int64_t kNever = -1;
    // A device that has gone: tries at 500, 510, 530, ... ms; the first one at least 200 ms
    // after the first fails it.
    constexpr std::int64_t kGoneFailMs = 500 + 10 + kMinFailMs;
    struct Row {
        const char* name;
        bool capture;
        std::vector<TFakeWaveService::TSpan> spans;
        std::int64_t quietUntilMs; // moves nothing before this
        std::int64_t failedAtMs;   // first seen failed (kNever: never in 6 s)
    };
    const Row rows[] = {
        {"capture's first frames after 0.4 s", true, {{TAnswer::Again, 0, 400}}, 400, kNever},
        {"capture's first frames after 1 s", true, {{TAnswer::Again, 0, 1000}}, 1000, kNever},
        {"playback's first frames after 1 s", false, {{TAnswer::Again, 0, 1000}}, 1000, kNever},
        {"a null sink taking its ring, then nothing for 1.3 s",
         false,
         {{TAnswer::RingStall, 0, 1300}},
         0,
         kNever},
        {"capture stalled 0.1 s", true, {{TAnswer::Again, 500, 100}}, 0, kNever},
        {"playback stalled 0.3 s", false, {{TAnswer::Again, 500, 300}}, 0, kNever},
        {"capture stalled 1 s", true, {{TAnswer::Again, 500, 1000}}, 0, kNever},
        {"two stalls, each under the bound",
         true,
         {{TAnswer::Again, 0, 2500}, {TAnswer::Again, 2600, 2500}},
         2500,
         kNever},
        {"capture gone", true, {{TAnswer::Pipe, 500}}, 0, kGoneFailMs},
        {"playback gone", false, {{TAnswer::Pipe, 500}}, 0, kGoneFailMs},
        {"capture never bringing a frame", true, {{TAnswer::Again, 0}}, kNever, kSlowFailMs + 10},
        {"playback taking its ring only",
         false,
         {{TAnswer::RingStall, 0}},
         kNever,
         kSlowFailMs + 10},
        {"slow, then gone",
         true,
         {{TAnswer::Again, 0, 2900}, {TAnswer::Pipe, 2900}},
         kNever,
         kSlowFailMs + 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDevice dev(row.capture, row.spans);
        if (row.quietUntilMs > 0) {
            EXPECT_EQ(dev.RunUntil(row.quietUntilMs - 10), kNever);
            EXPECT_EQ(dev.Moved(), 0u);
        }
        const std::int64_t failedAt = dev.RunUntil(6000);
        EXPECT_EQ(failedAt, row.failedAtMs);
        if (row.failedAtMs == kNever) {
            // It moves on: over the last second a second's data.
            const std::uint64_t before = dev.Moved();
            dev.RunUntil(7000);
            EXPECT_EQ(dev.Moved() - before, 48000u * 4);
        } else {
            const std::uint64_t before = dev.Moved();
            dev.RunUntil(7000);
            EXPECT_EQ(dev.Moved(), before) << "a failed device moves nothing more";
        }
    }
}

// A call that never returns: the caller's first command waits the backend's bound once, later
// ones (and the close) not at all; the status says failed once the call has lasted the stuck
// bound; the close leaves the buffers to the device, which never touches them again; the device
// is not opened again until its call has returned.
TEST(FakeServerAnswers, ABlockedCallCostsOneWaitAndIsAbandonedAtItsClose) {
    struct Row {
        const char* name;
        bool capture;
        std::int64_t commandAtMs; // the first command, ms after the open
        std::int64_t waitedMs;    // what the caller waits in all
    };
    const Row rows[] = {
        {"capture, commands right after the block", true, 200, kCommandWaitMs},
        {"playback, commands right after the block", false, 200, kCommandWaitMs},
        {"playback, commands once the call is known stuck", false, 100 + kStuckCallMs + 20, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDevice dev(row.capture, {{TAnswer::Blocked, 100}});
        dev.RunUntil(row.commandAtMs);
        const std::uint64_t moved = dev.Moved();
        EXPECT_GT(moved, 0u);
        EXPECT_EQ(dev.Failed(), row.commandAtMs > 100 + kStuckCallMs);
        if (row.capture) {
            EXPECT_NE(dev.svc.waveInStop(dev.h), MMSYSERR_NOERROR);
            EXPECT_NE(dev.svc.waveInReset(dev.h), MMSYSERR_NOERROR);
        } else {
            EXPECT_NE(dev.svc.waveOutReset(dev.h), MMSYSERR_NOERROR);
            EXPECT_NE(dev.svc.waveOutPause(dev.h), MMSYSERR_NOERROR);
        }
        EXPECT_EQ(dev.svc.WaitedMs(), row.waitedMs);
        // The status fails at the stuck bound, counted from the block.
        const std::int64_t failedAt = dev.RunUntil(100 + kStuckCallMs + 20);
        if (row.commandAtMs <= 100 + kStuckCallMs) {
            EXPECT_EQ(failedAt, 100 + kStuckCallMs + 10);
        }
        EXPECT_EQ(dev.Moved(), moved);
        const std::uint32_t flags = HeaderFlags(*dev.bufs[0]);
        EXPECT_EQ(row.capture ? dev.svc.waveInClose(dev.h) : dev.svc.waveOutClose(dev.h),
                  MMSYSERR_ERROR);
        EXPECT_EQ(dev.svc.WaitedMs(), row.waitedMs);
        EXPECT_TRUE(dev.svc.Log()[0].Abandoned);
        dev.svc.Advance(48000);
        EXPECT_EQ(HeaderFlags(*dev.bufs[0]), flags) << "an abandoned device touches no buffer";
        TWaveDevice* again = nullptr;
        auto open = [&](unsigned device) {
            return row.capture
                       ? dev.svc.waveInOpen(&again, device, StereoPcm16Format(), nullptr, 0)
                       : dev.svc.waveOutOpen(&again, device, StereoPcm16Format(), nullptr, 0);
        };
        EXPECT_EQ(open(1), MMSYSERR_ERROR) << "opened again while its old call blocks";
        EXPECT_EQ(open(0), MMSYSERR_NOERROR);
        dev.svc.ReleaseBlocked();
        EXPECT_EQ(open(1), MMSYSERR_NOERROR);
        EXPECT_EQ(dev.svc.WaitedMs(), row.waitedMs);
    }
}

// A device blocked, then released before anyone gave it up, moves on as before.
TEST(FakeServerAnswers, AReleasedCallMovesOn) {
    ScriptedDevice dev(false, {{TAnswer::Blocked, 100}});
    dev.RunUntil(1000);
    const std::uint64_t moved = dev.Moved();
    dev.svc.ReleaseBlocked();
    EXPECT_EQ(dev.RunUntil(2000), -1);
    EXPECT_EQ(dev.Moved() - moved, 48000u * 4);
    EXPECT_EQ(dev.svc.waveOutReset(dev.h), MMSYSERR_NOERROR);
}
