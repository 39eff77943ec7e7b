// Devices whose open or whose reads and writes block in ALSA: the tests' `file` PCMs on a FIFO
// that has no one at its other end, or whose peer stops (a playback file no one reads, a capture
// file no one writes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave/alsa_wave_service.h"
#include "platform/wave/device_watch.h"
#include "tests/alsa/alsa_test_config.h"
#include "wave_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far above the open's own limit: only a wait without bound fails it.
constexpr auto kGenerousBound = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(20);
constexpr std::uint32_t kBlockBytes = 9600; // one 50 ms block
constexpr int kHangAlarmS = 10;             // ends a child that does not end by itself

// The tests' ALSA configuration with the file of one of its file PCMs a FIFO in a folder of the
// test's own.
struct FifoDevice {
    explicit FifoDevice(bool capture)
        : Capture(capture), Variable(capture ? "RVV_CAPTURE_FILE" : "RVV_PLAYBACK_FILE"),
          Name(capture ? "rvv_capture_file" : "rvv_playback_file"), Path(dir.File("fifo")) {
        setenv("ALSA_CONFIG_PATH", RVV_SOURCE_DIR "/tests/alsa/test.conf", 1);
        Made = mkfifo(Path.c_str(), S_IRUSR | S_IWUSR) == 0;
        setenv(Variable, Path.c_str(), 1);
    }
    ~FifoDevice() {
        if (Peer >= 0)
            close(Peer);
        unsetenv(Variable);
    }
    FifoDevice(const FifoDevice&) = delete;
    FifoDevice& operator=(const FifoDevice&) = delete;

    // Opens the other end: a reader for playback; for capture one that also writes (a FIFO
    // opened for both never waits for a peer itself).
    bool OpenPeer() {
        Peer = open(Path.c_str(), Capture ? O_RDWR : O_RDONLY | O_NONBLOCK);
        return Peer >= 0;
    }

    MMRESULT Open(TAlsaWaveService& svc, unsigned device, TWaveDevice** h, Returned& ret) const {
        return Capture
                   ? svc.waveInOpen(h, device, StereoPcm16Format(), Returned::Proc, ret.Instance())
                   : svc.waveOutOpen(h, device, StereoPcm16Format(), Returned::Proc,
                                     ret.Instance());
    }

    AlsaTestConfig dir{""}; // only for its folder; restores ALSA_CONFIG_PATH last
    const bool Capture;
    const char* const Variable;
    const char* const Name; // the PCM of the configuration that uses the file
    const std::string Path;
    bool Made = false;
    int Peer = -1;
};

// One block through the open device and its FIFO's peer, as through a plain file.
void ExpectBlockMoves(TAlsaWaveService& svc, FifoDevice& fifo, TWaveDevice* h, Returned& ret) {
    const std::vector<char> block = PatternBytes(kBlockBytes, 7);
    Buffers bufs(1, kBlockBytes);
    if (fifo.Capture) {
        ASSERT_EQ(write(fifo.Peer, block.data(), block.size()), static_cast<ssize_t>(block.size()));
        svc.waveInPrepareHeader(h, bufs[0]);
        svc.waveInAddBuffer(h, bufs[0]);
        svc.waveInStart(h);
        ASSERT_TRUE(ret.WaitFor(1));
        // No writer is left: the device's further reads find the file's end, never a wait.
        close(fifo.Peer);
        fifo.Peer = -1;
        svc.waveInReset(h);
        svc.waveInUnprepareHeader(h, bufs[0]);
        EXPECT_EQ(svc.waveInClose(h), MMSYSERR_NOERROR);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), bufs[0]->lpData));
        return;
    }
    std::copy(block.begin(), block.end(), bufs[0]->lpData);
    svc.waveOutPrepareHeader(h, bufs[0]);
    svc.waveOutWrite(h, bufs[0]);
    ASSERT_TRUE(ret.WaitFor(1));
    svc.waveOutUnprepareHeader(h, bufs[0]);
    EXPECT_EQ(svc.waveOutClose(h), MMSYSERR_NOERROR);
    std::vector<char> got(2 * kBlockBytes);
    const ssize_t n = read(fifo.Peer, got.data(), got.size());
    ASSERT_EQ(n, static_cast<ssize_t>(kBlockBytes));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), got.begin()));
}

