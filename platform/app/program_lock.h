// One running copy per settings folder. A copy holds two locks for its whole run, so a second
// copy that would use the same folder (and write its settings and lists over the first copy's)
// learns of the first and ends before it opens a device:
// - the file <program>.lock in the settings folder, which every user of the folder sees;
// - a file in the user's runtime folder named after the settings folder's identity (its device
//   and inode numbers), which holds where the first cannot be had: a read-only folder, or a
//   link, a folder or a FIFO in the lock file's place. A folder reached by another path (a
//   link, a bind mount) has the same identity.
// The locks are the kernel's (flock): they go with the process however that ends, so a copy that
// crashed leaves nothing stuck. Copies with folders of their own run side by side.
#pragma once

#include <filesystem>
#include <string>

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
    // missing: the folder's own, and the identity lock in runtimeFolder (none when empty). A
    // lock file is never followed through a symbolic link, never given to a child process, and
    // used only when it is a regular file; opening one waits for nothing (a FIFO in its place
    // included). Busy when another copy holds either lock; Held when this copy holds at least one.
    // On Unavailable, error holds the reasons.
    TResult Acquire(const std::filesystem::path& folder, const std::string& program,
                    const std::filesystem::path& runtimeFolder, std::string& error);
    // The same in the runtime folder of RuntimeLockFolder.
    TResult Acquire(const std::filesystem::path& folder, const std::string& program,
                    std::string& error);

    static std::filesystem::path LockFile(const std::filesystem::path& folder,
                                          const std::string& program);
    // The identity lock of folder in runtimeFolder ("<program>-<device>-<inode>.lock"); empty
    // when the folder cannot be looked at (error says why).
    static std::filesystem::path IdentityLockFile(const std::filesystem::path& runtimeFolder,
                                                  const std::filesystem::path& folder,
                                                  const std::string& program, std::string& error);

private:
    // Acquire, with the reason given for an empty runtimeFolder.
    TResult Take(const std::filesystem::path& folder, const std::string& program,
                 const std::filesystem::path& runtimeFolder, const std::string& noRuntimeReason,
                 std::string& error);

    int folderFd_ = -1;
    int identityFd_ = -1;
};

// Where the identity locks go: xdgRuntimeDir ($XDG_RUNTIME_DIR) when it is an absolute path to a
// folder of this user that no other user can write into; else <tmp>/<program>-<uid>, made for
// this user alone (a folder of that name that another user made, or that others can write into,
// is not used). Empty, with the reason in error, when neither can be had.
std::filesystem::path RuntimeLockFolder(const std::string& xdgRuntimeDir,
                                        const std::filesystem::path& tmp,
                                        const std::string& program, std::string& error);
// The same from the environment, with /tmp.
std::filesystem::path RuntimeLockFolder(const std::string& program, std::string& error);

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
                         const std::string& program, const std::string& title, INotifier& notifier);
