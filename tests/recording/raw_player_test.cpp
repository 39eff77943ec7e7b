// The raw I/Q player: the refusals with their texts and nothing changed, the file's settings in
// force while it plays and the user's back at its end (stop button and window close), blocks per
// pass, the loop and its clock, version 0 and its end marker, hostile headers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "recording/raw_iq_format.h"
#include "recording/recording_files.h"
#include "recording_rig.h"

namespace {

// A version-1 header for the options of s at hh:mm:ss with the given block count.
std::vector<std::uint8_t> Header(const MainWindowState& s, int hh, int mm, int ss,
                                 std::uint32_t count) {
    std::tm t{};
    t.tm_hour = hh;
    t.tm_min = mm;
    t.tm_sec = ss;
    const auto h = BuildRawIqHeader(s, t);
    std::vector<std::uint8_t> out(h.begin(), h.end());
    for (int i = 0; i < 4; ++i)
        out[30 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    return out;
}

void Append(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& more) {
    file.insert(file.end(), more.begin(), more.end());
}

// A file of the header and `blocks` numbered blocks.
std::vector<std::uint8_t> RawFile(std::vector<std::uint8_t> header, int blocks) {
    for (int n = 0; n < blocks; ++n)
        Append(header, BlockBytes(NumberedBlock(n)));
    return header;
}

// The receiver settings a playback may change, for "nothing changed" comparisons.
std::vector<int> Settings(const MainWindowState& s) {
    return {s.FreqVesk, s.FreqIQ,  s.Mode,    s.RadioMode, s.IF_BW, s.USerIFBW,
            s.AF_FIL,   s.UserAFL, s.UserAFH, s.AGC,       s.STEP,  s.DragTune};
}

void PlayToEnd(TRecordingRig& rig, int bound = 50) {
    for (int i = 0; i < bound && rig.Player.Playing(); ++i)
        rig.Player.PlayRawBlock();
}

TEST(RawPlayer, RefusedFilesShowTheirTextAndChangeNothing) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* box; // nullptr: accepted
    };
    MainWindowState defaults;
    const auto good = Header(defaults, 1, 2, 3, 2);
    auto with = [&](int at, std::uint8_t value) {
        auto h = RawFile(good, 2);
        h[at] = value;
        return h;
    };
    const std::vector<Row> rows = {
        {"other magic", with(0, 'X'), kRawNotVeskText},
        {"version 2", with(6, 2), kRawFormatText},
        {"rate code 1", with(7, 1), kRawRateText},
        {"rate code 127", with(7, 127), kRawRateText},
        {"seven bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 7), kRawNotVeskText},
        {"empty", {}, kRawNotVeskText},
        {"header cut at 33", std::vector<std::uint8_t>(good.begin(), good.begin() + 33),
         kRawFormatText},
        {"version 0 cut at 18",
         [&] {
             auto h = std::vector<std::uint8_t>(good.begin(), good.begin() + 18);
             h[6] = 0;
             return h;
         }(),
         kRawFormatText},
        {"dial FF x 5",
         [&] {
             auto h = RawFile(good, 2);
             for (int i = 14; i < 19; ++i)
                 h[i] = 0xFF;
             return h;
         }(),
         kRawFormatText},
        {"rate code 128", with(7, 128), nullptr},
        {"rate code 255", with(7, 255), nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRecordingRig rig;
        const std::string path = rig.Temp.Path("file.dat");
        WriteBytes(path, r.bytes);
        const auto before = Settings(rig.Form);
        const bool played = rig.Player.StartRawPlay(path);
        EXPECT_EQ(rig.Host.CaptureStops, 1);
        if (r.box != nullptr) {
            EXPECT_FALSE(played);
            EXPECT_FALSE(rig.Player.Playing());
            using TCalls = std::vector<TRecordingNotifier::Call>;
            const TCalls box = {{TRecordingNotifier::Kind::Error, r.box}};
            EXPECT_EQ(rig.Host.Boxes.Calls, box);
            EXPECT_TRUE(rig.Host.CaptureRunning);
            EXPECT_EQ(Settings(rig.Form), before);
            EXPECT_EQ(rig.Host.Applies + rig.Host.DialDrops + rig.Host.ButtonUpdates, 0);
            EXPECT_TRUE(rig.Host.StatusLog.empty());
            EXPECT_TRUE(rig.Host.Blocks.empty());
        } else {
            EXPECT_TRUE(played);
            EXPECT_TRUE(rig.Host.Boxes.Calls.empty());
            EXPECT_FALSE(rig.Host.CaptureRunning);
        }
    }
}

// Only a dial the radio can have is taken from a header: a dial outside its range would be
// tuned to nothing and its sums with an offset could leave the 32-bit members.
TEST(RawPlayer, DialsOutsideTheRadiosRangeAreRefusedWithNothingChanged) {
    struct Row {
        const char* name;
        std::uint64_t dial;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"0", 0, false},
        {"29 999", 29999, false},
        {"30 000", 30000, true},
        {"34 999 990", 34999990, true},
        {"34 999 991", 34999991, false},
        {"2^31 - 1", 0x7FFFFFFF, false},
    };
    for (const int version : {1, 0}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + ", version " + std::to_string(version));
            TRecordingRig rig;
            MainWindowState file;
            file.FreqIQ = 24000;
            auto bytes = RawFile(Header(file, 0, 0, 0, 2), 2);
            for (int k = 0; k < 5; ++k)
                bytes[kRawDialAt + k] = static_cast<std::uint8_t>(r.dial >> (8 * (4 - k)));
            if (version == 0)
                bytes[kRawVersionAt] = 0;
            const std::string path = rig.Temp.Path("dial.dat");
            WriteBytes(path, bytes);
            const auto before = Settings(rig.Form);
            EXPECT_EQ(rig.Player.StartRawPlay(path), r.accepted);
            if (r.accepted) {
                EXPECT_EQ(rig.Form.FreqVesk, static_cast<int>(r.dial));
                EXPECT_EQ(rig.Form.OperatingFreq(),
                          static_cast<int>(r.dial) + (version == 1 ? 24000 : -12000));
                EXPECT_TRUE(rig.Host.Boxes.Calls.empty());
                continue;
            }
            using TCalls = std::vector<TRecordingNotifier::Call>;
            EXPECT_EQ(rig.Host.Boxes.Calls,
                      (TCalls{{TRecordingNotifier::Kind::Error, kRawFormatText}}));
            EXPECT_EQ(Settings(rig.Form), before);
            EXPECT_TRUE(rig.Host.CaptureRunning);
            EXPECT_TRUE(rig.Host.Blocks.empty());
        }
    }
}

