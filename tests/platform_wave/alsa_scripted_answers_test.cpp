// The ALSA backend against a device whose answers the test scripts (tests/alsa/scripted_pcm):
// what a sound server does to a stream (slow, stalled, gone, a start that fails, an open that
// does not return), and what the service must then show. Every bound is far from the edge the
// backend keeps, so that a busy machine or the sanitizer build never fails a case.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave/alsa_wave_service.h"
#include "tests/alsa/alsa_test_config.h"
#include "tests/support/scripted_pcm.h"
#include "wave_test_util.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr std::uint32_t kBlockBytes = 9600; // one 50 ms block of 48 kHz 16-bit stereo
constexpr unsigned kFrameBytes = 4;         // 16-bit stereo
constexpr double kBytesPerMs = 48.0 * 4;    // at the stream's rate
constexpr std::uint32_t kRingBytes = 38400; // the backend's 200 ms ring
constexpr auto kQuiet = 300ms;              // a failed device must stay untouched this long
constexpr auto kPromptClose = 1500ms;       // a close of a device that answers
constexpr auto kAfterClose = 200ms;         // no callback may come in this time after a close
constexpr auto kStatusPoll = 5ms;

Ms Since(Clock::time_point t) {
    return std::chrono::duration_cast<Ms>(Clock::now() - t);
}

// A test's own ALSA configuration with one scripted device, and the service that lists it.
struct TScriptedDevice {
    explicit TScriptedDevice(const std::string& script)
        : Pcm(Config.Dir.string(), "rvv_scripted", script) {
        Config.Add(Pcm.Definition());
    }
    unsigned Number(bool capture) { return FindDevice(Service, capture, Pcm.Name); }

    AlsaTestConfig Config{""};
    TScriptedPcm Pcm;
    TAlsaWaveService Service;
};

// One stream of the scripted device with all its buffers queued (capture) or written
// (playback) at the start.
class TStream {
public:
    TStream(TScriptedDevice& dev, bool capture, int blocks)
        : dev_(dev), svc_(dev.Service), capture_(capture), blocks_(blocks),
          buffers_(blocks, kBlockBytes) {}
    ~TStream() {
        if (h_ != nullptr)
            Close();
    }
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    MMRESULT Open() {
        const unsigned n = dev_.Number(capture_);
        if (n == WAVE_MAPPER)
            return MMSYSERR_BADDEVICEID;
        const WAVEFORMATEX f = StereoPcm16Format();
        return capture_ ? svc_.waveInOpen(&h_, n, f, Returned::Proc, returned_.Instance())
                        : svc_.waveOutOpen(&h_, n, f, Returned::Proc, returned_.Instance());
    }
    // Queues every buffer and starts: capture runs, playback plays what was written.
    void Start() {
        started_ = Clock::now();
        for (int i = 0; i < blocks_; ++i) {
            if (capture_) {
                svc_.waveInPrepareHeader(h_, buffers_[i]);
                svc_.waveInAddBuffer(h_, buffers_[i]);
            } else {
                svc_.waveOutPrepareHeader(h_, buffers_[i]);
                svc_.waveOutWrite(h_, buffers_[i]);
            }
        }
        if (capture_)
            svc_.waveInStart(h_);
    }

    // The error the status shows (MMSYSERR_NOERROR while the device works) and the bytes read
    // or taken.
    MMRESULT Error() const {
        if (capture_) {
            TWaveInStatus s;
            return svc_.waveInGetStatus(h_, s) == MMSYSERR_NOERROR ? s.ReadError : MMSYSERR_ERROR;
        }
        TWaveOutStatus s;
        return svc_.waveOutGetStatus(h_, s) == MMSYSERR_NOERROR ? s.WriteError : MMSYSERR_ERROR;
    }
    std::uint64_t Bytes() const {
        if (capture_) {
            TWaveInStatus s;
            svc_.waveInGetStatus(h_, s);
            return s.BytesRecorded;
        }
        TWaveOutStatus s;
        svc_.waveOutGetStatus(h_, s);
        return s.BytesTaken;
    }
    std::size_t ReturnedCount() { return returned_.Count(); }
    TWaveDevice* Handle() const { return h_; }
    Ms SinceStart() const { return Since(started_); }