// An open that blocks fails within a bound, and the service goes on: another device opens, and
// once the FIFO has its peer the given-up open ends by itself and the device opens and works.
// With the peer there from the start the device opens and works as a plain file does.
TEST(AlsaBlockingOpen, FailsInTimeAndTheDeviceOpensOnceItsFifoHasAPeer) {
    struct Case {
        bool capture;
        bool peerFirst;
    };
    const Case cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.capture ? "capture" : "playback") +
                     (c.peerFirst ? ", peer first" : ", no peer"));
        FifoDevice fifo(c.capture);
        ASSERT_TRUE(fifo.Made);
        TAlsaWaveService svc;
        const unsigned device = FindDevice(svc, c.capture, fifo.Name);
        ASSERT_NE(device, WAVE_MAPPER);
        if (c.peerFirst) {
            ASSERT_TRUE(fifo.OpenPeer());
        }

        Returned ret;
        TWaveDevice* h = nullptr;
        const auto start = Clock::now();
        MMRESULT r = fifo.Open(svc, device, &h, ret);
        EXPECT_LT(Clock::now() - start, kGenerousBound);
        if (!c.peerFirst) {
            EXPECT_NE(r, MMSYSERR_NOERROR);
            EXPECT_EQ(h, nullptr);
            HWAVEOUT other = nullptr;
            ASSERT_EQ(svc.waveOutOpen(&other, WAVE_MAPPER, StereoPcm16Format(), nullptr, 0),
                      MMSYSERR_NOERROR);
            EXPECT_EQ(svc.waveOutClose(other), MMSYSERR_NOERROR);
            ASSERT_TRUE(fifo.OpenPeer());
            const auto end = Clock::now() + kGenerousBound;
            while ((r = fifo.Open(svc, device, &h, ret)) != MMSYSERR_NOERROR && Clock::now() < end)
                std::this_thread::sleep_for(kRetryPause);
        }
        ASSERT_EQ(r, MMSYSERR_NOERROR);
        ExpectBlockMoves(svc, fifo, h, ret);
    }
}

// A program ends while an open it gave up is still blocked: nothing waits for that open.
TEST(AlsaBlockingOpenDeathTest, TheProgramEndsWhileAGivenUpOpenIsStillBlocked) {
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "capture" : "playback");
        FifoDevice fifo(capture);
        ASSERT_TRUE(fifo.Made);
        EXPECT_EXIT(
            {
                alarm(kHangAlarmS);
                bool failed = false;
                {
                    TAlsaWaveService svc;
                    Returned ret;
                    TWaveDevice* h = nullptr;
                    failed = fifo.Open(svc, FindDevice(svc, capture, fifo.Name), &h, ret) !=
                             MMSYSERR_NOERROR;
                }
                std::exit(failed ? EXIT_SUCCESS : EXIT_FAILURE);
            },
            ::testing::ExitedWithCode(EXIT_SUCCESS), "");
    }
}

