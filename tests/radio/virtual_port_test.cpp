// A virtual port as a user makes one for a remote or simulated radio: socat links
// /dev/ttyV... to a pseudo-terminal and carries its bytes to the simulated radio. It must be
// listed, opened and commanded like a real port.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/port_list.h"
#include "radio/radio_commands.h"
#include "tests/radio/link_fixture.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// socat between a new pty linked at `link` and the tty at `peer`; stopped and cleaned up on
// destruction.
class Socat {
public:
    Socat(const std::string& link, const std::string& peer) : link_(link) {
        const std::string a = "PTY,link=" + link + ",rawer";
        const std::string b = peer + ",rawer";
        std::vector<char*> argv = {const_cast<char*>("socat"), const_cast<char*>(a.c_str()),
                                   const_cast<char*>(b.c_str()), nullptr};
        if (::posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Socat() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        std::error_code ec;
        fs::remove(link_, ec); // socat removes it on a clean exit; make sure
    }
    bool Started() const { return pid_ > 0; }
    bool WaitForLink() const {
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (fs::exists(link_, ec))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::string link_;
    pid_t pid_ = -1;
};

TEST(VirtualPort, SocatLinkIsListedOpenedAndCommanded) {
    if (!OnPath("socat"))
        GTEST_SKIP() << "socat is not installed";
    // The link goes into a /dev of the test's own, beside a sysfs with one hardware port; the
    // machine's /dev is never written to.
    TTempFolder dir("rvv-virtual-port");
    const TPortRoots roots{(dir.Dir / "sys/class/tty").string(), (dir.Dir / "dev").string(),
                           "/dev/pts"};
    fs::create_directories(dir.Dir / "sys/devices/serial0");
    fs::create_directories(fs::path(roots.sysClassTty) / "ttyS0");
    fs::create_directory_symlink(dir.Dir / "sys/devices/serial0",
                                 fs::path(roots.sysClassTty) / "ttyS0/device");
    std::ofstream(fs::path(roots.sysClassTty) / "ttyS0/type") << "4\n";
    fs::create_directories(roots.dev);
    const std::string path = roots.dev + "/ttyVtest";

    PtyBench b(path);
    ASSERT_TRUE(b.sim.Ok()) << b.sim.Error();
    Socat socat(path, b.sim.SlavePath());
    ASSERT_TRUE(socat.Started());
    ASSERT_TRUE(socat.WaitForLink());

    // Virtual ports come after the hardware ones.
    const std::vector<std::string> ports = ListSerialPorts(roots);
    ASSERT_EQ(ports, (std::vector<std::string>{roots.dev + "/ttyS0", path}));

    const int index = OpenSavedPort(b.s, b.link, ports);
    EXPECT_EQ(ports[static_cast<std::size_t>(index)], path);
    ASSERT_TRUE(b.s.ComOpen);
    EXPECT_EQ(b.link.PortLog.back(), path + " Open");
    EXPECT_EQ(b.status.back(), path);

    b.s.FreqVesk = 7100000;
    b.s.RF_GAIN = 1;
    b.s.RadioMode = MODE_LSB;
    SendRadioState(b.s, b.shared, b.link);
    WaitComIdle(b.s, b.link);
    EXPECT_TRUE(b.link.Acknowledged);
    EXPECT_EQ(b.sim.Received(),
              "AL~RW_PTT00\r\nAL~RW_RXF07100000\r\nAL~RW_RFG01\r\nAL~RW_RFM01\r\n");
    EXPECT_EQ(b.sim.Model().dial, 7100000);
    EXPECT_EQ(b.sim.Model().mode, "01");
    CloseSerial(b.s, b.link);
}

} // namespace
