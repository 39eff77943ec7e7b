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
constexpr const char* kSystemTmp = "/tmp"; // the same for every copy, whatever TMPDIR says

enum class TTake { Held, Busy, Unavailable };

// Opens (creating when missing) and locks one lock file. Read access is enough for flock, so an
// existing lock file in a read-only folder still serves. Non-blocking: a FIFO in its place
// cannot hold the start; it is then refused by its type.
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

} // namespace

TProgramLock::~TProgramLock() {
    if (folderFd_ >= 0)
        close(folderFd_);
    if (identityFd_ >= 0)
        close(identityFd_);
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
                                            const fs::path& runtimeFolder, std::string& error) {
    return Take(folder, program, runtimeFolder, "no runtime folder", error);
}

TProgramLock::TResult TProgramLock::Take(const fs::path& folder, const std::string& program,
                                         const fs::path& runtimeFolder,
                                         const std::string& noRuntimeReason, std::string& error) {
    if (folderFd_ >= 0 || identityFd_ >= 0)
        return TResult::Held;
    std::string folderError, identityError;
    const TTake own = TakeLock(LockFile(folder, program), kFolderLockMode, folderFd_, folderError);
    TTake identity = TTake::Unavailable;
    if (own != TTake::Busy) {
        if (runtimeFolder.empty()) {
            identityError = noRuntimeReason;
        } else {
            const fs::path file = IdentityLockFile(runtimeFolder, folder, program, identityError);
            if (!file.empty())
                identity = TakeLock(file, kRuntimeLockMode, identityFd_, identityError);
        }
    }
    if (own == TTake::Busy || identity == TTake::Busy) {
        for (int* fd : {&folderFd_, &identityFd_}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
        return TResult::Busy;
    }
    if (own == TTake::Held || identity == TTake::Held)
        return TResult::Held;
    error = folderError + "; " + identityError;
    return TResult::Unavailable;
}

TProgramLock::TResult TProgramLock::Acquire(const fs::path& folder, const std::string& program,
                                            std::string& error) {
    std::string runtimeError;
    const fs::path runtime = RuntimeLockFolder(program, runtimeError);
    return Take(folder, program, runtime, runtimeError, error);
}

fs::path RuntimeLockFolder(const std::string& xdgRuntimeDir, const fs::path& tmp,
                           const std::string& program, std::string& error) {
    struct stat st {};
    if (!xdgRuntimeDir.empty() && fs::path(xdgRuntimeDir).is_absolute() &&
        stat(xdgRuntimeDir.c_str(), &st) == 0 && OwnFolder(st))
        return xdgRuntimeDir;
    const fs::path own = tmp / (program + "-" + std::to_string(geteuid()));
    if (mkdir(own.c_str(), kRuntimeFolderMode) != 0 && errno != EEXIST) {
        error = own.string() + ": " + std::strerror(errno);
        return {};
    }
    // Looked at without following a link: a link there may lead into another user's folder.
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

fs::path RuntimeLockFolder(const std::string& program, std::string& error) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return RuntimeLockFolder(xdg != nullptr ? xdg : "", kSystemTmp, program, error);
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
                         const std::string& program, const std::string& title,
                         INotifier& notifier) {
    if (!folders.Problem.empty())
        return true;
    std::string error;
    switch (lock.Acquire(folders.Config, program, error)) {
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
