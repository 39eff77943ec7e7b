// The whole programs on settings folders that take nothing new: a read-only folder without a
// settings file is no first start, one with a settings file runs as usual; and the one-copy lock
// holds whatever stands in the lock file's place. Every rvvesk started here gets a port of the
// test's own (the simulated radio's pseudo-terminal), never one of the machine's: named in its
// settings file, or, where the folder holds none, as the one port it lists (TTestPorts), so a
// start taken for a first start would open the simulated radio and send it its lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/apps/program_rig.h"
#include "tests/support/folder_listing.h"
#include "tools/simradio/sim_radio.h"

namespace {

namespace fs = std::filesystem;

// A read-only settings folder (a read-only mount, or a read-only home where the folder is
// already there): without a settings file the program says the folder cannot be used, opens no
// port and writes nothing; with one it runs on its settings, and its second copy still ends.
// Neither makes a folder for recordings.
TEST(ProgramStart, AReadOnlySettingsFolderIsUsableOnlyWithASettingsFile) {
    const struct {
        const char* name;
        fs::path program;
        bool withSettings;
    } cases[] = {
        {"rvvesk, an empty folder", RVV_RVVESK, false},
        {"rvvesk, a folder with its settings", RVV_RVVESK, true},
        {"rvlumet, an empty folder", RVV_RVLUMET, false},
        {"rvlumet, a folder with its settings", RVV_RVLUMET, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSimRadio radio;
        ASSERT_TRUE(radio.Ok()) << radio.Error();
        const bool vesk = c.program.filename() == "rvvesk";
        TProgramHome home;
        const fs::path config = home.Config() / c.program.filename();
        fs::create_directories(config);
        const fs::path ini = config / (c.program.filename().string() + ".ini");
        if (c.withSettings)
            Write(ini, SettingsWithPort(c.program, radio));
        const auto before = FolderListing(config);
        TReadOnlyFolder ro(config);
        if (!ro.Usable())
            GTEST_SKIP() << ro.WhyNot();
        // Without a settings file rvvesk names no port: the one it lists is the simulated radio.
        const TTestPorts ports(home.dir.Dir, radio.SlavePath());
        const bool portless = vesk && !c.withSettings;
        if (portless && !ports.Usable())
            GTEST_SKIP() << ports.WhyNot();
        const TStartOptions options{.stderrLog = home.dir.Dir / "stderr.log",
                                    .guardLog = home.dir.Dir / "guard.log",
                                    .readOnly = &ro,
                                    .ports = portless ? &ports : nullptr};
        int status = 0;
        pid_t first = -1;
        if (c.withSettings) {
            first = StartRunningCopy(c.program, home, options, radio);
            ASSERT_GT(first, 0);
            ExpectSecondCopyEnds(c.program, home,
                                 {.stderrLog = home.dir.Dir / "second.log", .readOnly = &ro},
                                 radio);
        } else {
            first = StartCopy(c.program, home, options);
            ASSERT_GT(first, 0);
            EXPECT_TRUE(AwaitStart(first, &radio));
            EXPECT_TRUE(RunsFor(first, std::chrono::milliseconds(2500), status, &radio));
        }
        const TEndWithTest endFirst{first};
        const std::size_t lines = radio.Lines().size();
        Terminate(first, &radio, status);

        const std::string err = ReadAll(options.stderrLog);
        const std::string unusable = "cannot use the settings folder (" + config.string() + ": " +
                                     ro.Reason() + ", and it holds no settings file)";
        if (c.withSettings) {
            EXPECT_EQ(err.find("cannot use the settings folder"), std::string::npos) << err;
            EXPECT_EQ(err.find("can not make sure"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(unusable), std::string::npos) << err;
        }
        EXPECT_EQ(radio.Lines().size(), vesk && c.withSettings ? lines : 0u);
        EXPECT_FALSE(fs::exists(options.guardLog)) << ReadAll(options.guardLog);
        EXPECT_EQ(FolderListing(config), before);
        EXPECT_EQ(Names(home.Bin()), std::vector<fs::path>{c.program.filename()});
        EXPECT_TRUE(fs::is_empty(home.Data())) << "a folder for recordings was made";
    }
}

// Whatever stands in the place of the lock file in the settings folder (a link, a folder, a
// FIFO), or when none can be made there, a second copy with the same settings still ends before
// it reaches the radio or writes anything, and the first runs on. A FIFO never holds the start.
TEST(ProgramStart, ASecondCopyEndsWhateverStandsInTheLockFilesPlace) {
    const struct {
        const char* name;
        fs::path program;
        void (*make)(const fs::path& lock);
        bool readOnly;
    } cases[] = {
        {"rvvesk, a link", RVV_RVVESK,
         [](const fs::path& l) { fs::create_symlink(l.parent_path() / "gone", l); }, false},
        {"rvvesk, a folder", RVV_RVVESK, [](const fs::path& l) { fs::create_directory(l); }, false},
        {"rvvesk, a FIFO", RVV_RVVESK, [](const fs::path& l) { mkfifo(l.c_str(), 0644); }, false},
        {"rvvesk, a read-only folder", RVV_RVVESK, [](const fs::path&) {}, true},
        {"rvlumet, a link", RVV_RVLUMET,
         [](const fs::path& l) { fs::create_symlink(l.parent_path() / "gone", l); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSimRadio radio;
        ASSERT_TRUE(radio.Ok()) << radio.Error();
        TProgramHome home;
        const fs::path config = home.Config() / c.program.filename();
        Write(config / (c.program.filename().string() + ".ini"),
              SettingsWithPort(c.program, radio));
        c.make(config / (c.program.filename().string() + ".lock"));
        const auto before = FolderListing(config);
        std::unique_ptr<TReadOnlyFolder> ro;
        if (c.readOnly) {
            ro = std::make_unique<TReadOnlyFolder>(config);
            if (!ro->Usable())
                GTEST_SKIP() << ro->WhyNot();
        }
        const TStartOptions options{.stderrLog = home.dir.Dir / "first.log", .readOnly = ro.get()};
        const pid_t first = StartRunningCopy(c.program, home, options, radio);
        ASSERT_GT(first, 0);
        const TEndWithTest endFirst{first};
        ExpectSecondCopyEnds(c.program, home,
                             {.stderrLog = home.dir.Dir / "second.log", .readOnly = ro.get()},
                             radio);
        int status = 0;
        EXPECT_EQ(FolderListing(config), before);
        EXPECT_EQ(ReadAll(options.stderrLog).find("can not make sure"), std::string::npos)
            << ReadAll(options.stderrLog);
        EXPECT_TRUE(RunsFor(first, std::chrono::milliseconds(10), status, &radio))
            << "the first copy ended";
        Terminate(first, &radio, status);
    }
}

} // namespace
