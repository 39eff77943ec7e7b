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
    TTempFolder tmp{"rvv-lock-tmp"}; // in place of /tmp, for the user's identity locks
    std::string error;
};

// XDG_RUNTIME_DIR set (or unset when value is null) while the object lives.
struct TRuntimeDirEnv {
    explicit TRuntimeDirEnv(const char* value) {
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        had = saved != nullptr;
        if (had)
            savedText = saved;
        if (value != nullptr)
            setenv("XDG_RUNTIME_DIR", value, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    ~TRuntimeDirEnv() {
        if (had)
            setenv("XDG_RUNTIME_DIR", savedText.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    TRuntimeDirEnv(const TRuntimeDirEnv&) = delete;
    TRuntimeDirEnv& operator=(const TRuntimeDirEnv&) = delete;
    bool had = false;
    std::string savedText;
};

// Runs work here, or in a child that sees folder read-only; false (whyNot says why) when no
// read-only folder can be had here.
bool RunWithFolder(const fs::path& folder, bool readOnly, const std::function<std::string()>& work,
                   std::string& got, std::string& whyNot) {
    if (!readOnly) {
        got = work();
        return true;
    }
    TReadOnlyFolder ro(folder);
    if (!ro.Usable()) {
        whyNot = ro.WhyNot();
        return false;
    }
    got = ro.RunInChild(work);
    return true;
}

const char* Name(TResult r) {
    return r == TResult::Held ? "held " : r == TResult::Busy ? "busy " : "unavailable ";
}

TEST_F(ProgramLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    auto first = std::make_unique<TProgramLock>();
    ASSERT_EQ(first->Acquire(folder.Dir, "rvvesk", error, tmp.Dir), TResult::Held) << error;
    TProgramLock second, other;
    EXPECT_EQ(second.Acquire(folder.Dir, "rvvesk", error, tmp.Dir), TResult::Busy);
    EXPECT_EQ(other.Acquire(folder.Dir, "rvlumet", error, tmp.Dir), TResult::Held)
        << "its own lock";
    first.reset();
    EXPECT_EQ(second.Acquire(folder.Dir, "rvvesk", error, tmp.Dir), TResult::Held) << error;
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
                return std::string(
                    lock.Acquire(settings.Dir, "rvvesk", e, tmp.Dir) == TResult::Held ? "y" : "n");
            },
            true, kHolderLifeSeconds);
        ASSERT_EQ(holder.said, "y");
        auto lock = std::make_unique<TProgramLock>();
        EXPECT_EQ(lock->Acquire(settings.Dir, "rvvesk", error, tmp.Dir), TResult::Busy);
        ASSERT_TRUE(holder.child.Kill());
        ASSERT_EQ(lock->Acquire(settings.Dir, "rvvesk", error, tmp.Dir), TResult::Held) << error;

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
        while ((got = next.Acquire(settings.Dir, "rvvesk", error, tmp.Dir)) == TResult::Busy &&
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
            out += Name(first.Acquire(settings.Dir, "rvvesk", {runtime.Dir}, e));
            out += Name(second.Acquire(settings.Dir, "rvvesk", {runtime.Dir}, e));
            out += Name(beside.Acquire(other.Dir, "rvvesk", {runtime.Dir}, e));
            return out;
        };
        std::string got, whyNot;
        if (!RunWithFolder(settings.Dir, c.readOnly, run, got, whyNot))
            GTEST_SKIP() << whyNot;
        EXPECT_EQ(got, "held busy held ");
        EXPECT_EQ(FolderListing(settings.Dir), before);
    }
}

// With neither lock to be had the start says so in a box, naming the folder and both reasons,
// and goes on.
TEST_F(ProgramLock, NoLockAtAllIsSaidInABoxAndTheRunGoesOn) {
    fs::create_directory(TProgramLock::LockFile(folder.Dir, "rvvesk"));
    TProgramLock lock;
    EXPECT_EQ(lock.Acquire(folder.Dir, "rvvesk", {}, error), TResult::Unavailable);
    EXPECT_NE(error.find("rvvesk.lock: Is a directory"), std::string::npos) << error;
    EXPECT_NE(error.find("no folder for the identity lock"), std::string::npos) << error;

    // The start, with the identity lock's name taken by a folder in the runtime folder, and a
    // file in the place of the user's folder in the temporary folder.
    TTempFolder runtime{"rvv-runtime"};
    fs::permissions(runtime.Dir, fs::perms::owner_all);
    std::string why;
    fs::create_directory(TProgramLock::IdentityLockFile(runtime.Dir, folder.Dir, "rvvesk", why));
    const fs::path userTmp = tmp.Dir / ("rvvesk-" + std::to_string(geteuid()));
    std::ofstream(userTmp) << "not a folder";
    TRecordingNotifier rec;
    TProgramLock start;
    bool goesOn = false;
    std::string err;
    {
        TRuntimeDirEnv env(runtime.Dir.c_str());
        testing::internal::CaptureStderr();
        goesOn = ClaimSettingsFolder(start, TDataFolders{folder.Dir, folder.Dir}, "rvvesk",
                                     "RV-Vesk", rec, tmp.Dir);
        err = testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(goesOn);
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0].kind, TRecordingNotifier::Kind::Error);
    const std::string& box = rec.Calls[0].text;
    EXPECT_EQ(box.find("RV-Vesk can not make sure that it is the only copy using the settings in " +
                       folder.Dir.string()),
              0u)
        << box;
    EXPECT_NE(box.find("rvvesk.lock: Is a directory; " + userTmp.string() +
                       ": it is not a folder of this user alone; " + runtime.Dir.string()),
              std::string::npos)
        << box;
    EXPECT_NE(err.find(box), std::string::npos) << err;
}

