// The WAV recorder: a valid file after every block (our reader and sox agree), the 8 kHz
// content of receive and transmit blocks, the limits, a full disk (and, for both recorders, one
// at the header), two files in one second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>

#include "common/wav_io.h"
#include "recording/recording_files.h"
#include "recording_rig.h"
#include "tests/support/folder_listing.h"
#include "tests/support/read_only_folder.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Fills RecordBlock as the receive chain does: 1200 samples at 24 kHz of a sine.
void ReceiveTone(TSharedState& shared, double hz, double amplitude, long& n) {
    for (int i = 0; i < kAudioPerBlock; ++i, ++n)
        shared.RecordBlock[i] = amplitude * std::sin(2 * kPi * hz * n / 24000.0);
    shared.RecordCount = kAudioPerBlock;
}

std::vector<std::int16_t> ReadWavSamples(const std::string& path, TSampleFormat& format) {
    TSampleReader reader;
    EXPECT_TRUE(reader.OpenWav(path)) << reader.Error();
    format = reader.Format();
    std::vector<std::int16_t> out;
    std::int16_t buf[512];
    while (int got = reader.Read(buf, 512))
        out.insert(out.end(), buf, buf + got * format.Channels);
    return out;
}

// Amplitude of the component at hz of x (sampled at rate), Hann window.
double ToneAmplitude(const std::vector<std::int16_t>& x, double hz, double rate) {
    double re = 0, im = 0, wsum = 0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
        re += w * x[i] * std::cos(2 * kPi * hz * i / rate);
        im -= w * x[i] * std::sin(2 * kPi * hz * i / rate);
        wsum += w;
    }
    return 2 * std::hypot(re, im) / wsum;
}

// What sox reports about a file ("sox --i -<option>").
std::string SoxInfo(const std::string& path, const char* option) {
    const std::string cmd = std::string("sox --i ") + option + " '" + path + "' 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return {};
    char buf[128] = {};
    const std::size_t got = std::fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string out(buf, got);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(WavRecorder, FileIsCompleteAfterEveryBlockForOurReaderAndForSox) {
    TRecordingRig rig;
    rig.Form.FreqVesk = 14200000;
    rig.Form.FreqIQ = -12000;
    rig.Wav.ToolButton50Click();
    ASSERT_TRUE(rig.Wav.Recording());
    EXPECT_EQ(rig.Host.ButtonUpdates, 1);
    const std::string path = rig.Wav.FileName();
    EXPECT_EQ(path, (rig.Temp.Dir / "Wav" / "20140305_080910_14188.wav").string());
    EXPECT_EQ(ReadBytes(path).size(), 44u);
    long n = 0;
    for (int blocks = 1; blocks <= 4; ++blocks) {
        ReceiveTone(*rig.Shared, 1000, 8000, n);
        rig.Wav.RecordAudioBlock(true);
        const auto bytes = ReadBytes(path);
        ASSERT_EQ(bytes.size(), 44u + 800u * blocks);
        EXPECT_EQ(Le32At(bytes, 4), 36u + 800u * blocks);
        EXPECT_EQ(Le32At(bytes, 40), 800u * blocks);
        const auto header = WavHeaderBytes(TSampleFormat{1, 8000}, 800u * blocks);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 44),
                  std::vector<std::uint8_t>(header.begin(), header.end()));
        // While the recording still runs, an outside program reads a whole file.
        EXPECT_EQ(SoxInfo(path, "-r"), "8000");
        EXPECT_EQ(SoxInfo(path, "-c"), "1");
        EXPECT_EQ(SoxInfo(path, "-b"), "16");
        EXPECT_EQ(SoxInfo(path, "-s"), std::to_string(400 * blocks));
    }
    rig.Wav.ToolButton50Click();
    EXPECT_FALSE(rig.Wav.Recording());
    EXPECT_EQ(ReadBytes(path).size(), 44u + 4 * 800u);
    TSampleFormat format;
    EXPECT_EQ(ReadWavSamples(path, format).size(), 1600u);
    EXPECT_EQ(format.Rate, 8000);
    EXPECT_EQ(format.Channels, 1);
}

