// The one-copy lock of a settings folder: a second holder is refused, the lock goes with its
// holder however that ends, and a program the holder starts does not carry it on.
#include "platform/app/program_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

// A process of the test's own, killed and reaped when the test leaves it, however it leaves.
struct TChild {
    pid_t pid = -1;
    TChild() = default;
    explicit TChild(pid_t p) : pid(p) {}
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    ~TChild() { Kill(); }
    // Kills and reaps it; true when it was reaped.
    bool Kill() {
        if (pid <= 0)
            return false;
        kill(pid, SIGKILL);
        int status = 0;
        const bool reaped = waitpid(pid, &status, 0) == pid;
        pid = -1;
        return reaped;
    }
};

// A forked helper: it runs `body`, writes the text body gives to the test, then waits to be
// killed (stay) or ends. It ends itself by SIGALRM after lifeSeconds, so no hang outlasts it.
struct TForked {
    TChild child;
    std::string said; // what it wrote (empty when it wrote nothing)
};
void Fork(TForked& out, const std::function<std::string()>& body, bool stay, unsigned lifeSeconds) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    out.child.pid = fork();
    if (out.child.pid == 0) {
        alarm(lifeSeconds);
        close(pipeFds[0]);
        const std::string text = body();
        [[maybe_unused]] const ssize_t n = write(pipeFds[1], text.data(), text.size());
        if (stay)
            pause();
        _exit(0);
    }
    close(pipeFds[1]);
    char buffer[64];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    out.said.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0u);
}

constexpr unsigned kHolderLifeSeconds = 20;

// A copy that is killed (a crash) leaves the lock free; a program the holder started (a sound
// mixer) does not hold it once the holder has let go.
TEST_F(ProgramLock, TheLockGoesWithItsHolderAndNoChildKeepsIt) {
    TForked holder;
    Fork(
        holder,
        [&] {
            static TProgramLock lock; // held until the holder is killed
            std::string e;
            return std::string(lock.Acquire(folder.Dir, "rvvesk", e) == TResult::Held ? "y" : "n");
        },
        true, kHolderLifeSeconds);
    ASSERT_EQ(holder.said, "y");
    auto lock = std::make_unique<TProgramLock>();
    EXPECT_EQ(lock->Acquire(folder.Dir, "rvvesk", error), TResult::Busy);
    ASSERT_TRUE(holder.child.Kill());
    ASSERT_EQ(lock->Acquire(folder.Dir, "rvvesk", error), TResult::Held) << error;

    TChild child;
    char sleepArg[] = "sleep", seconds[] = "30";
    char* argv[] = {sleepArg, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&child.pid, "sleep", nullptr, nullptr, argv, environ), 0);
    lock.reset();
    TProgramLock next;
    EXPECT_EQ(next.Acquire(folder.Dir, "rvvesk", error), TResult::Held) << "the child kept it";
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

// The whole claim at a start whose lock file cannot be used (a link, a folder or a FIFO in its
// place), run in a child of its own so that a claim that hangs is ended: it ends within its
// bound, a copy it refuses is told why in a box, and what lies in the lock file's place is left
// as it was.
TEST_F(ProgramLock, AStartWithAnUnusableLockFileEndsPromptlyAndNeverSilently) {
    const fs::path lockFile = TProgramLock::LockFile(folder.Dir, "rvvesk");
    const fs::path target = folder.Dir / "elsewhere";
    struct Case {
        const char* name;
        void (*make)(const fs::path& lockFile, const fs::path& target);
        fs::file_type type; // of what lies in the lock file's place
    } cases[] = {
        {"a link", [](const fs::path& f, const fs::path& t) { fs::create_symlink(t, f); },
         fs::file_type::symlink},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); },
         fs::file_type::directory},
        {"a FIFO",
         [](const fs::path& f, const fs::path&) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
         fs::file_type::fifo},
    };
    constexpr unsigned kClaimBoundSeconds = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lockFile);
        c.make(lockFile, target);
        TForked start;
        Fork(
            start,
            [&] {
                TRecordingNotifier rec;
                TProgramLock lock;
                const bool runs =
                    ClaimSettingsFolder(lock, {folder.Dir, folder.Dir}, "rvvesk", "RV-Vesk", rec);
                return std::string(runs ? "r" : "e") + std::to_string(rec.Calls.size());
            },
            false, kClaimBoundSeconds);
        int status = 0;
        ASSERT_EQ(waitpid(start.child.pid, &status, 0), start.child.pid);
        start.child.pid = -1;
        ASSERT_TRUE(WIFEXITED(status))
            << "the claim did not end within " << kClaimBoundSeconds << " s";
        ASSERT_FALSE(start.said.empty());
        if (start.said[0] == 'e') {
            EXPECT_NE(start.said, "e0") << "a copy that ends says why in a box";
        }
        EXPECT_EQ(fs::symlink_status(lockFile).type(), c.type);
        EXPECT_FALSE(fs::exists(target));
    }
}

} // namespace