// The identity locks' folders: a folder of this user's own in the system's temporary folder
// always, never one that another user could have made or can enter; and the runtime folder as
// well when it is this user's alone, named once when it is that same folder.
TEST_F(ProgramLock, TheIdentityLockFoldersAreTheUsersAlone) {
    struct Case {
        const char* name;
        const char* xdg; // "run": below the test's folder; "~run": relative; "own": the fallback
        void (*make)(const fs::path& xdg, const fs::path& fallback);
        std::vector<const char*> expect; // "xdg", "fallback"
    } cases[] = {
        {"the runtime folder as well",
         "run",
         [](const fs::path& x, const fs::path&) {
             fs::create_directory(x);
             fs::permissions(x, fs::perms::owner_all);
         },
         {"fallback", "xdg"}},
        {"no runtime folder", "", [](const fs::path&, const fs::path&) {}, {"fallback"}},
        {"a runtime folder others can write into",
         "run",
         [](const fs::path& x, const fs::path&) {
             fs::create_directory(x);
             fs::permissions(x, fs::perms::all);
         },
         {"fallback"}},
        {"a relative runtime folder",
         "~run",
         [](const fs::path&, const fs::path&) {},
         {"fallback"}},
        {"the runtime folder is the fallback",
         "own",
         [](const fs::path&, const fs::path&) {},
         {"fallback"}},
        {"a link in the fallback's place",
         "run",
         [](const fs::path& x, const fs::path& f) {
             fs::create_directory(x);
             fs::permissions(x, fs::perms::owner_all);
             fs::create_directory(f.string() + "-target");
             fs::permissions(f.string() + "-target", fs::perms::owner_all);
             fs::create_symlink(f.string() + "-target", f);
         },
         {"xdg"}},
        {"a fallback others can enter",
         "",
         [](const fs::path&, const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::all);
         },
         {}},
        {"a fallback of another user",
         "",
         [](const fs::path&, const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::owner_all);
             // Only root can give a folder away; the case is run for root alone.
             ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "a fallback of another user" && geteuid() != 0)
            continue;
        TTempFolder base{"rvv-tmp"};
        const std::string x = c.xdg;
        const fs::path fallback = base.Dir / ("rvvesk-" + std::to_string(geteuid()));
        const fs::path xdg = x == "run" ? base.Dir / x : x == "own" ? fallback : fs::path(x);
        c.make(xdg, fallback);
        std::string why;
        const mode_t savedMask = umask(077); // a mask that takes the owner's bits changes nothing
        const std::vector<fs::path> got =
            IdentityLockFolders(xdg.string(), base.Dir, "rvvesk", why);
        umask(savedMask);
        std::vector<fs::path> expect;
        for (const char* e : c.expect)
            expect.push_back(std::string(e) == "xdg" ? xdg : fallback);
        EXPECT_EQ(got, expect);
        if (std::find(got.begin(), got.end(), fallback) != got.end())
            EXPECT_EQ(fs::symlink_status(fallback).permissions(), fs::perms::owner_all);
        else
            EXPECT_NE(why.find(fallback.string()), std::string::npos) << why;
    }
}

