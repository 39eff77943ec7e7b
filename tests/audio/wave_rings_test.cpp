#include "engine/audio/wave_rings.h"

#include <gtest/gtest.h>

#include "platform/wave/fake_wave_service.h"

namespace {

// A service whose stop and reset do not come back in time (a service thread stuck in the sound
// system): the buffers stay queued, so the close that follows is refused.
class StuckResetService : public TFakeWaveService {
public:
    MMRESULT waveInStop(HWAVEIN) override { return MMSYSERR_ERROR; }
    MMRESULT waveInReset(HWAVEIN) override { return MMSYSERR_ERROR; }
    MMRESULT waveOutReset(HWAVEOUT) override { return MMSYSERR_ERROR; }
};

struct CountingSink : IWaveMessageSink {
    int posted = 0;
    void PostWaveMessage(unsigned, std::uint32_t) override { ++posted; }
};

// The device still owns the buffers and the callback data after a refused close: it fills and
// returns them later, so they must stay valid (the sanitizer build reports a use after free).
TEST(WaveRings, BuffersAVeryLateDeviceStillHoldsStayValidAfterARefusedClose) {
    StuckResetService svc;
    CountingSink sink;
    {
        TWaveInRing in(svc, 4, 9600);
        TWaveOutRing out(svc, 4, 9600);
        ASSERT_EQ(in.Open(WAVE_MAPPER, StereoPcm16Format(), &sink), TWaveOpenResult::Ok);
        ASSERT_EQ(out.Open(WAVE_MAPPER, StereoPcm16Format(), &sink), TWaveOpenResult::Ok);
        const std::vector<std::int16_t> block(4800, 7);
        ASSERT_TRUE(out.Write(block.data()));
        in.Close();
        out.Close();
        EXPECT_FALSE(in.IsOpen());
        EXPECT_FALSE(out.IsOpen());
    }
    svc.Advance(2400 * 4); // the device wakes up: fills every capture buffer, plays the block
    EXPECT_EQ(sink.posted, 5);
}

// A window with nothing to run on a played buffer turns the posts off: the buffers the device
// plays then wake nobody, while the capture blocks still arrive; the choice holds across a
// close and the next open, and turning it back on posts every buffer returned from then on.
TEST(WaveRings, PlayedBuffersArePostedOnlyWhileTheRingPostsItsReturns) {
    TFakeWaveService svc;
    CountingSink inSink, outSink;
    TWaveInRing in(svc, 4, 9600);
    TWaveOutRing out(svc, 4, 9600);
    const std::vector<std::int16_t> block(4800, 7);
    out.PostReturns(false);
    ASSERT_EQ(in.Open(WAVE_MAPPER, StereoPcm16Format(), &inSink), TWaveOpenResult::Ok);
    ASSERT_EQ(out.Open(WAVE_MAPPER, StereoPcm16Format(), &outSink), TWaveOpenResult::Ok);
    ASSERT_TRUE(out.Write(block.data()));
    ASSERT_TRUE(out.Write(block.data()));
    svc.Advance(2400 * 2);
    EXPECT_EQ(out.Outstanding(), 0);
    EXPECT_EQ(outSink.posted, 0);
    EXPECT_EQ(inSink.posted, 2);

    out.Close();
    ASSERT_EQ(out.Open(WAVE_MAPPER, StereoPcm16Format(), &outSink), TWaveOpenResult::Ok);
    EXPECT_FALSE(out.PostsReturns());
    ASSERT_TRUE(out.Write(block.data()));
    svc.Advance(2400);
    EXPECT_EQ(outSink.posted, 0);

    out.PostReturns(true);
    ASSERT_TRUE(out.Write(block.data()));
    ASSERT_TRUE(out.Write(block.data()));
    svc.Advance(2400);
    EXPECT_EQ(outSink.posted, 1);
    out.Reset(); // the buffer a reset returns is posted too
    EXPECT_EQ(outSink.posted, 2);
}

} // namespace
