// The raw I/Q header byte by byte, and the recorder: file name, size and block count after each
// block, the status clock, a file cut anywhere still readable, a full disk, the count patch past
// 2 GiB, two recordings in one second.
#include <gtest/gtest.h>

#include <filesystem>

#include "recording/raw_iq_format.h"
#include "recording/recording_files.h"
#include "recording_rig.h"
#include "tests/support/private_mount.h"

namespace {

const std::vector<std::uint8_t> kDefaultHeader = {
    'R',  'V',  '-',  'S',  'D',  'R',              // magic
    0x01, 0x00,                                     // version 1, 48 000 samples per second
    '0',  '8',  '0',  '9',  '1',  '0',              // 08:09:10
    0x00, 0x00, 0xD8, 0xDB, 0xA0,                   // dial 14 212 000 Hz
    0x01, 0x2E, 0xE0,                               // offset -12 000 Hz
    0x04, 0x01, 0x1E, 0x00, 0x03, 0x3C, 0x01, 0x01, // USB, 2.7k, 30, 3k, 3, 60, Middle, 10 Hz
    0x00, 0x00, 0x00, 0x00,                         // block count
};

TEST(RawIqHeader, DefaultsAtAKnownTimeGiveTheFixtureBytes) {
    MainWindowState s;
    const std::tm t =
        LocalTimeOf(std::chrono::system_clock::to_time_t(LocalClock(2014, 3, 5, 8, 9, 10)));
    const auto h = BuildRawIqHeader(s, t);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.end()), kDefaultHeader);
}

TEST(RawIqHeader, OffsetSignAndMagnitude) {
    MainWindowState s;
    const std::tm t{};
    s.FreqIQ = 250;
    auto h = BuildRawIqHeader(s, t);
    EXPECT_EQ(h[19], 0);
    EXPECT_EQ(h[20], 0x00);
    EXPECT_EQ(h[21], 0xFA);
    // Read back, every field comes out as written.
    TRawIqHeader r;
    ASSERT_EQ(ReadRawIqHeader(kDefaultHeader.data(), kDefaultHeader.size(), r), TRawRefusal::None);
    EXPECT_EQ(r.FreqVesk, 14212000u);
    EXPECT_EQ(r.FreqIQ, -12000);
    EXPECT_EQ(r.Mode, MODE_USB);
    EXPECT_EQ(r.USerIFBW, 30);
    EXPECT_EQ(r.UserAFH, 60);
    EXPECT_EQ(r.STEP, 1);
    EXPECT_EQ(StartTicksOf(r.StartTime), (8u * 3600 + 9 * 60 + 10) * 20);
}

TEST(RawIqHeader, ClockTexts) {
    struct Row {
        std::uint32_t ticks;
        bool wrap;
        const char* text;
    };
    for (const Row& r :
         {Row{19, false, "I/Q Rec : 00:00:00"}, Row{20, false, "I/Q Rec : 00:00:01"},
          Row{72000, false, "I/Q Rec : 01:00:00"}, Row{24 * 72000, false, "I/Q Rec : 24:00:00"},
          Row{24 * 72000 + 20, true, "I/Q Rec : 00:00:01"}}) {
        char out[48];
        TicksToClockText(r.ticks, "I/Q Rec : ", r.wrap, out, sizeof out);
        EXPECT_STREQ(out, r.text) << r.ticks;
    }
}

TEST(RawRecorder, NameHeaderSizeAndCountAfterEachBlock) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    const std::string path = rig.RawPath("20140305_080910_14212.dat");
    EXPECT_EQ(rig.Recorder.RawFileName(), path);
    EXPECT_EQ(rig.Host.Status, "I/Q Rec : 00:00:00");
    EXPECT_EQ(ReadBytes(path), kDefaultHeader);
    // After each block the file on disk is complete: size and count of blocks before the last.
    for (int n = 1; n <= 21; ++n) {
        const auto block = NumberedBlock(n);
        rig.Recorder.WriteRawBlock(block.data());
        const auto bytes = ReadBytes(path);
        ASSERT_EQ(bytes.size(), 34u + 9600u * n);
        EXPECT_EQ(Le32At(bytes, 30), static_cast<std::uint32_t>(n - 1));
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 9600, bytes.end()), BlockBytes(block));
        EXPECT_EQ(rig.Host.Status, n <= 20 ? "I/Q Rec : 00:00:00" : "I/Q Rec : 00:00:01");
        if (n == 1) {
            EXPECT_EQ(bytes.size(), 9634u);
        }
        if (n == 20) {
            EXPECT_EQ(bytes.size(), 192034u);
        }
    }
    // The panel changed once in 21 blocks; the stop clears it and writes nothing more.
    EXPECT_EQ(rig.Host.StatusLog,
              (std::vector<std::string>{"I/Q Rec : 00:00:00", "I/Q Rec : 00:00:01"}));
    rig.Recorder.ToolButton47Click();
    EXPECT_FALSE(rig.Recorder.Recording());
    EXPECT_EQ(rig.Host.Status, "");
    EXPECT_EQ(ReadBytes(path).size(), 34u + 9600u * 21);
    EXPECT_TRUE(rig.Host.Boxes.Calls.empty());
}