// The header bytes at both sides of each limit: mode 4 is USB and 5 leaves the mode in force,
// only a sign byte of exactly 1 makes the offset negative, step 8 is 20 kHz and 9 leaves the
// step in force.
TEST(RawPlayer, HeaderBytesAtBothSidesOfTheirLimits) {
    struct Row {
        const char* name;
        int at;
        std::uint8_t value;
        int mode, freqIq, step; // as in force while the file plays
    };
    MainWindowState file;
    file.Mode = MODE_AM;
    file.FreqIQ = 1000;
    file.STEP = 2;
    MainWindowState user;
    user.Mode = MODE_LSB;
    user.STEP = 6;
    const std::vector<Row> rows = {
        {"mode 4", kRawOptionsAt, 4, MODE_USB, 1000, 2},
        {"mode 5", kRawOptionsAt, 5, MODE_LSB, 1000, 2},
        {"sign 1", kRawIqSignAt, 1, MODE_AM, -1000, 2},
        {"sign 2", kRawIqSignAt, 2, MODE_AM, 1000, 2},
        {"step 8", kRawOptionsAt + 7, 8, MODE_AM, 1000, 8},
        {"step 9", kRawOptionsAt + 7, 9, MODE_AM, 1000, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRecordingRig rig;
        rig.Form.Mode = rig.Form.RadioMode = user.Mode;
        rig.Form.STEP = user.STEP;
        auto bytes = RawFile(Header(file, 0, 0, 0, 2), 2);
        bytes[static_cast<std::size_t>(r.at)] = r.value;
        const std::string path = rig.Temp.Path("limits.dat");
        WriteBytes(path, bytes);
        ASSERT_TRUE(rig.Player.StartRawPlay(path));
        EXPECT_EQ(rig.Form.Mode, r.mode);
        EXPECT_EQ(rig.Form.RadioMode, r.mode);
        EXPECT_EQ(rig.Form.FreqIQ, r.freqIq);
        EXPECT_EQ(rig.Form.STEP, r.step);
        rig.Player.EndRawPlay(false);
        EXPECT_EQ(rig.Form.Mode, user.Mode);
        EXPECT_EQ(rig.Form.STEP, user.STEP);
    }
}

// A chosen file that cannot be opened is said in a box with its name and the reason; nothing is
// read from a FIFO (nothing waits for a writer), and the receiver runs on the live input again.
TEST(RawPlayer, FilesThatCannotBeOpenedAreSaidAndChangeNothing) {
    struct Row {
        const char* name;
        std::string path;
        const char* reason;
    };
    TRecordingRig rig;
    const std::string fifo = rig.Temp.Path("pipe.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = rig.Temp.Path("dangling.dat");
    std::filesystem::create_symlink(rig.Temp.Path("gone.dat"), dangling);
    std::vector<Row> rows = {
        {"missing", rig.Temp.Path("none.dat"), "No such file or directory"},
        {"FIFO", fifo, "it is not a regular file"},
        {"folder", rig.Temp.Dir.string(), "it is not a regular file"},
        {"dangling link", dangling, "No such file or directory"},
    };
    // Root reads any file; a file without read permission fails only for others.
    const std::string locked = rig.Temp.Path("locked.dat");
    WriteBytes(locked, RawFile(Header(MainWindowState{}, 1, 2, 3, 1), 1));
    if (geteuid() != 0 && chmod(locked.c_str(), 0) == 0)
        rows.push_back({"no read permission", locked, "Permission denied"});
    const auto before = Settings(rig.Form);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rig.Host.Boxes.Calls.clear();
        const int starts = rig.Host.CaptureStarts;
        EXPECT_FALSE(rig.Player.StartRawPlay(r.path));
        EXPECT_EQ(rig.Host.Boxes.Texts(),
                  std::vector<std::string>{PlayOpenFailText(r.path, r.reason)});
        EXPECT_FALSE(rig.Player.Playing());
        EXPECT_TRUE(rig.Host.CaptureRunning);
        EXPECT_EQ(rig.Host.CaptureStarts, starts + 1);
        EXPECT_EQ(Settings(rig.Form), before);
        EXPECT_TRUE(rig.Host.StatusLog.empty());
    }
}

TEST(RawPlayer, FileSettingsInForceWhilePlayingAndUsersBackAtStop) {
    TRecordingRig rig;
    MainWindowState file;
    file.FreqVesk = 7100000;
    file.FreqIQ = 5000;
    file.Mode = MODE_LSB;
    file.IF_BW = 4;
    file.USerIFBW = 25;
    file.AF_FIL = 2;
    file.UserAFL = 5;
    file.UserAFH = 40;
    file.AGC = 2;
    file.STEP = 5;
    const std::string path = rig.Temp.Path("file.dat");
    WriteBytes(path, RawFile(Header(file, 12, 0, 0, 3), 4));
    rig.Form.DragTune = true;
    const auto user = Settings(rig.Form);
    rig.Host.ChosenFile = path;
    rig.Player.ToolButton48Click();
    ASSERT_TRUE(rig.Player.Playing());
    // The file's values, made effective once; the radio is never told the dial.
    EXPECT_EQ(Settings(rig.Form),
              (std::vector<int>{7100000, 5000, MODE_LSB, MODE_LSB, 4, 25, 2, 5, 40, 2, 5, false}));
    EXPECT_EQ(rig.Form.IfBwHz, 2500);
    EXPECT_EQ(rig.Host.Applies, 1);
    EXPECT_EQ(rig.Host.DialDrops, 1);
    EXPECT_EQ(rig.Host.Clamps, 1);
    EXPECT_EQ(rig.Host.KeyClears, 1);
    EXPECT_FALSE(rig.Host.CaptureRunning);
    EXPECT_EQ(rig.Host.StatusLog,
              (std::vector<std::string>{"I/Q Play : 00:00:00", "I/Q Play : 12:00:00"}));
    ASSERT_EQ(rig.Host.Blocks.size(), 1u); // the first step ran at once
    EXPECT_EQ(rig.Host.BlockDials[0], 7100000);
    // The stop button puts back everything the file replaced.
    rig.Player.ToolButton48Click();
    EXPECT_FALSE(rig.Player.Playing());
    EXPECT_EQ(Settings(rig.Form), [&] {
        auto v = user;
        v.back() = false; // DragTune ends with the playback
        return v;
    }());
    EXPECT_EQ(rig.Form.IfBwHz, 2700);
    EXPECT_EQ(rig.Host.Applies, 2);
    EXPECT_EQ(rig.Host.PlaybackResets, 1);
    EXPECT_EQ(rig.Host.RadioSyncs, 1); // the radio gets what changed while the file played
    EXPECT_TRUE(rig.Host.CaptureRunning);
    EXPECT_EQ(rig.Host.Status, "");
    EXPECT_EQ(rig.Host.KeyClears, 2);
    // Steps that arrive after the stop (buffers returned by the reset) do nothing.
    rig.Player.PlayRawBlock();
    EXPECT_EQ(rig.Host.Blocks.size(), 1u);
}

TEST(RawPlayer, WindowClosePutsBackTheUsersValuesWithoutApplying) {
    TRecordingRig rig;
    MainWindowState file;
    file.FreqVesk = 3500000;
    file.Mode = MODE_AM;
    file.STEP = 8;
    const std::string path = rig.Temp.Path("file.dat");
    WriteBytes(path, RawFile(Header(file, 0, 0, 0, 5), 5));
    const auto user = Settings(rig.Form);
    ASSERT_TRUE(rig.Player.StartRawPlay(path));
    rig.Player.CloseForExit();
    EXPECT_FALSE(rig.Player.Playing());
    EXPECT_EQ(rig.Form.RawPlayFile, nullptr);
    EXPECT_EQ(Settings(rig.Form), user);
    EXPECT_EQ(rig.Host.Applies, 1); // only the start's
}

TEST(RawPlayer, PlaysTheCountPerPassThenLoopsWithItsClockFromTheStart) {
    TRecordingRig rig;
    rig.Host.Clock = LocalClock(2014, 3, 5, 23, 59, 59);
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    constexpr int kBlocks = 25;
    for (int n = 0; n < kBlocks; ++n)
        rig.Recorder.WriteRawBlock(NumberedBlock(n).data());
    rig.Recorder.StopRawRecord();
    rig.Host.StatusLog.clear();
    rig.Form.RawLoop = true;
    ASSERT_TRUE(rig.Player.StartRawPlay(rig.Recorder.RawFileName()));
    for (int i = 1; i < 2 * (kBlocks - 1) + 1; ++i)
        rig.Player.PlayRawBlock();
    ASSERT_TRUE(rig.Player.Playing());
    // Two passes of 24 blocks each, and the first block of a third.
    ASSERT_EQ(rig.Host.Blocks.size(), 2u * (kBlocks - 1) + 1);
    for (std::size_t i = 0; i < rig.Host.Blocks.size(); ++i)
        ASSERT_EQ(rig.Host.Blocks[i], NumberedBlock(static_cast<int>(i % (kBlocks - 1)))) << i;
    // The clock passes midnight and starts again with each pass.
    EXPECT_EQ(rig.Host.StatusLog,
              (std::vector<std::string>{"I/Q Play : 00:00:00", "I/Q Play : 23:59:59",
                                        "I/Q Play : 00:00:00", "I/Q Play : 23:59:59",
                                        "I/Q Play : 00:00:00", "I/Q Play : 23:59:59"}));
    EXPECT_EQ(rig.Host.CaptureStarts, 0);
}

// At the natural end the blocks still queued play out (only the stop button drops them), and
// the radio is brought back to the window either way.
TEST(RawPlayer, TheNaturalEndLetsTheQueuedBlocksPlayOut) {
    TRecordingRig rig;
    const std::string path = rig.Temp.Path("file.dat");
    WriteBytes(path, RawFile(Header(MainWindowState{}, 0, 0, 0, 4), 5));
    rig.Form.RawLoop = false;
    ASSERT_TRUE(rig.Player.StartRawPlay(path));
    PlayToEnd(rig);
    EXPECT_FALSE(rig.Player.Playing());
    EXPECT_EQ(rig.Host.Blocks.size(), 4u);
    EXPECT_EQ(rig.Host.PlaybackResets, 0);
    EXPECT_EQ(rig.Host.RadioSyncs, 1);
    EXPECT_TRUE(rig.Host.CaptureRunning);
    // A loop does not end the playback: nothing is reset or sent.
    rig.Form.RawLoop = true;
    ASSERT_TRUE(rig.Player.StartRawPlay(path));
    PlayToEnd(rig, 9);
    EXPECT_TRUE(rig.Player.Playing());
    EXPECT_EQ(rig.Host.PlaybackResets, 0);
    EXPECT_EQ(rig.Host.RadioSyncs, 1);
}

TEST(RawPlayer, CountZeroPlaysOneBlockPerPass) {
    TRecordingRig rig;
    const std::string path = rig.Temp.Path("file.dat");
    WriteBytes(path, RawFile(Header(MainWindowState{}, 0, 0, 0, 0), 3));
    rig.Form.RawLoop = false;
    ASSERT_TRUE(rig.Player.StartRawPlay(path));
    EXPECT_FALSE(rig.Player.Playing());
    ASSERT_EQ(rig.Host.Blocks.size(), 1u);
    EXPECT_EQ(rig.Host.Blocks[0], NumberedBlock(0));
    // The last block was played after the restore: with the user's dial.
    EXPECT_EQ(rig.Host.BlockDials[0], MainWindowState{}.FreqVesk);
}

TEST(RawPlayer, VersionZeroEndsAtItsMarkerInsideABlockAndRestoresOnlyTheDial) {
    // A 19-byte header at 10:00:00, a block and a half of data, the marker, then bytes that
    // must never be played.
    std::vector<std::uint8_t> file = {'R', 'V', '-', 'S', 'D', 'R', 0,    0,    '1', '0',
                                      '0', '0', '0', '0', 0,   0,   0x6B, 0x49, 0x30}; // 7 031 088
    Append(file, BlockBytes(NumberedBlock(0)));
    const auto half = BlockBytes(NumberedBlock(1));
    Append(file, std::vector<std::uint8_t>(half.begin(), half.begin() + 4800));
    Append(file, std::vector<std::uint8_t>(RawEndMarker.begin(), RawEndMarker.end()));
    Append(file, BlockBytes(NumberedBlock(9)));
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "once");
        TRecordingRig rig;
        const std::string path = rig.Temp.Path("v0.dat");
        WriteBytes(path, file);
        rig.Form.RawLoop = loop;
        rig.Form.FreqIQ = 1234;
        ASSERT_TRUE(rig.Player.StartRawPlay(path));
        EXPECT_EQ(rig.Player.PlayVersion(), 0);
        EXPECT_EQ(rig.Form.FreqVesk, 0x6B4930);
        EXPECT_EQ(rig.Host.Applies, 0);
        rig.Player.PlayRawBlock();
        rig.Player.PlayRawBlock();
        ASSERT_EQ(rig.Host.Blocks.size(), loop ? 3u : 2u); // once: the third step does nothing
        EXPECT_EQ(rig.Host.Blocks[0], NumberedBlock(0));
        auto expect = NumberedBlock(1);
        std::fill(expect.begin() + 2400, expect.end(), 0);
        EXPECT_EQ(rig.Host.Blocks[1], expect);
        if (loop) {
            EXPECT_TRUE(rig.Player.Playing());
            EXPECT_EQ(rig.Host.Blocks[2], NumberedBlock(0)); // back to offset 19
            EXPECT_EQ(rig.Host.Status, "I/Q Play : 10:00:00");
        } else {
            EXPECT_FALSE(rig.Player.Playing());
            EXPECT_EQ(rig.Form.FreqVesk, MainWindowState{}.FreqVesk);
            EXPECT_EQ(rig.Form.FreqIQ, 1234);
            EXPECT_EQ(rig.Host.Applies, 0);
        }
    }
}

