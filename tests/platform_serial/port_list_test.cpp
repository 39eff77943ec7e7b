// Port listing over a fake sysfs tree and a fake /dev holding links to real pseudo-terminals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial/port_list.h"
#include "tests/support/fake_sysfs.h"

namespace fs = std::filesystem;

namespace {

class TempTree {
public:
    TempTree() {
        char tmpl[] = "/tmp/rvv_ports_XXXXXX";
        root_ = ::mkdtemp(tmpl);
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path operator/(const std::string& p) const { return root_ / p; }

private:
    fs::path root_;
};

// A sysfs tty entry: with a `device` link for real hardware, with a `type` file for 8250 ports.
void AddTty(const TempTree& t, const std::string& name, bool device, int type = -1) {
    const fs::path entry = t / ("class/tty/" + name);
    fs::create_directories(entry);
    if (device) {
        fs::create_directories(t / "devices/hw");
        fs::create_directory_symlink(t / "devices/hw", entry / "device");
    }
    if (type >= 0)
        std::ofstream(entry / "type") << type << "\n";
}

struct Pty {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    Pty() {
        ::grantpt(fd);
        ::unlockpt(fd);
    }
    ~Pty() { ::close(fd); }
    std::string Slave() const { return ::ptsname(fd); }
};

TEST(PortList, HardwareFromSysfsThenVirtualLinks) {
    TempTree t;
    AddTty(t, "ttyS0", true, 4);
    AddTty(t, "ttyS1", true, 0); // placeholder UART: no hardware behind it
    AddTty(t, "ttyS10", true, 4);
    AddTty(t, "ttyS2", true, 4);
    AddTty(t, "ttyUSB10", true);
    AddTty(t, "ttyUSB2", true);
    AddTty(t, "ttyACM0", true);
    AddTty(t, "tty1", false); // a console, no device link
    AddTty(t, "console", false);
    fs::create_directories(t / "dev");

    Pty a, b;
    ASSERT_GE(a.fd, 0);
    fs::create_symlink(b.Slave(), t / "dev/ttyVb");
    fs::create_symlink(a.Slave(), t / "dev/ttyVa");
    fs::create_symlink(a.Slave(), t / "dev/radio"); // not named tty*
    std::ofstream(t / "dev/ttyFile") << "x";
    fs::create_symlink(t / "dev/ttyFile", t / "dev/ttyVfile"); // not a pseudo-terminal
    fs::create_symlink("/dev/null", t / "dev/ttyVnull");       // a device, but not a pty
    fs::create_symlink(t / "dev/missing", t / "dev/ttyVdangling");

    const TPortRoots roots{(t / "class/tty").string(), (t / "dev").string(), "/dev/pts"};
    const std::string dev = (t / "dev").string() + "/";
    const std::vector<std::string> want = {
        dev + "ttyACM0", dev + "ttyS0",    dev + "ttyS2", dev + "ttyS10",
        dev + "ttyUSB2", dev + "ttyUSB10", dev + "ttyVa", dev + "ttyVb",
    };
    EXPECT_EQ(ListSerialPorts(roots), want);
}

TEST(PortList, MissingFoldersGiveAnEmptyList) {
    const TPortRoots roots{"/nonexistent/class/tty", "/nonexistent/dev", "/dev/pts"};
    EXPECT_TRUE(ListSerialPorts(roots).empty());
}

// A saved port the listing lacks is added only when it names a terminal device that is not a
// console, /dev/tty or /dev/ptmx; nothing is opened to find out.
TEST(PortList, ASavedTerminalDeviceTheListingLacksIsAdded) {
    TempTree t;
    fs::create_directories(t / "dev");
    Pty pty;
    ASSERT_GE(pty.fd, 0);
    fs::create_symlink(pty.Slave(), t / "dev/radio-link");
    std::ofstream(t / "dev/plain") << "x";
    const TPortRoots roots{(t / "class/tty").string(), (t / "dev").string(), "/dev/pts"};
    struct Case {
        const char* name;
        std::string saved;
        bool added;
    } cases[] = {
        {"the simulated radio's pseudo-terminal", pty.Slave(), true},
        {"a link to it", (t / "dev/radio-link").string(), true},
        {"a regular file", (t / "dev/plain").string(), false},
        {"a device that is no terminal", "/dev/null", false},
        {"the console", "/dev/console", false},
        // The kernel files the virtual consoles as ttys in sysfs too; their numbers keep them out.
        {"a virtual console", "/dev/tty1", false},
        {"the current virtual console", "/dev/tty0", false},
        {"the process's terminal", "/dev/tty", false},
        {"the pseudo-terminal master", "/dev/ptmx", false},
        {"a path that is not there", "/dev/ttyUSB7-rvv-missing", false},
        {"no saved port", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> want =
            c.added ? std::vector<std::string>{c.saved} : std::vector<std::string>{};
        EXPECT_EQ(ListSerialPortsWith(c.saved, roots), want);
    }
}

// A saved port judged by its stat result: made-up device numbers under three sysfs trees of the
// test's own (one filing every device as a tty, one under another class, one with no entries), so
// the consoles' rows hold whatever nodes the machine has.
TEST(PortList, ATerminalDeviceIsJudgedByItsNumbersAndItsSysfsClass) {
    enum TVerdict {
        kTerminalByNumber, // a terminal whatever sysfs says
        kNoneByNumber,     // no terminal a radio hangs on, whatever sysfs says
        kTerminalByClass,  // a terminal where sysfs files it as a tty
    };
    using Case = TDeviceCase<TVerdict>;
    const Case cases[] = {
        {"a pseudo-terminal slave", S_IFCHR, 136, 3, kTerminalByNumber},
        {"a pseudo-terminal slave past the first 256", S_IFCHR, 143, 7, kTerminalByNumber},
        {"the current virtual console", S_IFCHR, 4, 0, kNoneByNumber},
        {"a virtual console", S_IFCHR, 4, 1, kNoneByNumber},
        {"the last virtual console", S_IFCHR, 4, 63, kNoneByNumber},
        {"the process's terminal", S_IFCHR, 5, 0, kNoneByNumber},
        {"the console", S_IFCHR, 5, 1, kNoneByNumber},
        {"the pseudo-terminal master", S_IFCHR, 5, 2, kNoneByNumber},
        {"an 8250 serial port", S_IFCHR, 4, 64, kTerminalByClass},
        {"a USB serial adapter", S_IFCHR, 188, 0, kTerminalByClass},
        {"a USB modem", S_IFCHR, 166, 0, kTerminalByClass},
        {"/dev/null", S_IFCHR, 1, 3, kTerminalByClass},
        {"a disk with a serial port's numbers", S_IFBLK, 4, 64, kNoneByNumber},
        {"a regular file", S_IFREG, 0, 0, kNoneByNumber},
    };
    TempTree t;
    const std::string empty = (t / "empty/dev/char").string();
    fs::create_directories(empty);
    const struct {
        const char* name;
        std::string root;
        bool terminalByClass;
    } trees[] = {{"sysfs files it as a tty", FakeSysDevChar(t / "", "tty", cases), true},
                 {"sysfs files it as another class", FakeSysDevChar(t / "", "misc", cases), false},
                 {"sysfs has no entry for it", empty, false}};
    for (const Case& c : cases) {
        for (const auto& tr : trees) {
            SCOPED_TRACE(std::string(c.name) + ", " + tr.name);
            const struct stat st = c.Stat();
            const bool terminal = c.verdict == kTerminalByNumber ||
                                  (c.verdict == kTerminalByClass && tr.terminalByClass);
            EXPECT_EQ(IsTerminalDevice(st, tr.root), terminal);
        }
    }
}

TEST(PortList, RealSystemListsDevicePathsOnly) {
    for (const std::string& p : ListSerialPorts())
        EXPECT_EQ(p.rfind("/dev/tty", 0), 0u) << p;
}

} // namespace