TEST(RawRecorder, RecordingReadsBackThroughThePlayerBlockForBlock) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    constexpr int kBlocks = 6;
    for (int n = 0; n < kBlocks; ++n)
        rig.Recorder.WriteRawBlock(NumberedBlock(n).data());
    rig.Recorder.StopRawRecord();
    rig.Form.RawLoop = false;
    ASSERT_TRUE(rig.Player.StartRawPlay(rig.Recorder.RawFileName()));
    for (int i = 0; i < 20 && rig.Player.Playing(); ++i)
        rig.Player.PlayRawBlock();
    // The count holds one less than the blocks written: the last block is not played.
    ASSERT_EQ(rig.Host.Blocks.size(), static_cast<std::size_t>(kBlocks - 1));
    for (int n = 0; n < kBlocks - 1; ++n)
        EXPECT_EQ(rig.Host.Blocks[n], NumberedBlock(n)) << n;
}

TEST(RawRecorder, FileCutAtAnyPointStillPlaysWholeBlocksOnly) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    for (int n = 0; n < 4; ++n)
        rig.Recorder.WriteRawBlock(NumberedBlock(n).data());
    rig.Recorder.StopRawRecord();
    const auto full = ReadBytes(rig.Recorder.RawFileName());
    rig.Form.RawLoop = false;
    // Cut after the header, inside a block, at a block's edge: the cut is the end of the data.
    for (std::size_t cut : {34u, 34u + 100u, 34u + 9600u, 34u + 2 * 9600u + 1}) {
        const std::string cutPath = rig.Temp.Path("cut.dat");
        WriteBytes(cutPath, std::vector<std::uint8_t>(full.begin(), full.begin() + cut));
        rig.Host.Blocks.clear();
        ASSERT_TRUE(rig.Player.StartRawPlay(cutPath)) << cut;
        for (int i = 0; i < 10 && rig.Player.Playing(); ++i)
            rig.Player.PlayRawBlock();
        EXPECT_FALSE(rig.Player.Playing()) << cut;
        ASSERT_FALSE(rig.Host.Blocks.empty());
        const std::size_t whole = (cut - 34) / 9600;
        for (std::size_t n = 0; n < whole; ++n)
            EXPECT_EQ(rig.Host.Blocks[n], NumberedBlock(static_cast<int>(n))) << cut;
        // The block the cut ends in is played with its missing part silent.
        if (whole < rig.Host.Blocks.size()) {
            const auto& last = rig.Host.Blocks[whole];
            const std::size_t have = ((cut - 34) % 9600 + 1) / 2; // a half sample counts
            for (std::size_t i = have; i < last.size(); ++i)
                ASSERT_EQ(last[i], 0) << cut;
        }
    }
}

TEST(RawRecorder, TwoRecordingsInOneSecondKeepBothFiles) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    rig.Recorder.WriteRawBlock(NumberedBlock(1).data());
    rig.Recorder.StopRawRecord();
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    rig.Recorder.StopRawRecord();
    EXPECT_EQ(rig.Recorder.RawFileName(), rig.RawPath("20140305_080910_14212_2.dat"));
    EXPECT_EQ(ReadBytes(rig.RawPath("20140305_080910_14212.dat")).size(), 9634u);
    EXPECT_EQ(ReadBytes(rig.RawPath("20140305_080910_14212_2.dat")).size(), 34u);
}

TEST(RawRecorder, FullDiskStopsWithTheBoxAndKeepsEveryWholeBlock) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    const std::string path = rig.Recorder.RawFileName();
    {
        TFileSizeLimit full(34 + 3 * 9600 + 100);
        for (int n = 0; n < 6; ++n)
            rig.Recorder.WriteRawBlock(NumberedBlock(n).data());
    }
    EXPECT_FALSE(rig.Recorder.Recording());
    // The box waits for the block handler to end: no block runs inside it.
    EXPECT_TRUE(rig.Host.Boxes.Calls.empty());
    EXPECT_EQ(rig.Host.PostedErrors,
              std::vector<std::string>{RecordingWriteFailText(path, kFileTooLarge)});
    rig.Host.ShowPosted();
    EXPECT_EQ(rig.Host.Boxes.Texts(),
              std::vector<std::string>{RecordingWriteFailText(path, kFileTooLarge)});
    EXPECT_EQ(rig.Host.Status, "");
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 34u + 3 * 9600u);
    EXPECT_EQ(Le32At(bytes, 30), 2u);
    // The file plays its whole blocks.
    rig.Form.RawLoop = false;
    ASSERT_TRUE(rig.Player.StartRawPlay(path));
    for (int i = 0; i < 10 && rig.Player.Playing(); ++i)
        rig.Player.PlayRawBlock();
    ASSERT_EQ(rig.Host.Blocks.size(), 2u);
    EXPECT_EQ(rig.Host.Blocks[1], NumberedBlock(1));
}