TEST(RawPlayer, HostileHeadersPlayFiniteAudioWithOptionsInRangeAndStopAtTheEnd) {
    struct Row {
        const char* name;
        int at;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Row> rows = {
        {"mode 9", 22, {9}},
        {"step 200", 29, {200}},
        {"user IF bandwidth 0", 24, {0}},
        {"user IF bandwidth 255 in AM", 22, {0, 4, 255}},
        {"AF edges equal", 25, {2, 50, 50}},
        {"AF edges falling", 25, {2, 200, 1}},
        {"IF, AF and AGC choices 255", 23, {255, 30, 255, 3, 60, 255}},
        {"offset +65535", 19, {0, 0xFF, 0xFF}},
        {"offset -65535", 19, {1, 0xFF, 0xFF}},
        {"count 2^32 - 1", 30, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    const double kPi = std::numbers::pi;
    std::vector<std::int16_t> tone(kBlockSamples);
    for (int j = 0; j < kFramesPerBlock; ++j) {
        tone[2 * j] = static_cast<std::int16_t>(8000 * std::sin(2 * kPi * 3000.0 * j / 48000));
        tone[2 * j + 1] = static_cast<std::int16_t>(8000 * std::cos(2 * kPi * 3000.0 * j / 48000));
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRecordingRig rig;
        auto file = Header(MainWindowState{}, 0, 0, 0, 2);
        std::copy(r.bytes.begin(), r.bytes.end(), file.begin() + r.at);
        Append(file, BlockBytes(tone));
        Append(file, BlockBytes(tone));
        const std::string path = rig.Temp.Path("hostile.dat");
        WriteBytes(path, file);
        rig.Receiver.RunReceiver = true;
        rig.Form.GainPos = 150;
        ApplyAfGain(*rig.Receiver.Ctx);
        rig.Form.RawLoop = false;
        ASSERT_TRUE(rig.Player.StartRawPlay(path));
        const MainWindowState& s = rig.Form;
        EXPECT_TRUE(s.Mode >= 0 && s.Mode < kModeCount);
        EXPECT_TRUE(s.STEP >= 0 && s.STEP < kStepCount);
        EXPECT_TRUE(s.USerIFBW >= 1 && s.USerIFBW <= 200);
        EXPECT_LT(s.UserAFL, s.UserAFH);
        EXPECT_LE(std::abs(s.FreqIQ), 24000);
        EXPECT_TRUE(s.IF_BW >= 0 && s.IF_BW < kIfBwCount);
        EXPECT_TRUE(s.AF_FIL >= 0 && s.AF_FIL < kAfFilCount);
        EXPECT_TRUE(s.AGC >= 0 && s.AGC < kAgcCount);
        PlayToEnd(rig);
        EXPECT_FALSE(rig.Player.Playing());
        EXPECT_LE(rig.Host.Blocks.size(), 3u);
        ASSERT_FALSE(rig.Receiver.Speaker.empty());
        for (double v : rig.Receiver.Speaker)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(Settings(rig.Form), Settings(MainWindowState{}));
    }
}

TEST(RawPlayer, AStepNeverRunsInsideAnother) {
    TRecordingRig rig;
    const std::string path = rig.Temp.Path("file.dat");
    WriteBytes(path, RawFile(Header(MainWindowState{}, 0, 0, 0, 9), 10));
    int nested = 0;
    rig.Receiver.OnBlock = [&] {
        ++nested;
        rig.Player.PlayRawBlock();
    };
    ASSERT_TRUE(rig.Player.StartRawPlay(path));
    rig.Player.PlayRawBlock();
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(rig.Host.Blocks.size(), 2u);
    EXPECT_EQ(rig.Player.PlayBlockIndex(), 2u);
}

TEST(RawPlayer, PlayButtonDoesNothingWhenTheDialogIsCancelledOrARecordingRuns) {
    TRecordingRig rig;
    rig.Player.ToolButton48Click();
    EXPECT_EQ(rig.Host.CaptureStops, 0);
    EXPECT_EQ(rig.Host.KeyClears, 1);
    ASSERT_TRUE(rig.Recorder.StartRawRecord());
    rig.Host.ChosenFile = rig.Recorder.RawFileName();
    rig.Player.ToolButton48Click();
    EXPECT_FALSE(rig.Player.Playing());
    EXPECT_EQ(rig.Host.CaptureStops, 0);
}

} // namespace
