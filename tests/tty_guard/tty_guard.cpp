// Preloaded into every test process (LD_PRELOAD, set by the test tree's environment) and into
// every program a test starts: refuses to open any terminal device of the machine other than a
// pseudo-terminal, before the kernel is asked, so no test can raise the RTS and DTR lines of a
// real serial port (which key many radios). Each refusal is written to stderr and appended to
// the file named by RVV_TTY_GUARD_LOG; the suite's last test fails when that file has lines.
// What is refused is decided in tty_guard_rules.h. Every way a program opens a file by name goes
// through it: open, openat and their 64-bit and checked forms, creat, fopen, freopen, and the
// open actions of posix_spawn.
//
// Built without sanitizers: it is also loaded into the shells, sox and the other outside
// programs the tests start.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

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
// is refused when it is added.
__attribute__((visibility("default"))) int
posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* actions, int fd, const char* path,
                                 int flags, mode_t mode) {
    if (Refuse(AT_FDCWD, path))
        return EACCES;
    static const TAddOpen real = Next<TAddOpen>("posix_spawn_file_actions_addopen");
    return real(actions, fd, path, flags, mode);
}

} // extern "C"
