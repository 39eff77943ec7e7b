// The one-copy lock of a settings folder: a second holder is refused, the lock goes with its
// holder however that ends, and a program the holder starts does not carry it on.
#include "platform/app/program_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TResult = TProgramLock::TResult;

struct ProgramLock : ::testing::Test {
    TTempFolder folder{"rvv-lock"};
    std::string error;
};

TEST_F(ProgramLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    auto first = std::make_unique<TProgramLock>();
    ASSERT_EQ(first->Acquire(folder.Dir, "rvvesk", error), TResult::Held) << error;
    TProgramLock second, other;
    EXPECT_EQ(second.Acquire(folder.Dir, "rvvesk", error), TResult::Busy);
    EXPECT_EQ(other.Acquire(folder.Dir, "rvlumet", error), TResult::Held) << "its own lock";
    first.reset();
    EXPECT_EQ(second.Acquire(folder.Dir, "rvvesk", error), TResult::Held) << error;
}

// A copy that is killed (a crash) leaves the lock free; a program the holder started (a sound
// mixer) does not hold it once the holder has let go.
TEST_F(ProgramLock, TheLockGoesWithItsHolderAndNoChildKeepsIt) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        TProgramLock lock;
        std::string e;
        const char held = lock.Acquire(folder.Dir, "rvvesk", e) == TResult::Held ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 'y');
    auto lock = std::make_unique<TProgramLock>();
    EXPECT_EQ(lock->Acquire(folder.Dir, "rvvesk", error), TResult::Busy);
    kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_EQ(lock->Acquire(folder.Dir, "rvvesk", error), TResult::Held) << error;

    pid_t child = 0;
    char sleepArg[] = "sleep", seconds[] = "30";
    char* argv[] = {sleepArg, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    lock.reset();
    TProgramLock next;
    EXPECT_EQ(next.Acquire(folder.Dir, "rvvesk", error), TResult::Held) << "the child kept it";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

TEST_F(ProgramLock, ALinkInThePlaceOfTheLockFileIsNotFollowed) {
    const fs::path target = folder.Dir / "elsewhere";
    fs::create_symlink(target, TProgramLock::LockFile(folder.Dir, "rvvesk"));
    TProgramLock lock;
    EXPECT_EQ(lock.Acquire(folder.Dir, "rvvesk", error), TResult::Unavailable);
    EXPECT_NE(error.find("rvvesk.lock"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(target));
}

// The start of a program: a second copy is told in a box and is to end; a folder that cannot be
// used takes no lock and writes no lock file.
TEST_F(ProgramLock, ASecondCopyIsToldAndEnds) {
    const TDataFolders folders{folder.Dir, folder.Dir};
    TRecordingNotifier rec;
    TProgramLock first, second;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ClaimSettingsFolder(first, folders, "rvvesk", "RV-Vesk", rec));
    EXPECT_FALSE(ClaimSettingsFolder(second, folders, "rvvesk", "RV-Vesk", rec));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec.Calls,
              (std::vector<TRecordingNotifier::Call>{
                  {TRecordingNotifier::Kind::Error, AlreadyRunningText("RV-Vesk", folder.Dir)}}));
    EXPECT_NE(AlreadyRunningText("RV-Vesk", folder.Dir).find(folder.Dir.string()),
              std::string::npos);
    EXPECT_NE(err.find("already running"), std::string::npos) << err;

    const fs::path unusable = folder.Dir / "unusable";
    TProgramLock third;
    rec.Calls.clear();
    EXPECT_TRUE(ClaimSettingsFolder(third, {unusable, unusable, "x: Not a directory"}, "rvvesk",
                                    "RV-Vesk", rec));
    EXPECT_TRUE(rec.Calls.empty());
    EXPECT_FALSE(fs::exists(unusable));
}

} // namespace
