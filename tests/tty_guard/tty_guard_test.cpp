// The terminal guard: what it refuses (its rules, put to made-up device numbers over a sysfs tree
// of the test's own), and that every function it wraps refuses such a device and logs it. No
// device of the machine is opened here: the port the wrappers are tried on is a pseudo-terminal
// of the test's own that RVV_TTY_GUARD_ALSO_REFUSE makes the guard treat as a port.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_sysfs.h"
#include "tests/support/temp_folder.h"
#include "tests/tty_guard/tty_guard_rules.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TPty {
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    TPty() {
        grantpt(fd);
        unlockpt(fd);
    }
    ~TPty() { close(fd); }
    std::string Slave() const { return ptsname(fd); }
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Every device put to the rules under four sysfs trees of the test's own: one filing it as a
// tty, one filing it under another class, one without an entry for it, and one that cannot be
// read at all.
TEST(TtyGuardRules, RefusesEveryTerminalButPseudoTerminalsWhateverSysfsSays) {
    enum TVerdict {
        kRefusedByNumber, // refused whatever sysfs says
        kRefusedByClass,  // refused where sysfs files it as a tty, or cannot be read at all
        kAllowedByNumber, // allowed whatever sysfs says
        kNoDevice,        // no character device: allowed
    };
    using Case = TDeviceCase<TVerdict>;
    const Case cases[] = {
        {"the current virtual console", S_IFCHR, 4, 0, kRefusedByNumber},
        {"a virtual console", S_IFCHR, 4, 1, kRefusedByNumber},
        {"an 8250 serial port", S_IFCHR, 4, 64, kRefusedByNumber},
        {"the last 8250 serial port", S_IFCHR, 4, 255, kRefusedByNumber},
        {"the console", S_IFCHR, 5, 1, kRefusedByNumber},
        {"a USB serial adapter", S_IFCHR, 188, 0, kRefusedByNumber},
        {"a USB modem", S_IFCHR, 166, 0, kRefusedByNumber},
        {"an AMBA serial port", S_IFCHR, 204, 64, kRefusedByNumber},
        {"another driver's serial port", S_IFCHR, 242, 3, kRefusedByClass},
        {"a sound card's control device", S_IFCHR, 116, 0, kRefusedByClass},
        {"/dev/fuse", S_IFCHR, 10, 229, kRefusedByClass},
        {"/dev/ttyprintk", S_IFCHR, 5, 3, kRefusedByClass},
        {"/dev/tty", S_IFCHR, 5, 0, kAllowedByNumber},
        {"/dev/ptmx", S_IFCHR, 5, 2, kAllowedByNumber},
        {"a pseudo-terminal slave", S_IFCHR, 136, 3, kAllowedByNumber},
        {"a pseudo-terminal slave past the first 256", S_IFCHR, 143, 7, kAllowedByNumber},
        {"an old-style pseudo-terminal master", S_IFCHR, 2, 0, kAllowedByNumber},
        {"an old-style pseudo-terminal slave", S_IFCHR, 3, 0, kAllowedByNumber},
        {"/dev/null", S_IFCHR, 1, 3, kAllowedByNumber},
        {"/dev/urandom", S_IFCHR, 1, 9, kAllowedByNumber},
        {"a disk with a serial port's numbers", S_IFBLK, 4, 64, kNoDevice},
        {"a regular file", S_IFREG, 0, 0, kNoDevice},
        {"a folder", S_IFDIR, 0, 0, kNoDevice},
    };
    TTempFolder dir("rvv-guard-rules");
    const std::string asTty = FakeSysDevChar(dir.Dir, "tty", cases),
                      asOther = FakeSysDevChar(dir.Dir, "misc", cases);
    const std::string noEntry = (dir.Dir / "empty/dev/char").string();
    fs::create_directories(noEntry);
    const std::string blind = (dir.Dir / "no-sys/dev/char").string();
    struct Sysfs {
        const char* name;
        const std::string& root;
        bool refusesByClass; // a kRefusedByClass device is refused under this tree
    } trees[] = {{"sysfs files it as a tty", asTty, true},
                 {"sysfs files it as another class", asOther, false},
                 {"sysfs has no entry for it", noEntry, false},
                 {"no sysfs can be read", blind, true}};
    for (const Case& c : cases) {
        for (const Sysfs& t : trees) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.name);
            tty_guard::TRules rules;
            rules.sysDevChar = t.root.c_str();
            const struct stat st = c.Stat();
            const bool refused =
                c.verdict == kRefusedByNumber || (c.verdict == kRefusedByClass && t.refusesByClass);
            EXPECT_EQ(tty_guard::RefusedDevice(st, rules), refused);
        }
    }
}

