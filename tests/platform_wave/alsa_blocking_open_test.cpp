// Devices whose open blocks in ALSA: the tests' `file` PCMs on a FIFO that has no one at its
// other end (a playback file no one reads, a capture file no one writes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave/alsa_wave_service.h"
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

} // namespace
