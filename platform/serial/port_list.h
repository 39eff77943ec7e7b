// The serial ports a user can pick: hardware ports from sysfs, then virtual ports (symlinks in
// /dev to a pseudo-terminal, as `socat pty,link=/dev/ttyV0 ...` makes). Listing only looks at
// the file system; it never opens a port, because opening raises DTR and RTS.
#pragma once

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