// A path is judged by the device it leads to, through any links; the one further device the
// guard's own test names is refused like a port, and only that one.
TEST(TtyGuardRules, APathIsJudgedByTheDeviceItsLinksLeadTo) {
    TPty pty, other;
    ASSERT_GE(pty.fd, 0);
    ASSERT_GE(other.fd, 0);
    TTempFolder dir("rvv-guard-paths");
    fs::create_symlink(pty.Slave(), dir.Dir / "ttyUSB0");
    fs::create_symlink(dir.Dir / "ttyUSB0", dir.Dir / "by-id");
    fs::create_symlink(other.Slave(), dir.Dir / "ttyOther");
    std::ofstream(dir.Dir / "file") << "x";
    fs::create_symlink(dir.Dir / "missing", dir.Dir / "dangling");
    const int dirfd = open(dir.Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirfd, 0);

    tty_guard::TRules asPort;
    asPort.hasExtra = true;
    asPort.extra = StatOf(pty.Slave()).st_rdev;
    struct Case {
        const char* name;
        int dirfd;
        std::string path;
        bool refusedAsPort; // with the pseudo-terminal named as a port
    } cases[] = {
        {"the device itself", AT_FDCWD, pty.Slave(), true},
        {"a link to it", AT_FDCWD, (dir.Dir / "ttyUSB0").string(), true},
        {"a link to that link", AT_FDCWD, (dir.Dir / "by-id").string(), true},
        {"a link named relative to a folder", dirfd, "ttyUSB0", true},
        {"a link to another pseudo-terminal", AT_FDCWD, (dir.Dir / "ttyOther").string(), false},
        {"a regular file", AT_FDCWD, (dir.Dir / "file").string(), false},
        {"a link that leads nowhere", AT_FDCWD, (dir.Dir / "dangling").string(), false},
        {"a path that is not there", AT_FDCWD, (dir.Dir / "none").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tty_guard::RefusedPath(c.dirfd, c.path.c_str(), asPort), c.refusedAsPort);
        EXPECT_FALSE(tty_guard::RefusedPath(c.dirfd, c.path.c_str(), tty_guard::TRules{}));
    }
    close(dirfd);

    // The machine's own devices, looked at (never opened) through the real sysfs, each judged
    // by the numbers its node has: a careful sandbox puts a memory device (or nothing) in the
    // place of a terminal, and such a node is judged as what it is.
    constexpr unsigned kMemory = 1;
    struct Machine {
        const char* path;
        unsigned maj, min; // the node's numbers where it is what its name says
        bool refused;
    } machine[] = {{"/dev/console", 5, 1, true},
                   {"/dev/tty1", 4, 1, true},
                   {"/dev/ttyS0", 4, 64, true},
                   {"/dev/null", 1, 3, false},
                   {"/dev/ptmx", 5, 2, false}};
    for (const Machine& m : machine) {
        SCOPED_TRACE(m.path);
        struct stat st {};
        if (stat(m.path, &st) != 0 || !S_ISCHR(st.st_mode))
            continue;
        if (st.st_rdev == makedev(m.maj, m.min)) {
            EXPECT_EQ(tty_guard::RefusedPath(AT_FDCWD, m.path, tty_guard::TRules{}), m.refused);
        } else if (major(st.st_rdev) == kMemory) {
            EXPECT_FALSE(tty_guard::RefusedPath(AT_FDCWD, m.path, tty_guard::TRules{}));
        }
    }
}

