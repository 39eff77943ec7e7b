// A folder made read-only for one child process, in a way that binds for the user the tests run
// as. For an ordinary user its write bits are taken away. Root writes into any folder whatever
// its bits say, so for root the child gets a mount namespace of its own in which the folder is
// bound read-only on itself (what a read-only mount or home is); the rest of the machine never
// sees that mount. Where neither binds (root without the right to mount), Way() says why and the
// case is to be skipped.
//
//   TReadOnlyFolder ro(folder);          // in the parent, before fork
//   if (!ro.Usable()) GTEST_SKIP() << ro.WhyNot();
//   ... fork(); in the child: if (!ro.EnterInChild()) _exit(...); then the work or exec ...
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "tests/support/private_mount.h"
#include "tests/support/temp_folder.h"

class TReadOnlyFolder {
public:
    enum class TWay { Permissions, Mount, None };

    explicit TReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        way_ = Probe(whyNot_);
        if (way_ == TWay::Permissions) {
            std::error_code ec;
            saved_ = std::filesystem::status(folder_, ec).permissions();
            std::filesystem::permissions(folder_, kReadOnly, ec);
        }
    }
    ~TReadOnlyFolder() {
        if (way_ == TWay::Permissions) {
            std::error_code ec;
            std::filesystem::permissions(folder_, saved_, ec);
        }
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    bool Usable() const { return way_ != TWay::None; }
    const std::string& WhyNot() const { return whyNot_; }
    // The reason a write into the folder fails with, as strerror gives it.
    std::string Reason() const {
        return std::error_code(way_ == TWay::Mount ? EROFS : EACCES, std::generic_category())
            .message();
    }
    // In the child, before it does its work: the folder is read-only from here on.
    bool EnterInChild() const {
        return way_ != TWay::Mount || (EnterPrivateMounts() && BindReadOnly(folder_));
    }

    // Runs work in a child that sees the folder read-only and gives back what it returned;
    // "child failed" when it could not run or ended otherwise.
    std::string RunInChild(const std::function<std::string()>& work) const {
        return ::RunInChild([this] { return EnterInChild(); }, work);
    }

private:
    static constexpr auto kReadOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
        std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

    static bool CanCreateIn(const std::filesystem::path& folder) {
        const std::string file = (folder / "probe").string();
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        close(fd);
        unlink(file.c_str());
        return true;
    }

    static TWay Probe(std::string& whyNot) {
        TTempFolder probe("rvv-ro-probe");
        std::filesystem::permissions(probe.Dir, kReadOnly);
        const bool bitsBind = !CanCreateIn(probe.Dir);
        std::filesystem::permissions(probe.Dir, std::filesystem::perms::owner_all);
        if (bitsBind)
            return TWay::Permissions;
        const pid_t pid = fork();
        if (pid == 0)
            _exit(EnterPrivateMounts() && BindReadOnly(probe.Dir) && !CanCreateIn(probe.Dir) ? 0
                                                                                             : 1);
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0)
            return TWay::Mount;
        whyNot = "write permission does not bind for this user and a read-only bind mount "
                 "cannot be made here";
        return TWay::None;
    }

    std::filesystem::path folder_;
    TWay way_ = TWay::None;
    std::string whyNot_;
    std::filesystem::perms saved_ = std::filesystem::perms::owner_all;
};
