#include "platform/app/program_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"

TProgramLock::~TProgramLock() {
    if (fd_ >= 0)
        close(fd_);
}

std::filesystem::path TProgramLock::LockFile(const std::filesystem::path& folder,
                                             const std::string& program) {
    return folder / (program + ".lock");
}

TProgramLock::TResult TProgramLock::Acquire(const std::filesystem::path& folder,
                                            const std::string& program, std::string& error) {
    if (fd_ >= 0)
        return TResult::Held;
    const std::string path = LockFile(folder, program).string();
    // Read access is enough for flock, so an existing lock file in a read-only folder still
    // serves. Non-blocking: a FIFO in its place cannot hold the start.
    const int fd =
        open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return TResult::Unavailable;
    }
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        close(fd);
        if (e == EWOULDBLOCK)
            return TResult::Busy;
        error = path + ": " + std::strerror(e);
        return TResult::Unavailable;
    }
    fd_ = fd;
    return TResult::Held;
}

std::string AlreadyRunningText(const std::string& title, const std::filesystem::path& folder) {
    return title + " is already running with the settings in " + folder.string() +
           ". This copy ends.";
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
    case TProgramLock::TResult::Unavailable:
        std::fprintf(stderr,
                     "%s: cannot lock the settings folder (%s); a second copy would not "
                     "be noticed\n",
                     program.c_str(), error.c_str());
        return true;
    case TProgramLock::TResult::Busy:
        break;
    }
    std::fprintf(stderr, "%s: already running with the settings in %s; this copy ends\n",
                 program.c_str(), folders.Config.c_str());
    notifier.Error(AlreadyRunningText(title, folders.Config));
    return false;
}