    // Watches the status until `until` after the start: the time from the start at which it
    // first showed a failure, or nothing when it never did.
    std::optional<Ms> FailedBy(Ms until) const {
        while (SinceStart() < until) {
            if (Error() != MMSYSERR_NOERROR)
                return SinceStart();
            std::this_thread::sleep_for(kStatusPoll);
        }
        return std::nullopt;
    }

    // Resets and closes; the time it took. No callback may follow a close that succeeded.
    // `result` (when given) takes the close's result, else it must succeed. The handle stays
    // open when the close found buffers still queued (a reset that the device's thread did not
    // carry out), so the close can be tried again.
    Ms Close(MMRESULT* result = nullptr) {
        const auto t = Clock::now();
        if (capture_)
            svc_.waveInReset(h_);
        else
            svc_.waveOutReset(h_);
        for (int i = 0; i < blocks_; ++i) {
            if (capture_)
                svc_.waveInUnprepareHeader(h_, buffers_[i]);
            else
                svc_.waveOutUnprepareHeader(h_, buffers_[i]);
        }
        const MMRESULT r = capture_ ? svc_.waveInClose(h_) : svc_.waveOutClose(h_);
        const Ms took = Since(t);
        if (r != WAVERR_STILLPLAYING)
            h_ = nullptr;
        if (result != nullptr)
            *result = r;
        else
            EXPECT_EQ(r, MMSYSERR_NOERROR);
        if (r != MMSYSERR_NOERROR)
            return took; // the device's thread still holds the buffers
        const std::size_t returned = returned_.Count();
        std::this_thread::sleep_for(kAfterClose);
        EXPECT_EQ(returned_.Count(), returned) << "a callback came after the close";
        return took;
    }

    // Capture: every sample of the buffers returned so far continues the device's pattern from
    // the first frame on (nothing lost, repeated or out of order while buffers were queued).
    bool CapturedThePattern() {
        std::lock_guard lock(returned_.m);
        std::uint64_t frame = 0;
        for (WAVEHDR* h : returned_.headers) {
            const auto* s = reinterpret_cast<const std::int16_t*>(h->lpData);
            for (std::uint32_t i = 0; i < h->dwBytesRecorded / kFrameBytes; ++i, ++frame)
                for (unsigned c = 0; c < 2; ++c)
                    if (s[2 * i + c] != ScriptedPcmSample(frame, 2, c))
                        return false;
        }
        return true;
    }

private:
    TScriptedDevice& dev_;
    IWaveService& svc_;
    const bool capture_;
    const int blocks_;
    Buffers buffers_;
    Returned returned_; // after the handle: outlives every callback
    TWaveDevice* h_ = nullptr;
    Clock::time_point started_ = Clock::now();
};

const char* DirectionName(bool capture) {
    return capture ? "capture" : "playback";
}

// Devices that go on working through what the script makes them answer: the status never
// shows a failure, the buffers come back in order and the device moves data again once the
// scripted span is over.
struct TWorkingCase {
    const char* Name;
    bool Capture;
    const char* Script;
    Ms SpanEnd; // the script's last span ends here (ms from the start); the case watches on
};

// Enough for the time watched: what is never queued could not be returned.
constexpr int kBlocksWatched = 100; // 5 s

