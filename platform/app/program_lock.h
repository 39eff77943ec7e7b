// One running copy per settings folder. A copy holds a lock on the file <program>.lock in its
// settings folder for its whole run, so a second copy that would use the same folder (and write
// its settings and lists over the first copy's) learns of the first and ends before it opens a
// device. The lock is the kernel's (flock): it goes with the process however that ends, so a
// copy that crashed leaves nothing stuck. Copies with folders of their own run side by side.
#pragma once

#include <filesystem>
#include <string>

class TProgramLock {
public:
    enum class TResult {
        Held,        // this copy holds the folder's lock
        Busy,        // another running copy holds it
        Unavailable, // no lock file could be opened (a read-only folder): the run goes on alone
    };

    TProgramLock() = default;
    ~TProgramLock(); // lets the lock go
    TProgramLock(const TProgramLock&) = delete;
    TProgramLock& operator=(const TProgramLock&) = delete;

    // Takes the lock of folder for program ("rvvesk", "rvlumet"), creating the lock file when
    // missing; it is never followed through a symbolic link and never given to a child process.
    // Waits for nothing. On Unavailable, error holds the reason.
    TResult Acquire(const std::filesystem::path& folder, const std::string& program,
                    std::string& error);

    static std::filesystem::path LockFile(const std::filesystem::path& folder,
                                          const std::string& program);

private:
    int fd_ = -1;
};

class INotifier;
struct TDataFolders;

// The box a second copy shows before it ends.
std::string AlreadyRunningText(const std::string& title, const std::filesystem::path& folder);

// The start of a program: takes the lock of its settings folder into lock. When another copy
// holds it, says so on stderr and in an error box (title: the program's caption) and returns
// false: the program is to end at once, having opened and written nothing. A folder that cannot
// be used takes no lock (nothing is written there); a lock file that cannot be opened is said on
// stderr and the run goes on.
bool ClaimSettingsFolder(TProgramLock& lock, const TDataFolders& folders,
                         const std::string& program, const std::string& title, INotifier& notifier);
