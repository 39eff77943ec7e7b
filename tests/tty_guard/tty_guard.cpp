// Preloaded into every test process (LD_PRELOAD, set by the test tree's environment) and into
// every program a test starts: refuses to open any terminal device of the machine other than a
// pseudo-terminal, before the kernel is asked, so no test can raise the RTS and DTR lines of a
// real serial port (which key many radios). Each refusal is written to stderr and appended to
// the file named by RVV_TTY_GUARD_LOG; the suite's last test fails when that file has lines.
// What is refused is decided in tty_guard_rules.h. Every way a program opens a file by name
// through the C library goes through it: open, openat and their 64-bit and checked forms, creat,
// fopen, freopen, and the open actions of posix_spawn. A relative name in an open action added
// after a folder change of the same actions (posix_spawn_file_actions_addchdir_np or
// addfchdir_np) is judged in the folder the child will be in; where that folder cannot be told,
// the open is refused.
//
// Routes it does not close (no test may take them):
// - system calls made without the C library's wrappers: syscall(SYS_open, ...), SYS_openat,
//   SYS_openat2, io_uring, or a system-call instruction of a program's own;
// - programs that do not load it: statically linked ones, a 32-bit program, a program run with
//   raised privileges (the loader ignores LD_PRELOAD for it), and a child started with an
//   environment without LD_PRELOAD (env -i, an exec with an empty environment);
// - a path changed between the check and the open (a link replaced in between), and the
//   relative open actions of a parent that changes its own folder before it spawns;
// - a folder-change action whose descriptor earlier actions of the same spawn replace, and
//   actions copied byte by byte into another object;
// - opening by handle (open_by_handle_at) and descriptors received from another process.
//
// Built without sanitizers: it is also loaded into the shells, sox and the other outside
// programs the tests start.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/tty_guard/tty_guard_rules.h"

namespace {

using TOpen = int (*)(const char*, int, ...);
using TOpenAt = int (*)(int, const char*, int, ...);
using TFopen = FILE* (*)(const char*, const char*);
using TFreopen = FILE* (*)(const char*, const char*, FILE*);
using TCreat = int (*)(const char*, mode_t);
using TAddOpen = int (*)(posix_spawn_file_actions_t*, int, const char*, int, mode_t);
using TAddChdir = int (*)(posix_spawn_file_actions_t*, const char*);
using TAddFchdir = int (*)(posix_spawn_file_actions_t*, int);
using TActions = int (*)(posix_spawn_file_actions_t*);

template <class F> F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Report(const char* path) {
    char exe[256] = "?";
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0)
        exe[n] = '\0';
    char line[768];
    const int len =
        std::snprintf(line, sizeof line, "tty guard: pid %d (%s) tried to open %s: refused\n",
                      static_cast<int>(getpid()), exe, path);
    if (len <= 0)
        return;
    const std::size_t size = static_cast<std::size_t>(len) < sizeof line
                                 ? static_cast<std::size_t>(len)
                                 : sizeof line - 1;
    ssize_t ignored = write(STDERR_FILENO, line, size);
    if (const char* log = std::getenv("RVV_TTY_GUARD_LOG"); log != nullptr && *log != '\0') {
        static const TOpen real = Next<TOpen>("open");
        const int fd = real(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ignored = write(fd, line, size);
            close(fd);
        }
    }
    (void)ignored;
}

// True when the open must not happen (errno is set then). RVV_TTY_GUARD_ALSO_REFUSE
// ("<major>:<minor>") names one more device to refuse; only the guard's own test sets it.
bool Refuse(int dirfd, const char* path) {
    tty_guard::TRules rules;
    rules.hasExtra = tty_guard::ParseDevice(std::getenv("RVV_TTY_GUARD_ALSO_REFUSE"), rules.extra);
    if (!tty_guard::RefusedPath(dirfd, path, rules))
        return false;
    Report(path);
    errno = EACCES;
    return true;
}

mode_t ModeOf(int flags, va_list ap) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(ap, int))
               : 0;
}

// The folder a spawn's child will be in when its next open action runs, for the action objects
// that change it: one slot per object, claimed when its first folder change is added and given
// back when it is initialised or destroyed. An empty folder is one that cannot be told.
constexpr int kFolderSlots = 64;
struct TSpawnFolder {
    std::atomic<const posix_spawn_file_actions_t*> actions{nullptr};
    char folder[PATH_MAX] = "";
};
TSpawnFolder gSpawnFolders[kFolderSlots];