TEST(TtyGuardRules, ReadsADeviceNumberOnly) {
    struct Case {
        const char* text;
        std::optional<dev_t> dev;
    } cases[] = {
        {"136:5", makedev(136, 5)}, {"4:64", makedev(4, 64)}, {"", std::nullopt},
        {"136", std::nullopt},      {"136:", std::nullopt},   {":5", std::nullopt},
        {"136:5x", std::nullopt},   {"x:5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dev_t dev = 0;
        EXPECT_EQ(tty_guard::ParseDevice(c.text, dev), c.dev.has_value());
        if (c.dev) {
            EXPECT_EQ(dev, *c.dev);
        }
    }
    dev_t dev = 0;
    EXPECT_FALSE(tty_guard::ParseDevice(nullptr, dev));
}

// The preloaded guard itself. Its refusals go to a log of the test's own, so they do not count
// against the suite.
class TtyGuard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dlsym(RTLD_DEFAULT, "RvvTtyGuardActive"), nullptr)
            << "the terminal guard is not preloaded; nothing is opened without it";
        ASSERT_GE(pty_.fd, 0);
        if (const char* log = std::getenv("RVV_TTY_GUARD_LOG"))
            suiteLog_ = log;
        setenv("RVV_TTY_GUARD_LOG", log_.c_str(), 1);
        fs::create_symlink(pty_.Slave(), port_);
        const dev_t dev = StatOf(pty_.Slave()).st_rdev;
        portDev_ = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    }
    void TearDown() override {
        unsetenv("RVV_TTY_GUARD_ALSO_REFUSE");
        if (suiteLog_)
            setenv("RVV_TTY_GUARD_LOG", suiteLog_->c_str(), 1);
        else
            unsetenv("RVV_TTY_GUARD_LOG");
    }
    // From here on the guard takes the test's pseudo-terminal for a port of the machine.
    void MakeItAPort() { setenv("RVV_TTY_GUARD_ALSO_REFUSE", portDev_.c_str(), 1); }
    void MakeItAPseudoTerminalAgain() { unsetenv("RVV_TTY_GUARD_ALSO_REFUSE"); }
    std::string Log() const { return ReadAll(log_); }

    TPty pty_;
    TTempFolder dir_{"rvv-guard"};
    const fs::path log_ = dir_.Dir / "refused.log";
    const fs::path port_ = dir_.Dir / "ttyUSB0"; // a link to the pseudo-terminal
    std::string portDev_;
    std::optional<std::string> suiteLog_;
};

