// The serial ports a user can pick: hardware ports from sysfs, then virtual ports (symlinks in
// /dev to a pseudo-terminal, as `socat pty,link=/dev/ttyV0 ...` makes). Listing only looks at
// the file system; it never opens a port, because opening raises DTR and RTS.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

struct TPortRoots {
    std::string sysClassTty = "/sys/class/tty"; // one entry per tty the kernel knows
    std::string dev = "/dev";                   // where the device nodes and links live
    std::string pts = "/dev/pts";               // where pseudo-terminal slaves live
};

// Device paths ("/dev/ttyS1", "/dev/ttyUSB0", ..., then "/dev/ttyV0", ...):
// - every sysfs entry with a `device` link, except a ttyS* whose `type` is 0 (a placeholder
//   UART without hardware); sorted by family (the name without its number) and then by number;
// - then every symlink directly in `dev` whose name starts with "tty" and whose target is a
//   character device in `pts`, sorted by name.
std::vector<std::string> ListSerialPorts(const TPortRoots& roots = {});

// True when path names an existing terminal device a radio can hang on: a pseudo-terminal slave
// (as the simulated radio's /dev/pts/N) or a character device the kernel files as a tty (a
// serial port, a USB adapter, also through a link such as /dev/serial/by-id/...). Consoles,
// /dev/tty and /dev/ptmx are not. Looks at the file system only; opens nothing.
bool IsTerminalDevice(const std::string& path, const std::string& sysDevChar = "/sys/dev/char");
// The same for a file with this stat result, by its type and device numbers and the sysfs tree
// of character devices at sysDevChar (one entry <major>:<minor> per device).
bool IsTerminalDevice(const struct stat& st, const std::string& sysDevChar);

// ListSerialPorts, then `saved` when it is not among them but names a terminal device
// (IsTerminalDevice): a port the user chose, such as a pseudo-terminal, stays choosable.
std::vector<std::string> ListSerialPortsWith(const std::string& saved,
                                             const TPortRoots& roots = {});