TSpawnFolder* SpawnFolderOf(const posix_spawn_file_actions_t* actions) {
    for (TSpawnFolder& slot : gSpawnFolders)
        if (slot.actions.load() == actions)
            return &slot;
    return nullptr;
}

// The slot of actions, claimed when it has none; null when every slot is taken.
TSpawnFolder* ClaimSpawnFolder(const posix_spawn_file_actions_t* actions) {
    if (TSpawnFolder* slot = SpawnFolderOf(actions))
        return slot;
    for (TSpawnFolder& slot : gSpawnFolders) {
        const posix_spawn_file_actions_t* none = nullptr;
        if (slot.actions.compare_exchange_strong(none, actions)) {
            slot.folder[0] = '\0';
            return &slot;
        }
    }
    return nullptr;
}

void ForgetSpawnFolder(const posix_spawn_file_actions_t* actions) {
    if (TSpawnFolder* slot = SpawnFolderOf(actions))
        slot->actions.store(nullptr);
}

// base/path into out (path alone when absolute); false when it does not fit.
bool JoinPath(const char* base, const char* path, char* out, std::size_t size) {
    const int len = path[0] == '/' ? std::snprintf(out, size, "%s", path)
                                   : std::snprintf(out, size, "%s/%s", base, path);
    return len > 0 && static_cast<std::size_t>(len) < size;
}

// The slot's folder after a change to path, taken relative to the folder the child is in then.
void ChangeSpawnFolder(TSpawnFolder& slot, const char* path, bool changedBefore) {
    char base[PATH_MAX];
    const bool known =
        changedBefore ? slot.folder[0] != '\0' : getcwd(base, sizeof base) != nullptr;
    if (changedBefore)
        std::strcpy(base, slot.folder);
    if (path == nullptr || !known || !JoinPath(base, path, slot.folder, sizeof slot.folder))
        slot.folder[0] = '\0';
}

// The folder a descriptor of this process names, or an empty text when it names none.
void SetFolderOfDescriptor(TSpawnFolder& slot, int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, slot.folder, sizeof slot.folder - 1);
    struct stat st {};
    const bool whole = n > 0 && static_cast<std::size_t>(n) < sizeof slot.folder - 1;
    if (!whole || slot.folder[0] != '/' || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        slot.folder[0] = '\0';
        return;
    }
    slot.folder[n] = '\0';
}

// True when the open action of path must not be added to actions (errno is set then).
bool RefuseSpawnOpen(const posix_spawn_file_actions_t* actions, const char* path) {
    const TSpawnFolder* slot = path != nullptr && path[0] != '/' ? SpawnFolderOf(actions) : nullptr;
    if (slot == nullptr)
        return Refuse(AT_FDCWD, path);
    char full[PATH_MAX];
    if (slot->folder[0] != '\0' && JoinPath(slot->folder, path, full, sizeof full))
        return Refuse(AT_FDCWD, full);
    Report(path);
    errno = EACCES;
    return true;
}

} // namespace

extern "C" {

// Lets a test see that the guard is loaded before it relies on it.
__attribute__((visibility("default"))) int RvvTtyGuardActive() {
    return 1;
}

#define RVV_GUARD_OPEN(name)                                                                       \
    __attribute__((visibility("default"))) int name(const char* path, int flags, ...) {            \
        va_list ap;                                                                                \
        va_start(ap, flags);                                                                       \
        const mode_t mode = ModeOf(flags, ap);                                                     \
        va_end(ap);                                                                                \
        if (Refuse(AT_FDCWD, path))                                                                \
            return -1;                                                                             \
        static const TOpen real = Next<TOpen>(#name);                                              \
        return real(path, flags, mode);                                                            \
    }

#define RVV_GUARD_OPENAT(name)                                                                     \
    __attribute__((visibility("default"))) int name(int dirfd, const char* path, int flags, ...) { \
        va_list ap;                                                                                \
        va_start(ap, flags);                                                                       \
        const mode_t mode = ModeOf(flags, ap);                                                     \
        va_end(ap);                                                                                \
        if (Refuse(dirfd, path))                                                                   \
            return -1;                                                                             \
        static const TOpenAt real = Next<TOpenAt>(#name);                                          \
        return real(dirfd, path, flags, mode);                                                     \
    }

RVV_GUARD_OPEN(open)
RVV_GUARD_OPEN(open64)
RVV_GUARD_OPENAT(openat)
RVV_GUARD_OPENAT(openat64)

// The checked forms the compiler uses with _FORTIFY_SOURCE.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    return open(path, flags);
}
__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}
__attribute__((visibility("default"))) int __openat_2(int dirfd, const char* path, int flags) {
    return openat(dirfd, path, flags);
}
__attribute__((visibility("default"))) int __openat64_2(int dirfd, const char* path, int flags) {
    return openat64(dirfd, path, flags);
}

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
    if (Refuse(AT_FDCWD, path))
        return nullptr;
    static const TFopen real = Next<TFopen>("fopen");
    return real(path, mode);
}
__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
    if (Refuse(AT_FDCWD, path))
        return nullptr;
    static const TFopen real = Next<TFopen>("fopen64");
    return real(path, mode);
}