TEST(AlsaScriptedAnswers, DevicesThatAnswerSlowlyButMoveDataAreNeverGivenUp) {
    // Each stall is far shorter than the backend's bounds, but the caller's waits time out in
    // it (once or twice), so the reads that bring nothing must not add up across stalls that
    // have data between them, also past the bound of a slow device (counted from the start).
    const char* const kShortStalls = "hold 200 250\nhold 650 250\nhold 1100 250\n"
                                     "hold 1550 250\nhold 2000 250\nhold 2450 250\n"
                                     "hold 2900 250\nhold 3350 250";
    const TWorkingCase cases[] = {
        {"real time", true, "", 0ms},
        {"real time", false, "", 0ms},
        // A sound server's new stream on a busy machine.
        {"first frames after 0.4 s", true, "hold 0 400", 400ms},
        {"first frames after 0.4 s", false, "hold 0 400", 400ms},
        {"first frames after 1 s", true, "hold 0 1000", 1000ms},
        {"first frames after 1 s", false, "hold 0 1000", 1000ms},
        // A null sink: it takes its first ring and then nothing for over a second.
        {"a ring that fills, then takes nothing for 1.3 s", false, "hold 0 1300", 1300ms},
        // A server stopped for a moment: -EAGAIN, then data.
        {"-EAGAIN for 0.1 s in the middle", true, "hold 500 100", 600ms},
        {"-EAGAIN for 0.1 s in the middle", false, "hold 500 100", 600ms},
        {"-EAGAIN for 0.3 s in the middle", true, "hold 500 300", 800ms},
        {"-EAGAIN for 0.3 s in the middle", false, "hold 500 300", 800ms},
        {"-EAGAIN for 1 s in the middle", true, "hold 500 1000", 1500ms},
        {"-EAGAIN for 1 s in the middle", false, "hold 500 1000", 1500ms},
        {"stalls of a quarter second, again and again", true, kShortStalls, 3600ms},
        {"a consumer at half the real rate", false, "speed 50", 1000ms},
    };
    constexpr Ms kMargin = 500ms;
    for (const TWorkingCase& c : cases) {
        SCOPED_TRACE(std::string(DirectionName(c.Capture)) + ": " + c.Name);
        TScriptedDevice dev(c.Script);
        TStream stream(dev, c.Capture, kBlocksWatched);
        ASSERT_EQ(stream.Open(), MMSYSERR_NOERROR);
        stream.Start();
        const Ms watched = c.SpanEnd + kMargin + 500ms;
        EXPECT_EQ(stream.FailedBy(c.SpanEnd + kMargin), std::nullopt);
        const std::uint64_t atSpanEnd = stream.Bytes();
        EXPECT_EQ(stream.FailedBy(watched), std::nullopt);
        const Ms elapsed = stream.SinceStart();
        const std::uint64_t bytes = stream.Bytes();
        EXPECT_GT(bytes, atSpanEnd) << "no data moved after the scripted span";
        // Paced by the device's clock: never ahead of it by more than the ring.
        EXPECT_LE(static_cast<double>(bytes),
                  static_cast<double>(elapsed.count()) * kBytesPerMs + 2 * kRingBytes);
        if (c.Capture) {
            EXPECT_GT(stream.ReturnedCount(), 0u);
            EXPECT_TRUE(stream.CapturedThePattern());
        }
        if (!c.Capture) {
            // Paused, the device takes nothing more: it has taken exactly what the service says
            // it handed over.
            ASSERT_EQ(dev.Service.waveOutPause(stream.Handle()), MMSYSERR_NOERROR);
            EXPECT_EQ(dev.Pcm.Counters().Frames * kFrameBytes, stream.Bytes());
        }
        EXPECT_LT(stream.Close(), kPromptClose);
    }
}

// Devices that have gone or never deliver: the status shows the failure within a bound, the
// failed device is touched no more (no read, write or position query reaches it), and the
// close comes back at once with no callback after it.
struct TFailingCase {
    const char* Name;
    bool Capture;
    const char* Script;
    Ms NotBefore; // a device that is there but slow keeps its grace: not failed before this
    Ms Limit;     // the failure shows before this (ms from the start)
};

// Far above the backend's bound for a device that has gone (about its ring's time), yet below
// the bound of one that is only slow: a gone device must never be taken for a slow one.
constexpr Ms kGoneLimit = 1500ms;
// The grace of a device that is there but moves nothing, counted from its start or from its
// last frames (the backend's bound is a few seconds)...
constexpr Ms kSlowGrace = 2000ms;
// ...and far above that bound.
constexpr Ms kSlowLimit = 10000ms;