TEST(WavRecorder, ReceivedToneAtItsFrequencyAndSixKilohertzFoldedAndAttenuated) {
    struct Row {
        double inHz, amplitude, outHz, dbBelowInput;
    };
    // 1 kHz passes; 6 kHz at full scale comes out as its 2 kHz alias, 38.2 dB down (the
    // Butterworth order 8 at 1.5 times its corner: 1 / sqrt(1 + 3^8)).
    for (const Row& r : {Row{1000, 10000, 1000, 0.0}, Row{6000, 32767, 2000, -38.2}}) {
        SCOPED_TRACE(r.inHz);
        TRecordingRig rig;
        ASSERT_TRUE(rig.Wav.StartWavRecord());
        long n = 0;
        for (int b = 0; b < 20; ++b) {
            ReceiveTone(*rig.Shared, r.inHz, r.amplitude, n);
            rig.Wav.RecordAudioBlock(true);
        }
        rig.Wav.StopWavRecord();
        TSampleFormat format;
        auto samples = ReadWavSamples(rig.Wav.FileName(), format);
        ASSERT_EQ(samples.size(), 20u * 400);
        samples.erase(samples.begin(), samples.begin() + 800); // the filter settles
        const double level = ToneAmplitude(samples, r.outHz, 8000);
        EXPECT_NEAR(20 * std::log10(level / r.amplitude), r.dbBelowInput, 0.3);
    }
}

// The received audio made into 8 kHz by sox from the same samples: its low-pass as the four
// sections of an order-8 Butterworth at 4 kHz, then every third sample from the first. The file
// holds the same samples, so it lies at the same instants as the receiver's audio.
TEST(WavRecorder, ReceivedAudioMatchesSoxsLowPassAndDecimation) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Wav.StartWavRecord());
    constexpr int kBlocks = 8;
    std::vector<std::int16_t> input;
    long n = 0;
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < kAudioPerBlock; ++i, ++n) {
            const double t = static_cast<double>(n) / 24000.0;
            const auto v = static_cast<std::int16_t>(std::lround(
                8000 * std::sin(2 * kPi * 1000 * t) + 6000 * std::sin(2 * kPi * 2700 * t)));
            input.push_back(v);
            rig.Shared->RecordBlock[i] = v;
        }
        rig.Shared->RecordCount = kAudioPerBlock;
        rig.Wav.RecordAudioBlock(true);
    }
    rig.Wav.StopWavRecord();
    TSampleFormat format;
    const std::vector<std::int16_t> recorded = ReadWavSamples(rig.Wav.FileName(), format);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kBlocks) * kWavPerBlock);

    const std::string in = (rig.Temp.Dir / "audio24k.raw").string();
    const std::string out = (rig.Temp.Dir / "sox8k.raw").string();
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(input.data()),
                static_cast<std::streamsize>(input.size() * sizeof(std::int16_t)));
    }
    // Q of each section: 1 / (2 cos((2k + 1) pi / 16)).
    const std::string cmd = "sox -D -t raw -r 24000 -e signed -b 16 -c 1 '" + in +
                            "' -t raw -r 8000 '" + out +
                            "' lowpass 4000 0.509796q lowpass 4000 0.601345q lowpass 4000 "
                            "0.899976q lowpass 4000 2.562915q downsample 3 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto bytes = ReadBytes(out);
    ASSERT_EQ(bytes.size(), recorded.size() * sizeof(std::int16_t));
    int worst = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        std::int16_t reference;
        std::memcpy(&reference, bytes.data() + 2 * i, sizeof reference);
        worst = std::max(worst, std::abs(recorded[i] - reference));
    }
    EXPECT_LE(worst, 2); // rounding: sox rounds, the recorder truncates
}

