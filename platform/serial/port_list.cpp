/*
 * Lists serial ports from two sources, sysfs tty entries and /dev symlinks into the
 * pseudo-terminal directory, and appends only the virtual ones not already listed.
 * IsTerminalDevice classifies a node by its stat result: pty slave majors pass, consoles fail, and
 * the rest are judged by their sysfs subsystem link. Every root path comes from TPortRoots or an
 * argument, so a test can point the listing at a tree of its own.
 */
#include "platform/serial/port_list.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace {

struct TTtyName {
    std::string family;
    long number = -1; // -1: no number
    std::string name;
};

// Splits off the trailing digits: "ttyUSB10" gives family "ttyUSB" and number 10, while "console"
// keeps -1. More than 9 digits also keeps -1, which holds stol within the range of a 32-bit long.
TTtyName SplitName(const std::string& name) {
    std::size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    TTtyName t{name.substr(0, end), -1, name};
    const std::string digits = name.substr(end);
    if (!digits.empty() && digits.size() <= 9)
        t.number = std::stol(digits);
    return t;
}

// A ttyS entry exists for every possible 8250 port; `type` 0 means no UART answered there.
bool PlaceholderUart(const fs::path& entry) {
    std::ifstream in(entry / "type");
    int type = 0;
    // A missing, unreadable or non-numeric type counts as a placeholder, so such a ttyS entry is
    // skipped.
    if (!(in >> type))
        return true;
    return type == 0;
}

bool HasDeviceLink(const fs::path& entry) {
    std::error_code ec;
    // symlink_status does not follow the link, so a device link whose target is missing still
    // counts.
    const auto st = fs::symlink_status(entry / "device", ec);
    return !ec && st.type() != fs::file_type::not_found;
}

std::string Join(const std::string& dir, const std::string& name) {
    return (fs::path(dir) / name).string();
}

std::vector<std::string> HardwarePorts(const TPortRoots& roots) {
    std::vector<TTtyName> found;
    std::error_code ec;
    // A directory error ends the loop and keeps what was found so far; an unreadable root gives an
    // empty list.
    for (fs::directory_iterator it(roots.sysClassTty, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!HasDeviceLink(it->path()))
            continue;
        if (SplitName(name).family == "ttyS" && PlaceholderUart(it->path()))
            continue;
        found.push_back(SplitName(name));
    }
    // Sorting by number rather than text puts ttyS2 before ttyS10; a name without a number, held
    // as -1, comes first in its family.
    std::sort(found.begin(), found.end(), [](const TTtyName& a, const TTtyName& b) {
        return std::tie(a.family, a.number, a.name) < std::tie(b.family, b.number, b.name);
    });
    std::vector<std::string> paths;
    for (const TTtyName& t : found)
        paths.push_back(Join(roots.dev, t.name));
    return paths;
}

std::vector<std::string> VirtualPorts(const TPortRoots& roots) {
    std::vector<std::string> names;
    std::error_code ec;
    // pts is made canonical so it compares equal to the canonical parent of each link target.
    const fs::path pts = fs::weakly_canonical(roots.pts, ec);
    if (ec)
        return {};
    for (fs::directory_iterator it(roots.dev, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e2;
        if (name.rfind("tty", 0) != 0 || !fs::is_symlink(it->symlink_status(e2)))
            continue;
        // canonical follows every link in a chain, and the target must sit directly in pts; a
        // dangling link fails and is skipped.
        const fs::path target = fs::canonical(it->path(), e2);
        if (e2 || target.parent_path() != pts)
            continue;
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            continue;
        names.push_back(name);
    }
    // Plain text order, so ttyV10 sorts before ttyV2.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const std::string& n : names)
        paths.push_back(Join(roots.dev, n));
    return paths;
}

} // namespace

std::vector<std::string> ListSerialPorts(const TPortRoots& roots) {
    std::vector<std::string> ports = HardwarePorts(roots);
    // A virtual path equal to a hardware path is dropped, so each path appears once.
    for (std::string& v : VirtualPorts(roots))
        if (std::find(ports.begin(), ports.end(), v) == ports.end())
            ports.push_back(std::move(v));
    return ports;
}

bool IsTerminalDevice(const std::string& path, const std::string& sysDevChar) {
    struct stat st {};
    // stat follows links, so a path such as /dev/serial/by-id/... is judged by its target; an
    // empty or missing path gives false.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && IsTerminalDevice(st, sysDevChar);
}

bool IsTerminalDevice(const struct stat& st, const std::string& sysDevChar) {
    if (!S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev);
    const unsigned min = minor(st.st_rdev);
    constexpr unsigned kPtySlaveFirst = 136, kPtySlaveLast = 143; // Unix98 pty slaves
    constexpr unsigned kTtyAux = 5;                               // /dev/tty, console, ptmx
    constexpr unsigned kTtyCore = 4, kVirtualConsoles = 64;       // tty0..tty63, then ttyS*
    // ttyS0 at 4:64 passes neither early test and is decided by the sysfs entry 4:64.
    if (maj >= kPtySlaveFirst && maj <= kPtySlaveLast)
        return true;
    if (maj == kTtyAux || (maj == kTtyCore && min < kVirtualConsoles))
        return false;
    // Every other tty has an entry in sysfs whose subsystem is the tty class.
    std::error_code ec;
    // A missing sysfs entry or subsystem link makes canonical fail, which counts as not a
    // terminal.
    const fs::path subsystem = fs::canonical(
        fs::path(sysDevChar) / (std::to_string(maj) + ":" + std::to_string(min)) / "subsystem", ec);
    return !ec && subsystem.filename() == "tty";
}

std::vector<std::string> ListSerialPortsWith(const std::string& saved, const TPortRoots& roots) {
    std::vector<std::string> ports = ListSerialPorts(roots);
    // The saved path is checked against the default /sys/dev/char, not against anything in roots.
    if (!saved.empty() && std::find(ports.begin(), ports.end(), saved) == ports.end() &&
        IsTerminalDevice(saved))
        ports.push_back(saved);
    return ports;
}
