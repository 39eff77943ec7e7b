// What the terminal guard (tty_guard.cpp) refuses to open, apart from the functions it wraps so
// that its own test can put every kind of device to it by made-up numbers. No allocation and
// nothing but system calls: the guard runs inside every program a test starts, from the first
// open of its start-up on.
//
// Refused: every character device that is a terminal of the machine and not a pseudo-terminal.
// - consoles, virtual consoles and 8250 serial ports (major 4, /dev/console), and USB serial
//   adapters (188), USB modems (166) and AMBA ports (204), by number alone;
// - any other character device the kernel files under the tty class in sysfs;
// - any other character device when sysfs cannot be read at all (no /sys): the guard cannot
//   tell that it is no port. A device sysfs has no entry for is no registered device, and an
//   open of it reaches no port.
// Allowed: pseudo-terminals (/dev/pts/N, the old /dev/ptyXY and /dev/ttyXY), /dev/tty, /dev/ptmx
// and the memory devices (/dev/null, /dev/zero, /dev/urandom, ...) by number; every other device
// sysfs files under another class; every file that is no character device. A link is judged by
// the file it leads to.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tty_guard {

struct TRules {
    const char* sysDevChar = "/sys/dev/char"; // one entry per character device, <major>:<minor>
    // One more device to refuse, whatever it is: the guard's own test makes a pseudo-terminal
    // of its own look like a port with it. It can only add a refusal.
    bool hasExtra = false;
    dev_t extra = 0;
};

// The kernel subsystem of character device maj:min (the last part of the target of
// <sysDevChar>/<maj>:<min>/subsystem: "tty" for every terminal), written into out; false when
// it cannot be read.
inline bool SubsystemOf(const char* sysDevChar, unsigned maj, unsigned min, char* out,
                        std::size_t size) {
    char link[320], target[256];
    const int len = std::snprintf(link, sizeof link, "%s/%u:%u/subsystem", sysDevChar, maj, min);
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof link)
        return false;
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    const char* name = slash != nullptr ? slash + 1 : target;
    if (*name == '\0' || std::strlen(name) >= size)
        return false;
    std::strcpy(out, name);
    return true;
}

// True when a file with this stat result must not be opened.
inline bool RefusedDevice(const struct stat& st, const TRules& rules) {
    if (!S_ISCHR(st.st_mode))
        return false;
    if (rules.hasExtra && st.st_rdev == rules.extra)
        return true;
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    constexpr unsigned kMemory = 1;                               // null, zero, urandom, ...
    constexpr unsigned kBsdPtyMaster = 2, kBsdPtySlave = 3;       // old-style pseudo-terminals
    constexpr unsigned kPtyFirst = 136, kPtyLast = 143;           // Unix98 slaves
    constexpr unsigned kTtyCore = 4;                              // tty0..63, ttyS0..
    constexpr unsigned kTtyAux = 5;                               // tty, console, ptmx, ...
    constexpr unsigned kAcm = 166, kUsbSerial = 188, kAmba = 204; // ttyACM, ttyUSB, ttyAMA
    if (maj == kMemory || maj == kBsdPtyMaster || maj == kBsdPtySlave ||
        (maj >= kPtyFirst && maj <= kPtyLast))
        return false;
    if (maj == kTtyAux && (min == 0 || min == 2)) // /dev/tty, /dev/ptmx
        return false;
    if (maj == kTtyCore || maj == kAcm || maj == kUsbSerial || maj == kAmba ||
        (maj == kTtyAux && min == 1))
        return true;
    char subsystem[64];
    if (!SubsystemOf(rules.sysDevChar, maj, min, subsystem, sizeof subsystem))
        return access(rules.sysDevChar, R_OK | X_OK) != 0;
    return std::strcmp(subsystem, "tty") == 0;
}

// True when opening path (relative to dirfd) must not happen: it leads, through any links, to a
// refused device. A path that cannot be looked at opens no device either.
inline bool RefusedPath(int dirfd, const char* path, const TRules& rules) {
    struct stat st {};
    if (path == nullptr || fstatat(dirfd, path, &st, 0) != 0)
        return false;
    return RefusedDevice(st, rules);
}

// "<major>:<minor>" as a device number; false for anything else.
inline bool ParseDevice(const char* text, dev_t& out) {
    if (text == nullptr)
        return false;
    char* end = nullptr;
    const unsigned long maj = std::strtoul(text, &end, 10);
    if (end == text || *end != ':')
        return false;
    const char* rest = end + 1;
    const unsigned long min = std::strtoul(rest, &end, 10);
    if (end == rest || *end != '\0')
        return false;
    out = makedev(static_cast<unsigned>(maj), static_cast<unsigned>(min));
    return true;
}

} // namespace tty_guard