TEST(WavRecorder, TransmitBlocksContinueTheFileLimitedAndTruncated) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Wav.StartWavRecord());
    long n = 0;
    ReceiveTone(*rig.Shared, 1000, 8000, n);
    rig.Wav.RecordAudioBlock(true);
    // A transmit block: 400 microphone samples at 8 kHz, taken as they are.
    const double kNan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> mic = {40000.0, -40000.0, kNan, 1.9, -1.9, 32767.0, -32768.0, 123.0};
    rig.Shared->RecordBlock.fill(0.0);
    std::copy(mic.begin(), mic.end(), rig.Shared->RecordBlock.begin());
    rig.Wav.RecordAudioBlock(false);
    rig.Wav.RecordAudioBlock(true);
    EXPECT_EQ(ReadBytes(rig.Wav.FileName()).size(), 44u + 3 * 800u);
    rig.Wav.StopWavRecord();
    TSampleFormat format;
    const auto samples = ReadWavSamples(rig.Wav.FileName(), format);
    ASSERT_EQ(samples.size(), 1200u);
    const std::vector<std::int16_t> tx(samples.begin() + 400, samples.begin() + 408);
    EXPECT_EQ(tx, (std::vector<std::int16_t>{32767, -32767, 0, 1, -1, 32767, -32767, 123}));
}

TEST(WavRecorder, NanInTheReceivedAudioDoesNotSilenceTheRecording) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Wav.StartWavRecord());
    long n = 0;
    ReceiveTone(*rig.Shared, 1000, 8000, n);
    rig.Shared->RecordBlock[5] = std::numeric_limits<double>::quiet_NaN();
    rig.Wav.RecordAudioBlock(true);
    for (int b = 0; b < 5; ++b) {
        ReceiveTone(*rig.Shared, 1000, 8000, n);
        rig.Wav.RecordAudioBlock(true);
    }
    rig.Wav.StopWavRecord();
    TSampleFormat format;
    auto samples = ReadWavSamples(rig.Wav.FileName(), format);
    samples.erase(samples.begin(), samples.end() - 800);
    EXPECT_NEAR(ToneAmplitude(samples, 1000, 8000), 8000, 200);
}

TEST(WavRecorder, FullDiskStopsWithTheBoxAndLeavesAValidFile) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Wav.StartWavRecord());
    const std::string path = rig.Wav.FileName();
    long n = 0;
    {
        TFileSizeLimit full(44 + 2 * 800 + 300);
        for (int b = 0; b < 5; ++b) {
            ReceiveTone(*rig.Shared, 1000, 8000, n);
            rig.Wav.RecordAudioBlock(true);
        }
    }
    EXPECT_FALSE(rig.Wav.Recording());
    // The box is not shown inside the block that failed: it is posted, to show after it.
    EXPECT_TRUE(rig.Host.Boxes.Calls.empty());
    EXPECT_EQ(rig.Host.PostedErrors,
              std::vector<std::string>{RecordingWriteFailText(path, kFileTooLarge)});
    rig.Host.ShowPosted();
    EXPECT_EQ(rig.Host.Boxes.Texts(),
              std::vector<std::string>{RecordingWriteFailText(path, kFileTooLarge)});
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 2 * 800u);
    EXPECT_EQ(Le32At(bytes, 4), 36u + 1600u);
    EXPECT_EQ(Le32At(bytes, 40), 1600u);
    EXPECT_EQ(SoxInfo(path, "-s"), "800");
}

// A header that cannot be written, for either recorder: the recording never started, and the
// box says so (from the button's handler, at once); no file is left behind.
TEST(WavRecorder, FullDiskAtTheHeaderSaysTheRecordingCouldNotStart) {
    struct Row {
        const char* name;
        bool (*start)(TRecordingRig&);
        const char* file;
    };
    const Row rows[] = {
        {"WAV", [](TRecordingRig& r) { return r.Wav.StartWavRecord(); },
         "Wav/20140305_080910_14200.wav"},
        {"raw", [](TRecordingRig& r) { return r.Recorder.StartRawRecord(); },
         "Raw/20140305_080910_14212.dat"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRecordingRig rig;
        bool started = true;
        {
            TFileSizeLimit full(20);
            started = r.start(rig);
        }
        EXPECT_FALSE(started);
        EXPECT_FALSE(rig.Wav.Recording() || rig.Recorder.Recording());
        const std::string path = (rig.Temp.Dir / r.file).string();
        EXPECT_EQ(rig.Host.Boxes.Texts(),
                  std::vector<std::string>{RecordingStartFailText(path, kFileTooLarge)});
        EXPECT_TRUE(rig.Host.PostedErrors.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(rig.Host.ButtonUpdates, 0);
    }
}

TEST(WavRecorder, TwoRecordingsInOneSecondKeepBothFiles) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Wav.StartWavRecord());
    rig.Wav.RecordAudioBlock(false);
    rig.Wav.StopWavRecord();
    const std::string first = rig.Wav.FileName();
    ASSERT_TRUE(rig.Wav.StartWavRecord());
    rig.Wav.StopWavRecord();
    EXPECT_NE(rig.Wav.FileName(), first);
    EXPECT_EQ(ReadBytes(first).size(), 844u);
    EXPECT_EQ(ReadBytes(rig.Wav.FileName()).size(), 44u);
}

