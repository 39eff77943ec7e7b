// One running copy per settings folder. A copy holds its locks for its whole run, so a second
// copy that would use the same folder (and write its settings and lists over the first copy's)
// learns of the first and ends before it opens a device:
// - the file <program>.lock in the settings folder, readable by every user of the folder
//   whatever the umask of the user who made it;
// - files named after the settings folder's identity (its device and inode numbers) in
//   /tmp/<program>-<uid>, the same for every session of the user, and in the user's runtime
//   folder as well when it has one. They hold where the first cannot be had: a read-only folder,
//   or a link, a folder or a FIFO in the lock file's place. A folder reached by another path (a
//   link, a bind mount) has the same identity.
// The locks are the kernel's (flock): they go with the process however that ends, so a copy that
// crashed leaves nothing stuck. Copies with folders of their own run side by side.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TProgramLock {
public:
    enum class TResult {
        Held,        // this copy holds the folder's lock
        Busy,        // another running copy holds it
        Unavailable, // neither lock file could be opened: the run goes on alone
    };

    TProgramLock() = default;
    ~TProgramLock(); // lets the locks go
    TProgramLock(const TProgramLock&) = delete;
    TProgramLock& operator=(const TProgramLock&) = delete;

    // Takes the locks of folder for program ("rvvesk", "rvlumet"), creating the lock files when
    // missing: the folder's own, and the identity lock in each of identityFolders. A lock file is
    // never followed through a symbolic link, never given to a child process, and used only when
    // it is a regular file; opening one waits for nothing (a FIFO in its place included). Busy
    // when another copy holds any of the locks; Held when this copy holds at least one. On
    // Unavailable, error holds the reasons.
    TResult Acquire(const std::filesystem::path& folder, const std::string& program,
                    const std::vector<std::filesystem::path>& identityFolders, std::string& error);
    // The same in IdentityLockFolders($XDG_RUNTIME_DIR, tmp); tmp is given by tests alone.
    TResult Acquire(const std::filesystem::path& folder, const std::string& program,
                    std::string& error, const std::filesystem::path& tmp = "/tmp");

    static std::filesystem::path LockFile(const std::filesystem::path& folder,
                                          const std::string& program);
    // The identity lock of folder in runtimeFolder ("<program>-<device>-<inode>.lock"); empty
    // when the folder cannot be looked at (error says why).
    static std::filesystem::path IdentityLockFile(const std::filesystem::path& runtimeFolder,
                                                  const std::filesystem::path& folder,
                                                  const std::string& program, std::string& error);

private:
    // Acquire, with the reason why folders for identity locks are missing.
    TResult Take(const std::filesystem::path& folder, const std::string& program,
                 const std::vector<std::filesystem::path>& identityFolders,
                 const std::string& foldersReason, std::string& error);

    int folderFd_ = -1;
    std::vector<int> identityFds_;
};

// <tmp>/<program>-<uid>, made for this user alone (mode 0700). A folder of that name that is a
// link, that another user made, or that others can enter is not used: empty, with the reason in
// error. tmp is the same for every copy ("/tmp"), whatever TMPDIR says.
std::filesystem::path UserTmpLockFolder(const std::filesystem::path& tmp,
                                        const std::string& program, std::string& error);
// Where the identity locks go: UserTmpLockFolder(tmp) always, so that sessions of one user with
// and without a runtime folder see each other; and xdgRuntimeDir ($XDG_RUNTIME_DIR) as well when
// it is an absolute path to a folder of this user that no other user can write into (named once
// when it is that same folder). The reasons for a folder that cannot be used go to error.
std::vector<std::filesystem::path> IdentityLockFolders(const std::string& xdgRuntimeDir,
                                                       const std::filesystem::path& tmp,
                                                       const std::string& program,
                                                       std::string& error);

class INotifier;
struct TDataFolders;

// The box a second copy shows before it ends.
std::string AlreadyRunningText(const std::string& title, const std::filesystem::path& folder);
// The box of a copy that could take no lock, and runs on.
std::string LockUnavailableText(const std::string& title, const std::filesystem::path& folder,
                                const std::string& reasons);

// The start of a program: takes the locks of its settings folder into lock. When another copy
// holds them, says so on stderr and in an error box (title: the program's caption) and returns
// false: the program is to end at once, having opened and written nothing. A folder that cannot
// be used takes no lock (nothing is written there); when no lock can be taken at all, the box
// says that a second copy would not be noticed, and the run goes on.
bool ClaimSettingsFolder(TProgramLock& lock, const TDataFolders& folders,
                         const std::string& program, const std::string& title, INotifier& notifier,
                         const std::filesystem::path& tmp = "/tmp");
