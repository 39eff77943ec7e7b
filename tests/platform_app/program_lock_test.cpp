// The one-copy lock of a settings folder: a second holder is refused, the lock goes with its
// holder however that ends, and a program the holder starts does not carry it on.
#include "platform/app/program_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"
#include "tests/support/folder_listing.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TResult = TProgramLock::TResult;

struct ProgramLock : ::testing::Test {
    TTempFolder folder{"rvv-lock"};
    std::string error;
};

const char* Name(TResult r) {
    return r == TResult::Held ? "held " : r == TResult::Busy ? "busy " : "unavailable ";
}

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

// A copy that is killed (a crash) leaves the lock free, also when only the identity lock held
// (a link in the lock file's place); a program the holder started (a sound mixer) does not hold
// it once the holder has let go.
TEST_F(ProgramLock, TheLockGoesWithItsHolderAndNoChildKeepsIt) {
    for (const bool onlyIdentity : {false, true}) {
        SCOPED_TRACE(onlyIdentity ? "the identity lock alone" : "both locks");
        TTempFolder settings{"rvv-lock"};
        if (onlyIdentity)
            fs::create_symlink(settings.Dir / "gone",
                               TProgramLock::LockFile(settings.Dir, "rvvesk"));
        TForked holder;
        Fork(
            holder,
            [&] {
                static TProgramLock lock; // held until the holder is killed
                std::string e;
                return std::string(lock.Acquire(settings.Dir, "rvvesk", e) == TResult::Held ? "y"
                                                                                            : "n");
            },
            true, kHolderLifeSeconds);
        ASSERT_EQ(holder.said, "y");
        auto lock = std::make_unique<TProgramLock>();
        EXPECT_EQ(lock->Acquire(settings.Dir, "rvvesk", error), TResult::Busy);
        ASSERT_TRUE(holder.child.Kill());
        ASSERT_EQ(lock->Acquire(settings.Dir, "rvvesk", error), TResult::Held) << error;

        TChild child;
        char sleepArg[] = "sleep", seconds[] = "30";
        char* argv[] = {sleepArg, seconds, nullptr};
        ASSERT_EQ(posix_spawnp(&child.pid, "sleep", nullptr, nullptr, argv, environ), 0);
        lock.reset();
        // The kernel lets the parent of a spawn go on a moment before the child's exec has
        // closed its inherited descriptors: the lock is free once that is done.
        TProgramLock next;
        TResult got = TResult::Busy;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while ((got = next.Acquire(settings.Dir, "rvvesk", error)) == TResult::Busy &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(got, TResult::Held) << "the child kept it";
    }
}

// Whatever stands in the lock file's place, or when it cannot be made, two holders of one
// folder still exclude each other through the folder's identity lock; nothing in the lock's
// place is followed, changed or waited on, and another folder's holder runs beside them.
TEST_F(ProgramLock, WhenTheFolderLockCannotBeHadTheIdentityLockStillExcludes) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& lockFile);
        bool readOnly; // the settings folder takes no new file
    } cases[] = {
        {"a dangling link",
         [](const fs::path& l) { fs::create_symlink(l.parent_path() / "gone", l); }, false},
        {"a link to a file",
         [](const fs::path& l) {
             std::ofstream(l.parent_path() / "target") << "keep";
             fs::create_symlink(l.parent_path() / "target", l);
         },
         false},
        {"a folder", [](const fs::path& l) { fs::create_directory(l); }, false},
        {"a FIFO", [](const fs::path& l) { ASSERT_EQ(mkfifo(l.c_str(), 0644), 0); }, false},
        {"a read-only folder", [](const fs::path&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder settings{"rvv-lock"}, runtime{"rvv-runtime"}, other{"rvv-lock-other"};
        const fs::path lockFile = TProgramLock::LockFile(settings.Dir, "rvvesk");
        c.make(lockFile);
        const auto before = FolderListing(settings.Dir);
        auto run = [&] {
            std::string e, out;
            TProgramLock first, second, beside;
            out += Name(first.Acquire(settings.Dir, "rvvesk", runtime.Dir, e));
            out += Name(second.Acquire(settings.Dir, "rvvesk", runtime.Dir, e));
            out += Name(beside.Acquire(other.Dir, "rvvesk", runtime.Dir, e));
            return out;
        };
        std::string got;
        if (c.readOnly) {
            TReadOnlyFolder ro(settings.Dir);
            if (!ro.Usable())
                GTEST_SKIP() << ro.WhyNot();
            got = ro.RunInChild(run);
        } else {
            got = run();
        }
        EXPECT_EQ(got, "held busy held ");
        EXPECT_EQ(FolderListing(settings.Dir), before);
    }
}

// With neither lock to be had the start says so in a box, naming the folder and both reasons,
// and goes on.
TEST_F(ProgramLock, NoLockAtAllIsSaidInABoxAndTheRunGoesOn) {
    fs::create_directory(TProgramLock::LockFile(folder.Dir, "rvvesk"));
    TProgramLock lock;
    EXPECT_EQ(lock.Acquire(folder.Dir, "rvvesk", fs::path(), error), TResult::Unavailable);
    EXPECT_NE(error.find("rvvesk.lock: Is a directory"), std::string::npos) << error;
    EXPECT_NE(error.find("no runtime folder"), std::string::npos) << error;

    // The start, with the identity lock's name taken by a folder too.
    TTempFolder runtime{"rvv-runtime"};
    fs::permissions(runtime.Dir, fs::perms::owner_all);
    std::string why;
    fs::create_directory(TProgramLock::IdentityLockFile(runtime.Dir, folder.Dir, "rvvesk", why));
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedText = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.Dir.c_str(), 1);
    TRecordingNotifier rec;
    TProgramLock start;
    testing::internal::CaptureStderr();
    const bool goesOn =
        ClaimSettingsFolder(start, TDataFolders{folder.Dir, folder.Dir}, "rvvesk", "RV-Vesk", rec);
    const std::string err = testing::internal::GetCapturedStderr();
    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", savedText.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(goesOn);
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0].kind, TRecordingNotifier::Kind::Error);
    const std::string& box = rec.Calls[0].text;
    EXPECT_EQ(box.find("RV-Vesk can not make sure that it is the only copy using the settings in " +
                       folder.Dir.string()),
              0u)
        << box;
    EXPECT_NE(box.find("rvvesk.lock: Is a directory; " + runtime.Dir.string()), std::string::npos)
        << box;
    EXPECT_NE(err.find(box), std::string::npos) << err;
}

