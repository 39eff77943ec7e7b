#include "platform/app/program_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderLockMode = 0644;  // others of the folder lock it too
constexpr mode_t kRuntimeLockMode = 0600; // the user's alone
constexpr mode_t kRuntimeFolderMode = 0700;

enum class TTake { Held, Busy, Unavailable };

// Opens (creating when missing) and locks one lock file. Read access is enough for flock, so an
// existing lock file in a read-only folder still serves. Non-blocking: a FIFO in its place
// cannot hold the start; it is then refused by its type. A lock file of this user gets `mode`
// whatever the umask took from it: a folder lock made under umask 077 could not be opened by
// the folder's other users, who would then not see this copy.
TTake TakeLock(const fs::path& path, mode_t mode, int& fdOut, std::string& error) {
    const int fd =
        open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        const int e = errno;
        error = path.string() + ": " +
                (e == ELOOP ? std::string("it is a symbolic link") : std::strerror(e));
        return TTake::Unavailable;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = path.string() + ": it is not a regular file";
        return TTake::Unavailable;
    }
    // A failure (a read-only folder's old file) leaves the file as it is; the lock still holds.
    if (st.st_uid == geteuid() && (st.st_mode & 07777) != mode)
        static_cast<void>(fchmod(fd, mode));
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        close(fd);
        if (e == EWOULDBLOCK)
            return TTake::Busy;
        error = path.string() + ": " + std::strerror(e);
        return TTake::Unavailable;
    }
    fdOut = fd;
    return TTake::Held;
}

// A folder no other user can have put there or write into: it cannot be given lock files that
// this user may not lock.
bool OwnFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void Join(std::string& reasons, const std::string& reason) {
    if (!reason.empty())
        reasons += (reasons.empty() ? "" : "; ") + reason;
}

} // namespace

TProgramLock::~TProgramLock() {
    if (folderFd_ >= 0)
        close(folderFd_);
    for (const int fd : identityFds_)
        close(fd);
}

fs::path TProgramLock::LockFile(const fs::path& folder, const std::string& program) {
    return folder / (program + ".lock");
}

fs::path TProgramLock::IdentityLockFile(const fs::path& runtimeFolder, const fs::path& folder,
                                        const std::string& program, std::string& error) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        error = folder.string() + ": " + std::strerror(errno);
        return {};
    }
    return runtimeFolder /
           (program + "-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".lock");
}

TProgramLock::TResult TProgramLock::Acquire(const fs::path& folder, const std::string& program,
                                            const std::vector<fs::path>& identityFolders,
                                            std::string& error) {
    return Take(folder, program, identityFolders,
                identityFolders.empty() ? "no folder for the identity lock" : "", error);
}

TProgramLock::TResult TProgramLock::Take(const fs::path& folder, const std::string& program,
                                         const std::vector<fs::path>& identityFolders,
                                         const std::string& foldersReason, std::string& error) {
    if (folderFd_ >= 0 || !identityFds_.empty())
        return TResult::Held;
    std::string reasons;
    std::string why;
    TTake taken = TakeLock(LockFile(folder, program), kFolderLockMode, folderFd_, why);
    bool held = taken == TTake::Held;
    Join(reasons, why);
    Join(reasons, foldersReason);
    for (const fs::path& place : identityFolders) {
        if (taken == TTake::Busy)
            break;
        why.clear();
        int fd = -1;
        const fs::path file = IdentityLockFile(place, folder, program, why);
        taken = file.empty() ? TTake::Unavailable : TakeLock(file, kRuntimeLockMode, fd, why);
        if (fd >= 0)
            identityFds_.push_back(fd);
        held = held || taken == TTake::Held;
        Join(reasons, why);
    }
    if (taken == TTake::Busy) {
        if (folderFd_ >= 0)
            close(folderFd_);
        folderFd_ = -1;
        for (const int fd : identityFds_)
            close(fd);
        identityFds_.clear();
        return TResult::Busy;
    }
    if (held)
        return TResult::Held;
    error = reasons;
    return TResult::Unavailable;
}

TProgramLock::TResult TProgramLock::Acquire(const fs::path& folder, const std::string& program,
                                            std::string& error, const fs::path& tmp) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string foldersReason;
    const std::vector<fs::path> places =
        IdentityLockFolders(xdg != nullptr ? xdg : "", tmp, program, foldersReason);
    return Take(folder, program, places, foldersReason, error);
}

fs::path UserTmpLockFolder(const fs::path& tmp, const std::string& program, std::string& error) {
    const fs::path own = tmp / (program + "-" + std::to_string(geteuid()));
    if (mkdir(own.c_str(), kRuntimeFolderMode) == 0) {
        // The umask may have taken the owner's bits; none were added.
        if (chmod(own.c_str(), kRuntimeFolderMode) != 0) {
            error = own.string() + ": " + std::strerror(errno);
            return {};
        }
    } else if (errno != EEXIST) {
        error = own.string() + ": " + std::strerror(errno);
        return {};
    }
    // Looked at without following a link: a link there may lead into another user's folder.
    struct stat st {};
    if (lstat(own.c_str(), &st) != 0) {
        error = own.string() + ": " + std::strerror(errno);
        return {};
    }
    if (!OwnFolder(st) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = own.string() + ": it is not a folder of this user alone";
        return {};
    }
    return own;
}

std::vector<fs::path> IdentityLockFolders(const std::string& xdgRuntimeDir, const fs::path& tmp,
                                          const std::string& program, std::string& error) {
    std::vector<fs::path> places;
    struct stat runtime {};
    const bool runtimeUsable = !xdgRuntimeDir.empty() && fs::path(xdgRuntimeDir).is_absolute() &&
                               stat(xdgRuntimeDir.c_str(), &runtime) == 0 && OwnFolder(runtime);
    std::string why;
    const fs::path own = UserTmpLockFolder(tmp, program, why);
    if (!own.empty()) {
        places.push_back(own);
        struct stat st {};
        // The same folder twice would lock one file twice, and this copy would find itself busy.
        if (runtimeUsable && stat(own.c_str(), &st) == 0 && st.st_dev == runtime.st_dev &&
            st.st_ino == runtime.st_ino)
            return places;
    }
    Join(error, why);
    if (runtimeUsable)
        places.emplace_back(xdgRuntimeDir);
    return places;
}

std::string AlreadyRunningText(const std::string& title, const fs::path& folder) {
    return title + " is already running with the settings in " + folder.string() +
           ". This copy ends.";
}

std::string LockUnavailableText(const std::string& title, const fs::path& folder,
                                const std::string& reasons) {
    return title + " can not make sure that it is the only copy using the settings in " +
           folder.string() + " (" + reasons +
           "). Do not start a second copy with these settings: the two would save over each "
           "other.";
}

bool ClaimSettingsFolder(TProgramLock& lock, const TDataFolders& folders,
                         const std::string& program, const std::string& title, INotifier& notifier,
                         const fs::path& tmp) {
    if (!folders.Problem.empty())
        return true;
    std::string error;
    switch (lock.Acquire(folders.Config, program, error, tmp)) {
    case TProgramLock::TResult::Held:
        return true;
    case TProgramLock::TResult::Unavailable: {
        const std::string text = LockUnavailableText(title, folders.Config, error);
        std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
        notifier.Error(text);
        return true;
    }
    case TProgramLock::TResult::Busy:
        break;
    }
    std::fprintf(stderr, "%s: already running with the settings in %s; this copy ends\n",
                 program.c_str(), folders.Config.c_str());
    notifier.Error(AlreadyRunningText(title, folders.Config));
    return false;
}