// A disk that really fills (a small file system of the test's own, where one can be mounted):
// either recorder stops with the box giving the disk's reason, and its file keeps its whole
// blocks.
TEST(RawRecorder, ARealFullDiskStopsEitherRecorderWithItsReason) {
    struct Row {
        const char* name;
        bool (*start)(TRecordingRig&);
        void (*block)(TRecordingRig&);
        const std::string& (*file)(TRecordingRig&);
    };
    const Row rows[] = {
        {"raw", [](TRecordingRig& r) { return r.Recorder.StartRawRecord(); },
         [](TRecordingRig& r) { r.Recorder.WriteRawBlock(NumberedBlock(1).data()); },
         [](TRecordingRig& r) -> const std::string& { return r.Recorder.RawFileName(); }},
        {"WAV", [](TRecordingRig& r) { return r.Wav.StartWavRecord(); },
         [](TRecordingRig& r) { r.Wav.RecordAudioBlock(false); },
         [](TRecordingRig& r) -> const std::string& { return r.Wav.FileName(); }},
    };
    constexpr std::size_t kDiskBytes = 64 * 1024;
    constexpr int kMaxBlocks = 1000; // far more than the disk takes
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRecordingRig rig;
        auto smallDisk = [&] {
            return EnterPrivateMounts() && MountSmallDisk(rig.Temp.Dir, kDiskBytes);
        };
        if (RunInChild(smallDisk, [] { return std::string("mounted"); }) != "mounted")
            GTEST_SKIP() << "a small file system cannot be mounted here";
        const std::string got = RunInChild(smallDisk, [&] {
            if (!r.start(rig))
                return std::string("not started");
            for (int n = 0; n < kMaxBlocks && (rig.Recorder.Recording() || rig.Wav.Recording());
                 ++n)
                r.block(rig);
            rig.Host.ShowPosted();
            std::string out = r.file(rig) + "\n";
            for (const std::string& box : rig.Host.Boxes.Texts())
                out += box + "\n";
            return out;
        });
        const std::string path = got.substr(0, got.find('\n'));
        EXPECT_EQ(got, path + "\n" + RecordingWriteFailText(path, std::strerror(ENOSPC)) + "\n");
    }
}

TEST(RawRecorder, CountPatchAndAppendWorkPastTwoGibibytes) {
    TRecordingRig rig;
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    const std::string path = rig.Recorder.RawFileName();
    rig.Recorder.WriteRawBlock(NumberedBlock(0).data());
    // A sparse file of 2 GiB + the header stands for three hours of recording.
    constexpr std::uintmax_t kBig = (std::uintmax_t{1} << 31) + 34;
    std::filesystem::resize_file(path, kBig);
    ASSERT_EQ(std::fseek(rig.Form.RawRecFile, 0, SEEK_END), 0);
    rig.Recorder.WriteRawBlock(NumberedBlock(1).data());
    rig.Recorder.WriteRawBlock(NumberedBlock(2).data());
    rig.Recorder.StopRawRecord();
    EXPECT_EQ(std::filesystem::file_size(path), kBig + 2 * 9600);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::uint8_t count[4];
    ASSERT_EQ(std::fseek(f, 30, SEEK_SET), 0);
    ASSERT_EQ(std::fread(count, 1, 4, f), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(count, count + 4), (std::vector<std::uint8_t>{2, 0, 0, 0}));
    std::vector<std::uint8_t> last(9600);
    ASSERT_EQ(std::fseek(f, static_cast<long>(kBig + 9600), SEEK_SET), 0);
    ASSERT_EQ(std::fread(last.data(), 1, last.size(), f), last.size());
    std::fclose(f);
    EXPECT_EQ(last, BlockBytes(NumberedBlock(2)));
    EXPECT_TRUE(rig.Host.Boxes.Calls.empty());
    std::filesystem::remove(path);
}

TEST(RawRecorder, IdleRecorderIgnoresBlocksAndAPlayingFileLocksItOut) {
    TRecordingRig rig;
    rig.Recorder.WriteRawBlock(NumberedBlock(0).data());
    EXPECT_FALSE(std::filesystem::exists(rig.Temp.Dir / "Raw"));
    EXPECT_EQ(rig.Host.ButtonUpdates, 0);
    // A file plays: the record button does nothing.
    const std::string path = rig.Temp.Path("play.dat");
    auto file = kDefaultHeader;
    const auto block = BlockBytes(NumberedBlock(0));
    file.insert(file.end(), block.begin(), block.end());
    WriteBytes(path, file);
    ASSERT_TRUE(rig.Player.StartRawPlay(path));
    rig.Recorder.ToolButton47Click();
    EXPECT_FALSE(rig.Recorder.Recording());
    EXPECT_FALSE(std::filesystem::exists(rig.Temp.Dir / "Raw"));
}

} // namespace