// The identity locks' folder: the runtime folder when it is this user's alone, else a folder of
// this user's own in the system's temporary folder; never one another user could have made.
TEST_F(ProgramLock, TheRuntimeLockFolderIsTheUsersAlone) {
    struct Case {
        const char* name;
        const char* xdg; // "run": below the test's folder; "~run": relative; "" unset
        void (*make)(const fs::path& xdg, const fs::path& fallback);
        const char* expect; // "xdg", "fallback" or "" (none)
    } cases[] = {
        {"the runtime folder", "run",
         [](const fs::path& x, const fs::path&) {
             fs::create_directory(x);
             fs::permissions(x, fs::perms::owner_all);
         },
         "xdg"},
        {"no runtime folder: one made in the temporary folder", "",
         [](const fs::path&, const fs::path&) {}, "fallback"},
        {"a runtime folder others can write into", "run",
         [](const fs::path& x, const fs::path&) {
             fs::create_directory(x);
             fs::permissions(x, fs::perms::all);
         },
         "fallback"},
        {"a relative runtime folder", "~run", [](const fs::path&, const fs::path&) {}, "fallback"},
        {"a link in the fallback's place", "",
         [](const fs::path&, const fs::path& f) {
             fs::create_directory(f.string() + "-target");
             fs::permissions(f.string() + "-target", fs::perms::owner_all);
             fs::create_symlink(f.string() + "-target", f);
         },
         ""},
        {"a fallback others can enter", "",
         [](const fs::path&, const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::all);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder tmp{"rvv-tmp"};
        const std::string x = c.xdg;
        const fs::path xdg = x == "run" ? tmp.Dir / x : fs::path(x);
        const fs::path fallback = tmp.Dir / ("rvvesk-" + std::to_string(geteuid()));
        c.make(xdg, fallback);
        std::string why;
        const fs::path got = RuntimeLockFolder(xdg.string(), tmp.Dir, "rvvesk", why);
        const std::string expect = c.expect;
        EXPECT_EQ(got, expect == "xdg" ? xdg : expect == "fallback" ? fallback : fs::path());
        if (expect == "fallback") {
            EXPECT_EQ(fs::status(fallback).permissions(), fs::perms::owner_all);
        } else if (expect.empty()) {
            EXPECT_NE(why.find(fallback.string()), std::string::npos) << why;
        }
    }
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