// Two sessions of one user, one with a runtime folder and one without, on one settings folder
// whose own lock cannot be had: the second sees the first through the identity lock in the
// temporary folder, whichever starts first.
TEST_F(ProgramLock, SessionsWithAndWithoutARuntimeFolderSeeEachOther) {
    TTempFolder runtime{"rvv-runtime"};
    fs::permissions(runtime.Dir, fs::perms::owner_all);
    const std::string runtimeDir = runtime.Dir.string();
    for (const bool readOnly : {false, true}) {
        for (const bool runtimeFirst : {true, false}) {
            SCOPED_TRACE(std::string(readOnly ? "a read-only folder" : "a link as its lock") +
                         (runtimeFirst ? ", the runtime session first" : ", the other first"));
            TTempFolder settings{"rvv-lock"};
            if (!readOnly)
                fs::create_symlink(settings.Dir / "gone",
                                   TProgramLock::LockFile(settings.Dir, "rvvesk"));
            auto run = [&] {
                std::string e, out;
                TProgramLock first, second;
                {
                    TRuntimeDirEnv env(runtimeFirst ? runtimeDir.c_str() : nullptr);
                    out += Name(first.Acquire(settings.Dir, "rvvesk", e, tmp.Dir));
                }
                TRuntimeDirEnv env(runtimeFirst ? nullptr : runtimeDir.c_str());
                out += Name(second.Acquire(settings.Dir, "rvvesk", e, tmp.Dir));
                return out;
            };
            std::string got, whyNot;
            if (!RunWithFolder(settings.Dir, readOnly, run, got, whyNot))
                GTEST_SKIP() << whyNot;
            EXPECT_EQ(got, "held busy ");
        }
    }
}

// The folder's lock file is made readable by the folder's other users whatever this user's
// umask, and an older one of this user's with fewer bits is mended: a second user of a shared
// settings folder is then refused (seen where the tests can run a child as another user).
TEST_F(ProgramLock, AnotherUserOfTheFolderSeesTheLockMadeUnderAStrictUmask) {
    const fs::path lockFile = TProgramLock::LockFile(folder.Dir, "rvvesk");
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "an old lock file of mode 0600" : "a lock file made under umask 077");
        fs::remove(lockFile);
        if (old) {
            std::ofstream(lockFile).put('\n');
            fs::permissions(lockFile, fs::perms::owner_read | fs::perms::owner_write);
        }
        const mode_t savedMask = umask(077);
        TProgramLock lock;
        const TResult got = lock.Acquire(folder.Dir, "rvvesk", {}, error);
        umask(savedMask);
        ASSERT_EQ(got, TResult::Held) << error;
        EXPECT_EQ(fs::status(lockFile).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
        if (geteuid() != 0)
            continue;
        // The shared folder: others may enter and read it, not write into it.
        fs::permissions(folder.Dir, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        TForked other;
        Fork(
            other,
            [&] {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    return std::string("no other user");
                TProgramLock second;
                std::string e;
                return std::string(Name(second.Acquire(folder.Dir, "rvvesk", {}, e))) + e;
            },
            false, kHolderLifeSeconds);
        EXPECT_EQ(other.said, "busy ");
    }
}

// The start of a program: a second copy is told in a box and is to end; a folder that cannot be
// used takes no lock and writes no lock file.
TEST_F(ProgramLock, ASecondCopyIsToldAndEnds) {
    const TDataFolders folders{folder.Dir, folder.Dir};
    TRecordingNotifier rec;
    TProgramLock first, second;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ClaimSettingsFolder(first, folders, "rvvesk", "RV-Vesk", rec, tmp.Dir));
    EXPECT_FALSE(ClaimSettingsFolder(second, folders, "rvvesk", "RV-Vesk", rec, tmp.Dir));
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
                                    "RV-Vesk", rec, tmp.Dir));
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
                const bool runs = ClaimSettingsFolder(lock, {folder.Dir, folder.Dir}, "rvvesk",
                                                      "RV-Vesk", rec, tmp.Dir);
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