template <class F> F Wrapper(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Tries to open path one way; true when it opened (what opened is closed again), with errno
// in err when it did not.
using TTry = std::function<bool(const fs::path& path, int& err)>;

TTry ByOpen(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f = Wrapper<int (*)(const char*, int, ...)>(name);
        const int fd = f(path.c_str(), O_RDWR | O_NOCTTY);
        err = errno;
        return fd >= 0 && close(fd) == 0;
    };
}
TTry ByCheckedOpen(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f = Wrapper<int (*)(const char*, int)>(name);
        const int fd = f(path.c_str(), O_RDWR | O_NOCTTY);
        err = errno;
        return fd >= 0 && close(fd) == 0;
    };
}
// openat and its forms, with the link named relative to its folder.
TTry ByOpenAt(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f = Wrapper<int (*)(int, const char*, int, ...)>(name);
        const int dirfd = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = f(dirfd, ("./" / path.filename()).c_str(), O_RDWR | O_NOCTTY);
        err = errno;
        close(dirfd);
        return fd >= 0 && close(fd) == 0;
    };
}
TTry ByCheckedOpenAt(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f = Wrapper<int (*)(int, const char*, int)>(name);
        const int dirfd = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = f(dirfd, ("./" / path.filename()).c_str(), O_RDWR | O_NOCTTY);
        err = errno;
        close(dirfd);
        return fd >= 0 && close(fd) == 0;
    };
}
TTry ByCreat(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f = Wrapper<int (*)(const char*, mode_t)>(name);
        const int fd = f(path.c_str(), 0600);
        err = errno;
        return fd >= 0 && close(fd) == 0;
    };
}
TTry ByFopen(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f = Wrapper<FILE* (*)(const char*, const char*)>(name);
        FILE* file = f(path.c_str(), "r+");
        err = errno;
        return file != nullptr && std::fclose(file) == 0;
    };
}
// A stream reopened on the path; a failed reopen has closed the stream.
TTry ByFreopen(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f = Wrapper<FILE* (*)(const char*, const char*, FILE*)>(name);
        FILE* stream = std::fopen("/dev/null", "r");
        FILE* file = f(path.c_str(), "r+", stream);
        err = errno;
        return file != nullptr && std::fclose(file) == 0;
    };
}
// The open action of a spawn: refused when it is added.
TTry BySpawnAction(const char* name) {
    return [name](const fs::path& path, int& err) {
        const auto f =
            Wrapper<int (*)(posix_spawn_file_actions_t*, int, const char*, int, mode_t)>(name);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        err = f(&actions, 3, path.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_destroy(&actions);
        return err == 0;
    };
}

// The open action of a spawn whose child first changes folder, with the link named relative to
// the folder it changes to: by name (here one folder up, then down by a relative name), or by a
// descriptor of the folder.
TTry BySpawnActionAfterAFolderChange(bool byDescriptor) {
    return [byDescriptor](const fs::path& path, int& err) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const fs::path folder = path.parent_path();
        int dirfd = -1;
        if (byDescriptor) {
            dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            err = posix_spawn_file_actions_addfchdir_np(&actions, dirfd);
        } else {
            err = posix_spawn_file_actions_addchdir_np(&actions, folder.parent_path().c_str());
            if (err == 0)
                err = posix_spawn_file_actions_addchdir_np(&actions, folder.filename().c_str());
        }
        if (err == 0)
            err = posix_spawn_file_actions_addopen(&actions, 3, path.filename().c_str(),
                                                   O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (dirfd >= 0)
            close(dirfd);
        return err == 0;
    };
}

TEST_F(TtyGuard, EveryWayToOpenAFileByNameRefusesAPortAndLogsIt) {
    struct Case {
        const char* name;
        TTry open;
    } cases[] = {
        {"open", ByOpen("open")},
        {"open64", ByOpen("open64")},
        {"__open_2", ByCheckedOpen("__open_2")},
        {"__open64_2", ByCheckedOpen("__open64_2")},
        {"openat", ByOpenAt("openat")},
        {"openat64", ByOpenAt("openat64")},
        {"__openat_2", ByCheckedOpenAt("__openat_2")},
        {"__openat64_2", ByCheckedOpenAt("__openat64_2")},
        {"creat", ByCreat("creat")},
        {"creat64", ByCreat("creat64")},
        {"fopen", ByFopen("fopen")},
        {"fopen64", ByFopen("fopen64")},
        {"freopen", ByFreopen("freopen")},
        {"freopen64", ByFreopen("freopen64")},
        {"posix_spawn_file_actions_addopen", BySpawnAction("posix_spawn_file_actions_addopen")},
        {"posix_spawn_file_actions_addchdir_np", BySpawnActionAfterAFolderChange(false)},
        {"posix_spawn_file_actions_addfchdir_np", BySpawnActionAfterAFolderChange(true)},
    };
    // The log names the path as it was given (openat's relative to its folder).
    const std::string refusal = "/" + port_.filename().string() + ": refused";
    std::size_t refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(dlsym(RTLD_DEFAULT, c.name), nullptr);
        int err = 0;
        // As the pseudo-terminal it is, the link opens: the wrapper hands the call on.
        MakeItAPseudoTerminalAgain();
        EXPECT_TRUE(c.open(port_, err)) << std::strerror(err);
        EXPECT_EQ(CountOf(Log(), refusal), refusals);
        // As a port it is refused before the kernel is asked, and the refusal is logged.
        MakeItAPort();
        err = 0;
        EXPECT_FALSE(c.open(port_, err));
        EXPECT_EQ(err, EACCES);
        EXPECT_EQ(CountOf(Log(), refusal), ++refusals) << Log();
    }
}

