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
