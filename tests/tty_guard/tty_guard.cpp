// Preloaded into every test process (LD_PRELOAD, set by the test tree's environment) and into
// every program a test starts: refuses to open any terminal device of the machine other than a
// pseudo-terminal, before the kernel is asked, so no test can raise the RTS and DTR lines of a
// real serial port (which key many radios). Each refusal is written to stderr and appended to
// the file named by RVV_TTY_GUARD_LOG; the suite's last test fails when that file has lines.
//
// Built without sanitizers: it is also loaded into the shells, sox and the other outside
// programs the tests start.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using TOpen = int (*)(const char*, int, ...);
using TOpenAt = int (*)(int, const char*, int, ...);
using TFopen = FILE* (*)(const char*, const char*);

template <class F> F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// A terminal device that is not a pseudo-terminal: a serial port, a USB adapter, a console.
// /dev/tty (the process's own terminal) and /dev/ptmx are allowed.
bool MachineTerminal(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    if (maj == 2 || maj == 3 || (maj >= 136 && maj <= 143)) // pty masters and slaves
        return false;
    if (maj == 5)
        return min == 1; // console; 0 is /dev/tty, 2 /dev/ptmx
    if (maj == 4)
        return true; // virtual consoles and 8250 serial ports
    char link[96], target[256];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", maj, min);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : target, "tty") == 0;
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

// True when the open must not happen (errno is set then).
bool Refuse(int dirfd, const char* path) {
    struct stat st {};
    if (path == nullptr || fstatat(dirfd, path, &st, 0) != 0 || !MachineTerminal(st))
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

} // extern "C"