// A spawn's child whose folder the guard cannot tell (a descriptor that names no folder here) is
// refused every relative name, a harmless file too; a name given whole is judged as ever, and an
// action object made afresh where that one lay changes no folder.
TEST_F(TtyGuard, ARelativeOpenAfterAFolderChangeItCannotTellIsRefused) {
    std::ofstream(dir_.Dir / "file") << "x";
    const int notAFolder = open((dir_.Dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(notAFolder, 0);
    posix_spawn_file_actions_t actions, moved;
    posix_spawn_file_actions_init(&actions);
    EXPECT_EQ(posix_spawn_file_actions_addfchdir_np(&actions, notAFolder), 0);
    EXPECT_EQ(posix_spawn_file_actions_addopen(&actions, 3, "file", O_RDONLY, 0), EACCES);
    EXPECT_EQ(
        posix_spawn_file_actions_addopen(&actions, 4, (dir_.Dir / "file").c_str(), O_RDONLY, 0), 0);
    // Its actions kept in another place (and destroyed there), the object is made afresh.
    std::memcpy(&moved, &actions, sizeof actions);
    posix_spawn_file_actions_init(&actions);
    EXPECT_EQ(posix_spawn_file_actions_addopen(&actions, 3, "file", O_RDONLY, 0), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawn_file_actions_destroy(&moved);
    close(notAFolder);
    EXPECT_EQ(CountOf(Log(), "tried to open file: refused"), 1u) << Log();
}

// The folder changes the guard keeps track of are bounded: objects that went leave room for new
// ones however many there were, and a change that finds no room is not added (the spawn then
// fails as it does when the C library has no room), so no open after it goes unjudged.
TEST_F(TtyGuard, FolderChangesAreNotedUntilTheirActionsGoAndNoneUnnoted) {
    constexpr std::size_t kMany = 200; // more than the guard has room for at once
    std::vector<posix_spawn_file_actions_t> objects(kMany);
    for (posix_spawn_file_actions_t& a : objects) {
        posix_spawn_file_actions_init(&a);
        EXPECT_EQ(posix_spawn_file_actions_addchdir_np(&a, "/"), 0);
        posix_spawn_file_actions_destroy(&a);
    }
    std::size_t noted = 0;
    for (posix_spawn_file_actions_t& a : objects) {
        posix_spawn_file_actions_init(&a);
        const int rc = posix_spawn_file_actions_addchdir_np(&a, "/");
        EXPECT_TRUE(rc == 0 || rc == ENOMEM) << rc;
        noted += rc == 0 ? 1u : 0u;
    }
    EXPECT_GT(noted, 0u);
    EXPECT_LT(noted, kMany);
    for (posix_spawn_file_actions_t& a : objects)
        posix_spawn_file_actions_destroy(&a);
}

// The guard is in every program a test starts: a shell started here is refused the port too.
TEST_F(TtyGuard, AProgramATestStartsRunsUnderIt) {
    const auto shellOpens = [this] {
        const std::string script = "exec 3<>\"$1\"";
        std::vector<char*> argv = {const_cast<char*>("sh"),           const_cast<char*>("-c"),
                                   const_cast<char*>(script.c_str()), const_cast<char*>("sh"),
                                   const_cast<char*>(port_.c_str()),  nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0)
            return std::optional<bool>{};
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return std::optional<bool>{};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!WIFEXITED(status))
            return std::optional<bool>{};
        return std::optional<bool>{WEXITSTATUS(status) == 0};
    };
    EXPECT_EQ(shellOpens(), std::optional<bool>{true});
    EXPECT_EQ(Log(), "");
    MakeItAPort();
    EXPECT_EQ(shellOpens(), std::optional<bool>{false});
    EXPECT_EQ(CountOf(Log(), "tried to open " + port_.string() + ": refused"), 1u) << Log();
}

} // namespace