#define RVV_GUARD_CREAT(name)                                                                      \
    __attribute__((visibility("default"))) int name(const char* path, mode_t mode) {               \
        if (Refuse(AT_FDCWD, path))                                                                \
            return -1;                                                                             \
        static const TCreat real = Next<TCreat>(#name);                                            \
        return real(path, mode);                                                                   \
    }

RVV_GUARD_CREAT(creat)
RVV_GUARD_CREAT(creat64)

// A refused reopen fails as any failed reopen does: the stream is closed all the same. A null
// path (a change of mode only) opens nothing.
#define RVV_GUARD_FREOPEN(name)                                                                    \
    __attribute__((visibility("default"))) FILE* name(const char* path, const char* mode,          \
                                                      FILE* stream) {                              \
        if (path != nullptr && Refuse(AT_FDCWD, path)) {                                           \
            if (stream != nullptr)                                                                 \
                std::fclose(stream);                                                               \
            errno = EACCES;                                                                        \
            return nullptr;                                                                        \
        }                                                                                          \
        static const TFreopen real = Next<TFreopen>(#name);                                        \
        return real(path, mode, stream);                                                           \
    }

RVV_GUARD_FREOPEN(freopen)
RVV_GUARD_FREOPEN(freopen64)

// The spawned child opens the path inside the C library, where no wrapper sees it: the action
// is refused when it is added, a relative name judged in the folder the child will be in.
__attribute__((visibility("default"))) int
posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* actions, int fd, const char* path,
                                 int flags, mode_t mode) {
    if (RefuseSpawnOpen(actions, path))
        return EACCES;
    static const TAddOpen real = Next<TAddOpen>("posix_spawn_file_actions_addopen");
    return real(actions, fd, path, flags, mode);
}

// A folder change of the child, noted before it is added. With every slot taken the change is
// not added (as when the C library has no room for it), so no open after it goes unjudged.
__attribute__((visibility("default"))) int
posix_spawn_file_actions_addchdir_np(posix_spawn_file_actions_t* actions, const char* path) {
    const bool changedBefore = SpawnFolderOf(actions) != nullptr;
    TSpawnFolder* slot = ClaimSpawnFolder(actions);
    if (slot == nullptr)
        return ENOMEM;
    ChangeSpawnFolder(*slot, path, changedBefore);
    static const TAddChdir real = Next<TAddChdir>("posix_spawn_file_actions_addchdir_np");
    return real(actions, path);
}

__attribute__((visibility("default"))) int
posix_spawn_file_actions_addfchdir_np(posix_spawn_file_actions_t* actions, int fd) {
    TSpawnFolder* slot = ClaimSpawnFolder(actions);
    if (slot == nullptr)
        return ENOMEM;
    SetFolderOfDescriptor(*slot, fd);
    static const TAddFchdir real = Next<TAddFchdir>("posix_spawn_file_actions_addfchdir_np");
    return real(actions, fd);
}

// A fresh or destroyed action object changes no folder, wherever it lies.
__attribute__((visibility("default"))) int
posix_spawn_file_actions_init(posix_spawn_file_actions_t* actions) {
    ForgetSpawnFolder(actions);
    static const TActions real = Next<TActions>("posix_spawn_file_actions_init");
    return real(actions);
}

__attribute__((visibility("default"))) int
posix_spawn_file_actions_destroy(posix_spawn_file_actions_t* actions) {
    ForgetSpawnFolder(actions);
    static const TActions real = Next<TActions>("posix_spawn_file_actions_destroy");
    return real(actions);
}

} // extern "C"
