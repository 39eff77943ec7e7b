// The serial ports a started program lists, made the test's own: in a child with mounts of its
// own, sysfs shows no tty (so no port of the machine is listed) and /dev is a folder of the
// test's whose one port is a link `ttyRvvTest` to a pseudo-terminal of the test's (the simulated
// radio's), with the machine's null, zero, full, random, urandom, tty, ptmx, pts and shm bound
// in (without ptmx and tty the program's serial link sends nothing). A program on
// its first start then opens the test's radio, never a port of the machine's. Mounting needs
// root; where it cannot be done the tests that need it skip.
//
//   TTestPorts ports(folder, radio.SlavePath());
//   if (!ports.Usable()) GTEST_SKIP() << ports.WhyNot();
//   ... fork(); in the child: if (!ports.EnterInChild()) _exit(...); then exec ...
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/private_mount.h"

class TTestPorts {
public:
    // The one port the program lists (a link in its /dev).
    static constexpr const char* kPortName = "/dev/ttyRvvTest";

    // Makes the program's /dev in folder/dev; pty: the pseudo-terminal's path (/dev/pts/N).
    TTestPorts(const std::filesystem::path& folder, const std::string& pty) : dev_(folder / "dev") {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::create_directories(dev_, ec);
        for (const char* node : kNodes)
            std::ofstream(dev_ / node).flush();
        for (const char* dir : kFolders)
            fs::create_directory(dev_ / dir, ec);
        fs::create_symlink("/proc/self/fd", dev_ / "fd", ec);
        fs::create_symlink(pty, dev_ / fs::path(kPortName).filename(), ec);
        usable_ =
            ::RunInChild([this] { return EnterInChild(); }, [] { return std::string("y"); }) == "y";
    }

    bool Usable() const { return usable_; }
    std::string WhyNot() const {
        return "the program's ports cannot be made the test's own here (a mount namespace of "
               "its own takes root)";
    }

    // In the child, before it runs the program.
    bool EnterInChild() const {
        if (!EnterPrivateMounts() ||
            mount("rvv-no-ttys", "/sys/class/tty", "tmpfs", MS_RDONLY, nullptr) != 0)
            return false;
        for (const char* node : kNodes)
            if (!Bind("/dev/" + std::string(node), dev_ / node, 0))
                return false;
        for (const char* dir : kFolders)
            if (!Bind("/dev/" + std::string(dir), dev_ / dir, MS_REC))
                return false;
        return Bind(dev_, "/dev", MS_REC);
    }

private:
    static constexpr const char* kNodes[] = {"null",    "zero", "full", "random",
                                             "urandom", "tty",  "ptmx"};
    static constexpr const char* kFolders[] = {"pts", "shm"};

    static bool Bind(const std::filesystem::path& from, const std::filesystem::path& to,
                     unsigned long flags) {
        return mount(from.c_str(), to.c_str(), nullptr, MS_BIND | flags, nullptr) == 0;
    }

    std::filesystem::path dev_;
    bool usable_ = false;
};