// The peer of a FIFO device that stops: playback's reader reads nothing (the pipe fills and the
// device's write blocks), capture's writer writes nothing (its read blocks). Release() makes the
// peer go on (reading whatever comes, or writing silence) until it is destroyed.
struct StoppedPeer {
    explicit StoppedPeer(FifoDevice& fifo) : fifo_(fifo) {}
    ~StoppedPeer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    void Release() {
        fcntl(fifo_.Peer, F_SETFL, fcntl(fifo_.Peer, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] {
            std::vector<char> bytes(kBlockBytes);
            while (!stop_) {
                if (fifo_.Capture) [[maybe_unused]]
                    ssize_t n = write(fifo_.Peer, bytes.data(), bytes.size());
                else [[maybe_unused]]
                    ssize_t n = read(fifo_.Peer, bytes.data(), bytes.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

private:
    FifoDevice& fifo_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool StatusFailed(TAlsaWaveService& svc, bool capture, TWaveDevice* h) {
    if (capture) {
        TWaveInStatus s;
        return svc.waveInGetStatus(h, s) == MMSYSERR_NOERROR && s.ReadError != MMSYSERR_NOERROR;
    }
    TWaveOutStatus s;
    return svc.waveOutGetStatus(h, s) == MMSYSERR_NOERROR && s.WriteError != MMSYSERR_NOERROR;
}

// A read or write that never returns is judged from the caller's side: the status fails once
// the call has lasted the stuck bound; a command waits for the thread once at most (not at all
// once the call is known stuck), later ones and the close return at once; the close fails, the
// caller's buffers are never touched again, and the device is not opened again until its old
// call has returned, after which its thread has freed it (the sanitizer build checks that).
TEST(AlsaBlockedCall, IsJudgedFromTheCallersSideAndLeftBehindSafely) {
    using std::chrono::milliseconds;
    // A wait shows as at least kCommandWaitMs; anything clearly shorter did not wait.
    constexpr auto kNoWait = milliseconds(kCommandWaitMs - 50);
    constexpr auto kBusyMargin = std::chrono::seconds(3); // a loaded, sanitized machine
    struct Row {
        bool capture;
        bool commandBeforeKnownStuck;
    };
    const Row rows[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.capture ? "capture" : "playback") +
                     (row.commandBeforeKnownStuck ? ", commands at once" : ", commands later"));
        FifoDevice fifo(row.capture);
        ASSERT_TRUE(fifo.Made);
        ASSERT_TRUE(fifo.OpenPeer());
        StoppedPeer peer(fifo);
        TAlsaWaveService svc;
        const unsigned device = FindDevice(svc, row.capture, fifo.Name);
        ASSERT_NE(device, WAVE_MAPPER);
        Returned ret;
        TWaveDevice* h = nullptr;
        ASSERT_EQ(fifo.Open(svc, device, &h, ret), MMSYSERR_NOERROR);
        // More than the pipe and the ring hold: playback's writes block within half a second.
        Buffers bufs(24, kBlockBytes);
        for (int i = 0; i < 24; ++i) {
            std::fill_n(bufs[i]->lpData, kBlockBytes, static_cast<char>(i + 1));
            if (row.capture) {
                svc.waveInPrepareHeader(h, bufs[i]);
                svc.waveInAddBuffer(h, bufs[i]);
            } else {
                svc.waveOutPrepareHeader(h, bufs[i]);
                svc.waveOutWrite(h, bufs[i]);
            }
        }
        const auto opened = Clock::now();
        if (row.capture) {
            ASSERT_EQ(svc.waveInStart(h), MMSYSERR_NOERROR);
        }
        auto command = [&] {
            const auto start = Clock::now();
            const MMRESULT r = row.capture ? svc.waveInReset(h) : svc.waveOutReset(h);
            EXPECT_NE(r, MMSYSERR_NOERROR);
            return Clock::now() - start;
        };
        if (row.commandBeforeKnownStuck) {
            std::this_thread::sleep_for(milliseconds(1000)); // inside its blocked call by now
            EXPECT_FALSE(StatusFailed(svc, row.capture, h));
            const auto waited = command();
            EXPECT_GE(waited, milliseconds(kCommandWaitMs));
            EXPECT_LT(waited, milliseconds(kCommandWaitMs) + kBusyMargin);
            EXPECT_LT(command(), kNoWait);
        }
        while (!StatusFailed(svc, row.capture, h) &&
               Clock::now() - opened < milliseconds(kStuckCallMs) + kBusyMargin)
            std::this_thread::sleep_for(milliseconds(20));
        const auto failedAfter = Clock::now() - opened;
        EXPECT_TRUE(StatusFailed(svc, row.capture, h));
        EXPECT_GT(failedAfter, milliseconds(kStuckCallMs));
        if (!row.commandBeforeKnownStuck) {
            EXPECT_LT(command(), kNoWait);
        }
        const std::size_t returned = ret.Count();
        const auto start = Clock::now();
        EXPECT_EQ(row.capture ? svc.waveInClose(h) : svc.waveOutClose(h), MMSYSERR_ERROR);
        EXPECT_LT(Clock::now() - start, kNoWait);
        EXPECT_EQ(row.capture ? svc.waveInAddBuffer(h, bufs[0]) : svc.waveOutWrite(h, bufs[0]),
                  MMSYSERR_INVALHANDLE); // the handle is gone
        std::vector<std::uint32_t> flags;
        for (int i = 0; i < 24; ++i)
            flags.push_back(HeaderFlags(*bufs[i]));
        TWaveDevice* again = nullptr;
        EXPECT_NE(fifo.Open(svc, device, &again, ret), MMSYSERR_NOERROR)
            << "opened again while its old call blocks";

        peer.Release();
        MMRESULT r = MMSYSERR_ERROR;
        const auto end = Clock::now() + kGenerousBound;
        while ((r = fifo.Open(svc, device, &again, ret)) != MMSYSERR_NOERROR && Clock::now() < end)
            std::this_thread::sleep_for(kRetryPause);
        ASSERT_EQ(r, MMSYSERR_NOERROR);
        EXPECT_EQ(row.capture ? svc.waveInClose(again) : svc.waveOutClose(again), MMSYSERR_NOERROR);
        EXPECT_EQ(ret.Count(), returned) << "called back after its close";
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(HeaderFlags(*bufs[i]), flags[static_cast<std::size_t>(i)]) << i;
            if (row.capture) {
                EXPECT_EQ(bufs[i]->lpData[0], static_cast<char>(i + 1)) << "filled after close";
            }
        }
    }
}

} // namespace