// A recording whose folder cannot be made, for either recorder: the box names the folder and
// the reason, nothing starts, and what stands in the way is left as it was. Each case fails for
// root too (the read-only data folder through a read-only mount where write permission does not
// bind).
TEST(WavRecorder, AFolderThatCannotBeMadeIsSaidAndNothingStarts) {
    struct Recorder {
        const char* name;
        bool (*start)(TRecordingRig&);
        const char* folder;
    };
    const Recorder recorders[] = {
        {"WAV", [](TRecordingRig& r) { return r.Wav.StartWavRecord(); }, "Wav"},
        {"raw", [](TRecordingRig& r) { return r.Recorder.StartRawRecord(); }, "Raw"},
    };
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Makes the obstacle below the data folder `data`; gives the folder the box names.
        fs::path (*make)(const fs::path& data, const char* folder);
        const char* reason; // "" the read-only folder's
        bool readOnly;      // the data folder takes no new folder
    };
    const Case cases[] = {
        {"a file in place of the folder",
         [](const fs::path& d, const char* f) {
             std::ofstream(d / f) << "keep";
             return d / f;
         },
         "Not a directory", false},
        {"the data folder is a file",
         [](const fs::path& d, const char*) {
             fs::remove(d);
             std::ofstream(d) << "keep";
             return d;
         },
         "Not a directory", false},
        {"the folder is a dangling link",
         [](const fs::path& d, const char* f) {
             fs::create_symlink(d / "gone", d / f);
             return d / f;
         },
         "it is a link to nothing", false},
        {"a read-only data folder", [](const fs::path& d, const char* f) { return d / f; }, "",
         true},
    };
    for (const Recorder& r : recorders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + c.name);
            TRecordingRig rig;
            const fs::path data = rig.Temp.Dir / "data";
            fs::create_directory(data);
            const fs::path named = c.make(data, r.folder);
            rig.Host.Folder = data;
            const auto before = FolderListing(rig.Temp.Dir);
            // The start and what it showed, as one text.
            auto start = [&] {
                const bool started = r.start(rig);
                std::string out =
                    started || rig.Wav.Recording() || rig.Recorder.Recording() ? "started" : "";
                for (const std::string& box : rig.Host.Boxes.Texts())
                    out += box + "\n";
                if (!rig.Host.PostedErrors.empty() || !rig.Host.StatusLog.empty() ||
                    rig.Host.ButtonUpdates != 0)
                    out += "and more";
                return out;
            };
            std::string got, reason = c.reason;
            if (c.readOnly) {
                TReadOnlyFolder ro(data);
                if (!ro.Usable())
                    GTEST_SKIP() << ro.WhyNot();
                reason = ro.Reason();
                got = ro.RunInChild(start);
            } else {
                got = start();
            }
            EXPECT_EQ(got, RecordingFolderFailText(named.string(), reason) + "\n");
            EXPECT_EQ(FolderListing(rig.Temp.Dir), before);
        }
    }
}

// The data folder is made by the first recording that needs it, with the folders above it.
TEST(WavRecorder, AMissingDataFolderIsMadeForTheFirstRecording) {
    TRecordingRig rig;
    rig.Host.Folder = rig.Temp.Dir / "share" / "rvvesk";
    ASSERT_TRUE(rig.Wav.StartWavRecord());
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    rig.Wav.StopWavRecord();
    rig.Recorder.StopRawRecord();
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.Wav.FileName()));
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.Recorder.RawFileName()));
    EXPECT_EQ(std::filesystem::path(rig.Wav.FileName()).parent_path(), rig.Host.Folder / "Wav");
    EXPECT_TRUE(rig.Host.Boxes.Calls.empty());
}

} // namespace
