/*
 * Exercises the ALSA wave service against ALSA configurations that most tests write for
 * themselves, mostly file PCMs that read a fixture or write into a file, so captured and played
 * bytes can be compared exactly with what was sent. SelectAlsaPcms is checked on its own against a
 * fixed hint list. The device tests follow the service's call order: open, prepare and then queue
 * or write each buffer, start capture, wait for callbacks through Returned, then reset, unprepare
 * and close. Status calls supply byte counts and write errors. One test holds the service thread
 * inside a callback to show that a close does not wait for it.
 */
#include "platform/wave/alsa_wave_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/alsa/alsa_test_config.h"
#include "wave_test_util.h"

namespace {

// From this hint list the expected result for capture keeps plughw, sysdefault, pipewire, pulse
// and my_radio_in, in the order given. It leaves out default, hw, front, surround51, dmix, dsnoop,
// hdmi, undescribed, the names holding a newline or a tab, and the second pulse.
TEST(SelectAlsaPcms, KeepsChoosableDevicesOfTheDirectionInOrder) {
    const std::vector<TAlsaHint> hints = {
        {"default", "Default device", ""},
        {"hw:CARD=PCH,DEV=0", "HDA Intel PCH", ""},
        {"plughw:CARD=PCH,DEV=0", "HDA Intel PCH\nALC892 Analog", ""},
        {"sysdefault:CARD=PCH", "HDA Intel PCH", ""},
        {"front:CARD=PCH,DEV=0", "Front output", "Output"},
        {"surround51:CARD=PCH,DEV=0", "5.1 Surround", "Output"},
        {"dmix:CARD=PCH,DEV=0", "Direct mixing", "Output"},
        {"dsnoop:CARD=PCH,DEV=0", "Direct sample snooping", "Input"},
        {"hdmi:CARD=HDMI,DEV=0", "HDMI", "Output"},
        {"pipewire", "", ""},
        {"pulse", "PulseAudio", ""},
        {"my_radio_in", "Radio I/Q input", "Input"},
        {"my_speaker", "Shack speaker", "Output"},
        {"undescribed", "", ""},
        {"bad\nname", "Two lines", ""},
        {"bad\tname", "Tab", ""},
        {"pulse", "PulseAudio again", ""},
    };
    // Reduces the entries to their names, so that a whole selection compares in one expectation.
    auto names = [](const std::vector<TAlsaPcmEntry>& v) {
        std::vector<std::string> out;
        for (const auto& e : v)
            out.push_back(e.Name);
        return out;
    };
    EXPECT_EQ(names(SelectAlsaPcms(hints, true)),
              (std::vector<std::string>{"plughw:CARD=PCH,DEV=0", "sysdefault:CARD=PCH", "pipewire",
                                        "pulse", "my_radio_in"}));
    // Playback keeps the same shared entries but swaps my_radio_in, marked Input, for my_speaker,
    // marked Output.
    EXPECT_EQ(names(SelectAlsaPcms(hints, false)),
              (std::vector<std::string>{"plughw:CARD=PCH,DEV=0", "sysdefault:CARD=PCH", "pipewire",
                                        "pulse", "my_speaker"}));
    // The description is kept whole, newline included, and is not cut at its first line.
    EXPECT_EQ(SelectAlsaPcms(hints, true)[0].Description, "HDA Intel PCH\nALC892 Analog");
}

TEST(AlsaWaveService, ListsHintedPcmsAndOpensThemByListedName) {
    // Of the five PCMs defined here, the expected list holds only rvv_a, rvv_b and rvv_c, in that
    // order, so index 1 is rvv_b and index 3 is past the end.
    AlsaTestConfig cfg(FilePcm("!default", "", "") + FilePcm("rvv_a", "", "", "Device A") +
                       FilePcm("rvv_b", "", "", "Device B") + FilePcm("rvv_c", "", "", "Device C") +
                       FilePcm("rvv_hidden", "", ""));
    TAlsaWaveService svc;
    ASSERT_EQ(svc.waveInGetNumDevs(), 3u);
    ASSERT_EQ(svc.waveOutGetNumDevs(), 3u);
    WAVECAPS caps;
    ASSERT_EQ(svc.waveInGetDevCapsA(1, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "rvv_b");
    EXPECT_EQ(caps.Description, "Device B");
    ASSERT_EQ(svc.waveOutGetDevCapsA(2, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "rvv_c");
    EXPECT_NE(svc.waveOutGetDevCapsA(3, caps), MMSYSERR_NOERROR);

    HWAVEOUT h = nullptr;
    ASSERT_EQ(svc.waveOutOpen(&h, 2, StereoPcm16Format(), nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(TAlsaWaveService::OpenedName(h), "rvv_c");
    EXPECT_EQ(svc.waveOutClose(h), MMSYSERR_NOERROR);
    // WAVE_MAPPER is not a list index: it opens the PCM named default, which is not among the
    // listed devices.
    ASSERT_EQ(svc.waveOutOpen(&h, WAVE_MAPPER, StereoPcm16Format(), nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(TAlsaWaveService::OpenedName(h), "default");
    EXPECT_EQ(svc.waveOutClose(h), MMSYSERR_NOERROR);
    // Index 3 equals the count of listed devices, so it is out of range and the open reports a bad
    // device id.
    EXPECT_EQ(svc.waveOutOpen(&h, 3, StereoPcm16Format(), nullptr, 0), MMSYSERR_BADDEVICEID);
}

TEST(AlsaWaveService, OpenFailsCleanlyWhenThePcmDoesNotExist) {
    AlsaTestConfig cfg(""); // no default device at all
    TAlsaWaveService svc;
    // h starts non-null so the test can see that a failed open resets it to nullptr.
    HWAVEIN h = reinterpret_cast<HWAVEIN>(1);
    EXPECT_NE(svc.waveInOpen(&h, WAVE_MAPPER, StereoPcm16Format(), nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(h, nullptr);
    // With an empty configuration nothing is listed either.
    EXPECT_EQ(svc.waveInGetNumDevs(), 0u);
}

TEST(AlsaWaveService, RefusesFormatsItCannotStream) {
    // The default (null) device exists, so only the format can make these opens fail.
    TAlsaWaveService svc;
    // StereoPcm16Format given 0, and the default format changed to 8-bit samples: each open must
    // fail with WAVERR_BADFORMAT and leave no handle.
    WAVEFORMATEX noRate = StereoPcm16Format(0);
    WAVEFORMATEX eightBit = StereoPcm16Format();
    eightBit.wBitsPerSample = 8;
    for (const WAVEFORMATEX& f : {noRate, eightBit}) {
        HWAVEIN h = nullptr;
        EXPECT_EQ(svc.waveInOpen(&h, WAVE_MAPPER, f, nullptr, 0), WAVERR_BADFORMAT);
        EXPECT_EQ(h, nullptr);
    }
}

// The parameter is the byte size of each capture buffer; at 192 bytes per ms, 9600 is 50 ms and
// 19200 is 100 ms.
class AlsaCapture : public ::testing::TestWithParam<std::uint32_t> {};

// The ALSA period (about 20 ms) never matches the buffers: every buffer still comes back full,
// in order, holding the next bytes of the stream.
TEST_P(AlsaCapture, FillsExactBuffersInOrderFromTheFixture) {
    const std::uint32_t bytes = GetParam();
    // The fixture holds five full buffers and 1000 bytes more, e.g. 49000 bytes for 9600-byte
    // buffers, so the first five buffers can be filled entirely from the file.
    const std::vector<char> fixture = PatternBytes(5 * bytes + 1000, bytes);
    AlsaTestConfig cfg(FilePcm("!default", "", ""));
    WriteBytes(cfg.File("in.raw"), fixture);
    cfg.Add(FilePcm("rvv_in", cfg.File("in.raw"), "", "Fixture"));
    TAlsaWaveService svc;
    ASSERT_EQ(svc.waveInGetNumDevs(), 1u);
    Returned ret;
    Buffers bufs(8, bytes);
    HWAVEIN h = nullptr;
    ASSERT_EQ(svc.waveInOpen(&h, 0, StereoPcm16Format(), Returned::Proc, ret.Instance()),
              MMSYSERR_NOERROR);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(svc.waveInPrepareHeader(h, bufs[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(svc.waveInAddBuffer(h, bufs[i]), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(svc.waveInStart(h), MMSYSERR_NOERROR);
    // Waits for five of the eight buffers and resets before checking, so only the five that the
    // fixture can fill in full are compared.
    ASSERT_TRUE(ret.WaitFor(5));
    svc.waveInReset(h);
    for (int i = 0; i < 5; ++i) {
        WAVEHDR* got = ret.headers[static_cast<std::size_t>(i)];
        EXPECT_EQ(got, bufs[i]);
        EXPECT_EQ(got->dwBytesRecorded, bytes);
        // Buffer i must hold the fixture from byte i*bytes on; e.g. buffer 2 of 19200 starts at
        // byte 38400, so no byte is lost or repeated between buffers.
        EXPECT_TRUE(std::equal(got->lpData, got->lpData + bytes, fixture.begin() + i * bytes))
            << "buffer " << i;
    }
    EXPECT_EQ(ret.msgs[0], MM_WIM_DATA);
    for (int i = 0; i < 8; ++i)
        svc.waveInUnprepareHeader(h, bufs[i]);
    EXPECT_EQ(svc.waveInClose(h), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, AlsaCapture, ::testing::Values(9600u, 19200u));

// While no buffer is queued the device's data is lost, as with a starved driver: the next
// buffer holds later data, not the continuation of the last one.
TEST(AlsaCaptureStarved, DataWithoutAQueuedBufferIsDropped) {
    // 192000 bytes is one second at 192 bytes per ms.
    const std::vector<char> fixture = PatternBytes(192000, 5); // one second
    AlsaTestConfig cfg("");
    WriteBytes(cfg.File("in.raw"), fixture);
    cfg.Add(FilePcm("!default", cfg.File("in.raw"), ""));
    TAlsaWaveService svc;
    Returned ret;
    Buffers bufs(2, 9600);
    HWAVEIN h = nullptr;
    ASSERT_EQ(svc.waveInOpen(&h, WAVE_MAPPER, StereoPcm16Format(), Returned::Proc, ret.Instance()),
              MMSYSERR_NOERROR);
    svc.waveInPrepareHeader(h, bufs[0]);
    svc.waveInPrepareHeader(h, bufs[1]);
    svc.waveInAddBuffer(h, bufs[0]);
    svc.waveInStart(h);
    ASSERT_TRUE(ret.WaitFor(1));
    // 200 ms without a queued buffer spans 38400 bytes, four 9600-byte blocks of the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // starved for 200 ms
    svc.waveInAddBuffer(h, bufs[1]);
    ASSERT_TRUE(ret.WaitFor(2));
    svc.waveInReset(h);
    svc.waveInClose(h);
    EXPECT_TRUE(std::equal(bufs[0]->lpData, bufs[0]->lpData + 9600, fixture.begin()));
    // Buffer 1 must not simply continue buffer 0 at byte 9600.
    EXPECT_FALSE(std::equal(bufs[1]->lpData, bufs[1]->lpData + 9600, fixture.begin() + 9600));
    const auto later =
        std::search(fixture.begin(), fixture.end(), bufs[1]->lpData, bufs[1]->lpData + 9600);
    ASSERT_NE(later, fixture.end()); // still the device's own data, from further on
    // The search finds the first place those bytes occur; a position of 19200 or beyond means at
    // least one whole block was skipped after buffer 0.
    EXPECT_GE(later - fixture.begin(), 2 * 9600);
}

TEST(AlsaPlayback, WritesExactlyTheQueuedBuffersInOrder) {
    AlsaTestConfig cfg("");
    cfg.Add(FilePcm("!default", "", cfg.File("out.raw")));
    TAlsaWaveService svc;
    Returned ret;
    constexpr std::uint32_t kBytes = 9600;
    Buffers bufs(5, kBytes);
    std::vector<char> expected;
    HWAVEOUT h = nullptr;
    ASSERT_EQ(svc.waveOutOpen(&h, WAVE_MAPPER, StereoPcm16Format(), Returned::Proc, ret.Instance()),
              MMSYSERR_NOERROR);
    for (int i = 0; i < 5; ++i) {
        // Each block gets its own pattern, so a swapped or repeated block would not match the
        // concatenated expectation.
        const auto block = PatternBytes(kBytes, 100u + static_cast<unsigned>(i));
        std::copy(block.begin(), block.end(), bufs[i]->lpData);
        expected.insert(expected.end(), block.begin(), block.end());
        ASSERT_EQ(svc.waveOutPrepareHeader(h, bufs[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(svc.waveOutWrite(h, bufs[i]), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(ret.WaitFor(5));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ret.headers[static_cast<std::size_t>(i)], bufs[i]);
    EXPECT_EQ(ret.msgs[0], MM_WOM_DONE);
    TWaveOutStatus status;
    ASSERT_EQ(svc.waveOutGetStatus(h, status), MMSYSERR_NOERROR);
    EXPECT_EQ(status.WriteError, MMSYSERR_NOERROR);
    // Five 9600-byte blocks make 48000 bytes taken.
    EXPECT_EQ(status.BytesTaken, 5u * kBytes);
    svc.waveOutReset(h);
    for (int i = 0; i < 5; ++i)
        svc.waveOutUnprepareHeader(h, bufs[i]);
    ASSERT_EQ(svc.waveOutClose(h), MMSYSERR_NOERROR);
    // The file is read after the close and must equal the five blocks in write order.
    const std::vector<char> written = ReadBytes(cfg.File("out.raw"));
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// A device whose writes fail after it opened (a file PCM into a missing folder) says so once on
// stderr for the open, and goes on returning the buffers as played.
TEST(AlsaPlayback, FailingWritesAreReportedOncePerOpen) {
    // Two opens on one service: the message must appear exactly once in each open's stderr, so it
    // comes neither once per service nor once per failed write.
    AlsaTestConfig cfg("");
    cfg.Add(FilePcm("!default", "", cfg.File("missing/out.raw")));
    TAlsaWaveService svc;
    constexpr int kBlocks = 8;
    const std::string says = "writing to the sound device failed";
    for (int open = 0; open < 2; ++open) {
        Returned ret;
        Buffers bufs(kBlocks, 9600);
        HWAVEOUT h = nullptr;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(
            svc.waveOutOpen(&h, WAVE_MAPPER, StereoPcm16Format(), Returned::Proc, ret.Instance()),
            MMSYSERR_NOERROR);
        for (int i = 0; i < kBlocks; ++i) {
            ASSERT_EQ(svc.waveOutPrepareHeader(h, bufs[i]), MMSYSERR_NOERROR);
            ASSERT_EQ(svc.waveOutWrite(h, bufs[i]), MMSYSERR_NOERROR);
        }
        // Failing writes still give every buffer back to the caller.
        EXPECT_TRUE(ret.WaitFor(kBlocks)) << "open " << open; // the buffers still come back
        // The status is what tells: every open starts without an error and gets one.
        TWaveOutStatus status;
        ASSERT_EQ(svc.waveOutGetStatus(h, status), MMSYSERR_NOERROR);
        EXPECT_NE(status.WriteError, MMSYSERR_NOERROR) << "open " << open;
        svc.waveOutReset(h);
        for (int i = 0; i < kBlocks; ++i)
            svc.waveOutUnprepareHeader(h, bufs[i]);
        EXPECT_EQ(svc.waveOutClose(h), MMSYSERR_NOERROR);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::size_t first = err.find(says);
        EXPECT_NE(first, std::string::npos) << "open " << open << ": " << err;
        // Searching again from just past the first hit catches a second copy of the message.
        EXPECT_EQ(err.find(says, first + 1), std::string::npos) << "open " << open << ": " << err;
    }
}

TEST(AlsaPlayback, PausedDevicePlaysNothingMoreAndResetReturnsTheRest) {
    AlsaTestConfig cfg("");
    cfg.Add(FilePcm("!default", "", cfg.File("out.raw")));
    TAlsaWaveService svc;
    Returned ret;
    Buffers bufs(3, 9600);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(svc.waveOutOpen(&h, WAVE_MAPPER, StereoPcm16Format(), Returned::Proc, ret.Instance()),
              MMSYSERR_NOERROR);
    for (int i = 0; i < 3; ++i)
        svc.waveOutPrepareHeader(h, bufs[i]);
    svc.waveOutWrite(h, bufs[0]);
    ASSERT_TRUE(ret.WaitFor(1));
    // Paused after the first buffer has returned; the two buffers written next must not come back
    // within 300 ms.
    svc.waveOutPause(h);
    svc.waveOutWrite(h, bufs[1]);
    svc.waveOutWrite(h, bufs[2]);
    EXPECT_FALSE(ret.WaitFor(2, std::chrono::milliseconds(300)));
    // The reset returns both held buffers, three in all, with bufs[2] last.
    svc.waveOutReset(h);
    ASSERT_EQ(ret.Count(), 3u);
    EXPECT_EQ(ret.headers[2], bufs[2]);
    for (int i = 0; i < 3; ++i)
        svc.waveOutUnprepareHeader(h, bufs[i]);
    ASSERT_EQ(svc.waveOutClose(h), MMSYSERR_NOERROR);
    // Only the first block reached the file: 9600 bytes.
    EXPECT_EQ(ReadBytes(cfg.File("out.raw")).size(), 9600u);
}

// A service thread that does not answer (here: held in the callback; in use: stuck in the sound
// system) must not hang the close: it fails, and the thread frees the device once it ends.
TEST(AlsaCapture, CloseGivesUpOnAServiceThreadThatDoesNotAnswer) {
    AlsaTestConfig cfg(FilePcm("!default", "", ""));
    TAlsaWaveService svc;
    // Held blocks the service thread inside its first callback for up to 10 s, until release is
    // set, and records when the thread entered and when it left.
    struct Held {
        std::mutex m;
        std::condition_variable cv;
        bool inside = false, release = false, returned = false;
        static void Proc(TWaveDevice*, unsigned, std::uintptr_t instance, std::uintptr_t,
                         std::uintptr_t) {
            auto* self = reinterpret_cast<Held*>(instance);
            std::unique_lock lock(self->m);
            self->inside = true;
            self->cv.notify_all();
            self->cv.wait_for(lock, std::chrono::seconds(10), [&] { return self->release; });
            self->returned = true;
            self->cv.notify_all();
        }
    } held;
    Buffers bufs(1, 9600);
    HWAVEIN h = nullptr;
    ASSERT_EQ(svc.waveInOpen(&h, WAVE_MAPPER, StereoPcm16Format(), Held::Proc,
                             reinterpret_cast<std::uintptr_t>(&held)),
              MMSYSERR_NOERROR);
    svc.waveInPrepareHeader(h, bufs[0]);
    svc.waveInAddBuffer(h, bufs[0]);
    svc.waveInStart(h);
    {
        std::unique_lock lock(held.m);
        // Closes only once the thread is known to be inside the callback.
        ASSERT_TRUE(held.cv.wait_for(lock, std::chrono::seconds(5), [&] { return held.inside; }));
    }
    // The close fails rather than wait for the held thread.
    EXPECT_NE(svc.waveInClose(h), MMSYSERR_NOERROR);
    std::unique_lock lock(held.m);
    EXPECT_FALSE(held.returned); // the close came back while the thread was still held
    held.release = true;
    held.cv.notify_all();
    // Once released, the callback must return within 5 s.
    EXPECT_TRUE(held.cv.wait_for(lock, std::chrono::seconds(5), [&] { return held.returned; }));
    lock.unlock();
    // After the thread has left the callback, the old handle is rejected.
    EXPECT_EQ(svc.waveInAddBuffer(h, bufs[0]), MMSYSERR_INVALHANDLE); // the handle is gone
}

} // namespace

namespace {

// The shared test configuration offers a capture PCM fed from the file in RVV_CAPTURE_FILE and
// a playback PCM writing into RVV_PLAYBACK_FILE, for tests of other parts that need real data.
TEST(AlsaTestConfiguration, FilePcmsFollowTheirEnvironmentVariables) {
    AlsaTestConfig dir(""); // only for its folder
    // Points ALSA at the shared configuration; this and both file variables are set before the
    // service is created and the PCMs are opened.
    setenv("ALSA_CONFIG_PATH", RVV_SOURCE_DIR "/tests/alsa/test.conf", 1);
    // Two 9600-byte blocks, so the two capture buffers can be checked against consecutive halves.
    const std::vector<char> fixture = PatternBytes(2 * 9600, 99);
    WriteBytes(dir.File("in.raw"), fixture);
    setenv("RVV_CAPTURE_FILE", dir.File("in.raw").c_str(), 1);
    setenv("RVV_PLAYBACK_FILE", dir.File("out.raw").c_str(), 1);

    TAlsaWaveService svc;
    // FindDevice yields WAVE_MAPPER when the name is not listed, which the two checks below catch.
    const unsigned in = FindDevice(svc, true, "rvv_capture_file");
    const unsigned out = FindDevice(svc, false, "rvv_playback_file");
    ASSERT_NE(in, WAVE_MAPPER);
    ASSERT_NE(out, WAVE_MAPPER);

    Returned got;
    Buffers bufs(2, 9600);
    HWAVEIN h = nullptr;
    ASSERT_EQ(svc.waveInOpen(&h, in, StereoPcm16Format(), Returned::Proc, got.Instance()),
              MMSYSERR_NOERROR);
    for (int i = 0; i < 2; ++i) {
        svc.waveInPrepareHeader(h, bufs[i]);
        svc.waveInAddBuffer(h, bufs[i]);
    }
    svc.waveInStart(h);
    ASSERT_TRUE(got.WaitFor(2));
    svc.waveInReset(h);
    svc.waveInClose(h);
    EXPECT_TRUE(std::equal(bufs[0]->lpData, bufs[0]->lpData + 9600, fixture.begin()));
    EXPECT_TRUE(std::equal(bufs[1]->lpData, bufs[1]->lpData + 9600, fixture.begin() + 9600));

    Returned played;
    HWAVEOUT o = nullptr;
    ASSERT_EQ(svc.waveOutOpen(&o, out, StereoPcm16Format(), Returned::Proc, played.Instance()),
              MMSYSERR_NOERROR);
    // bufs[0] is played once, so the file must then hold exactly its 9600 bytes.
    svc.waveOutPrepareHeader(o, bufs[0]);
    svc.waveOutWrite(o, bufs[0]);
    ASSERT_TRUE(played.WaitFor(1));
    svc.waveOutClose(o);
    EXPECT_EQ(ReadBytes(dir.File("out.raw")).size(), 9600u);
    // Unsets the file variables so that later tests in the process do not see them.
    unsetenv("RVV_CAPTURE_FILE");
    unsetenv("RVV_PLAYBACK_FILE");
}

} // namespace