TEST(AlsaScriptedAnswers, DevicesThatHaveGoneOrNeverMoveDataFailAndAreLeftAlone) {
    const TFailingCase cases[] = {
        {"a server that has gone: every call an xrun", true, "error EPIPE", 0ms, kGoneLimit},
        {"a server that has gone: every call an xrun", false, "error EPIPE", 0ms, kGoneLimit},
        {"gone after running a while", true, "error EPIPE 300", 300ms, 300ms + kGoneLimit},
        {"gone after running a while", false, "error EPIPE 300", 300ms, 300ms + kGoneLimit},
        {"a device removed: every call ENODEV", true, "error ENODEV", 0ms, kGoneLimit},
        {"a device removed: every call ENODEV", false, "error ENODEV", 0ms, kGoneLimit},
        {"a start that fails", true, "start_error EIO", 0ms, kGoneLimit},
        {"no first frames ever: -EAGAIN for ever", true, "hold 0", kSlowGrace, kSlowLimit},
        {"no first frames ever: the ring never drains", false, "hold 0", kSlowGrace, kSlowLimit},
        {"stops moving after a while, for good", true, "hold 300", 300ms + kSlowGrace, kSlowLimit},
        {"stops moving after a while, for good", false, "hold 300", 300ms + kSlowGrace, kSlowLimit},
    };
    for (const TFailingCase& c : cases) {
        SCOPED_TRACE(std::string(DirectionName(c.Capture)) + ": " + c.Name);
        TScriptedDevice dev(c.Script);
        const int blocks = static_cast<int>(c.Limit.count() / 50) + 10;
        TStream stream(dev, c.Capture, blocks);
        ASSERT_EQ(stream.Open(), MMSYSERR_NOERROR);
        stream.Start();
        const std::optional<Ms> failed = stream.FailedBy(c.Limit);
        ASSERT_NE(failed, std::nullopt) << "not failed within " << c.Limit.count() << " ms";
        EXPECT_GE(*failed, c.NotBefore) << "failed before its grace was over";
        ::testing::Test::RecordProperty(std::string(DirectionName(c.Capture)) + ": " + c.Name,
                                        static_cast<int>(failed->count()));
        // The status may tell of a failed write before the device is given up; once it is,
        // nothing reaches it any more and nothing more moves or comes back.
        std::optional<TScriptedPcmCounters> quiet;
        std::uint64_t bytes = 0;
        std::size_t returned = 0;
        while (!quiet && stream.SinceStart() < c.Limit + kQuiet) {
            const TScriptedPcmCounters before = dev.Pcm.Counters();
            bytes = stream.Bytes();
            returned = stream.ReturnedCount();
            std::this_thread::sleep_for(kQuiet);
            const TScriptedPcmCounters after = dev.Pcm.Counters();
            if (after.Calls == before.Calls && after.Starts == before.Starts)
                quiet = after;
        }
        ASSERT_NE(quiet, std::nullopt) << "the failed device was used on";
        EXPECT_EQ(stream.Bytes(), bytes);
        EXPECT_EQ(stream.ReturnedCount(), returned);
        EXPECT_NE(stream.Error(), MMSYSERR_NOERROR);
        EXPECT_LT(stream.Close(), kPromptClose);
        EXPECT_EQ(dev.Pcm.Counters().Closes, 1u);
    }
}

// An open that does not return (a server that takes the connection and never answers) is given
// up after about a second. While it is still held, every new open of that device fails at once
// and never reaches the device a second time; once it has come back the device opens and works.
TEST(AlsaScriptedAnswers, AnOpenThatIsGivenUpIsRememberedUntilItComesBack) {
    constexpr Ms kGivenUpLimit = 5000ms; // the open waits about a second
    constexpr Ms kAtOnce = 500ms;        // far below that second
    for (const bool capture : {true, false}) {
        SCOPED_TRACE(DirectionName(capture));
        TScriptedDevice dev("open_block");
        {
            TStream first(dev, capture, 4);
            const auto t = Clock::now();
            EXPECT_NE(first.Open(), MMSYSERR_NOERROR);
            EXPECT_LT(Since(t), kGivenUpLimit);
        }
        ASSERT_EQ(dev.Pcm.Counters().Blocked, 1u); // still held in the device
        for (int again = 0; again < 2; ++again) {
            TStream next(dev, capture, 4);
            const auto t = Clock::now();
            EXPECT_NE(next.Open(), MMSYSERR_NOERROR);
            EXPECT_LT(Since(t), kAtOnce) << "open " << again + 2 << " waited again";
        }
        EXPECT_EQ(dev.Pcm.Counters().Opens, 1u) << "a held device was opened again";

        // Released, the late open closes what it opened; the device then opens and works.
        dev.Pcm.Script("");
        ASSERT_TRUE(
            dev.Pcm.WaitFor([](const TScriptedPcmCounters& c) { return c.Closes == 1; }, 5000ms));
        TStream stream(dev, capture, 4);
        MMRESULT r = MMSYSERR_ERROR;
        const auto end = Clock::now() + 5000ms;
        while ((r = stream.Open()) != MMSYSERR_NOERROR && Clock::now() < end)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(r, MMSYSERR_NOERROR);
        stream.Start();
        EXPECT_EQ(stream.FailedBy(500ms), std::nullopt);
        EXPECT_GT(stream.Bytes(), 0u);
    }
}

} // namespace
