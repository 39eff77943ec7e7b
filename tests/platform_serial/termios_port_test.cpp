// The termios port: its line settings, exclusive opening, raw bytes both ways, a bounded close
// and a far end that goes away. A pseudo-terminal stands in for the device; its master side
// reports the slave's settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/serial/termios_port.h"

namespace {

// Master side of a pseudo-terminal, opened non-blocking so its reads return at once when nothing
// is queued; the port under test opens the slave path from Slave().
struct Pty {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    Pty() {
        ::grantpt(fd);
        ::unlockpt(fd);
    }
    ~Pty() {
        // A test closes the master itself and sets fd to -1, so the destructor skips it then
        // rather than closing twice.
        if (fd >= 0)
            ::close(fd);
    }
    std::string Slave() const { return ::ptsname(fd); }
    // Polls up to 200 rounds of 10 ms, about 2 s, and returns whatever arrived, which may be
    // shorter than want when the bytes never come.
    std::string ReadAll(std::size_t want) const {
        std::string got;
        for (int i = 0; i < 200 && got.size() < want; ++i) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 10);
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
};

// Views the string's bytes without copying, so the span is valid only while the string lives.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Starts from fully cooked settings at 115200 with 7 bits, odd parity, two stop bits and hardware
// flow, so every field MakeRadioTermios must change is set to the wrong value first.
TEST(TermiosSettings, RawNineSixHundredEightNOne) {
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | INLCR | IGNCR | BRKINT;
    cooked.c_oflag = OPOST | ONLCR | OCRNL;
    cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    cooked.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 5;
    cfsetispeed(&cooked, B115200);
    cfsetospeed(&cooked, B115200);

    const termios t = MakeRadioTermios(cooked);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INLCR | IGNCR | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & (OPOST | ONLCR | OCRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_NE(t.c_cflag & HUPCL, 0u); // not the link's business: kept as reported
    // VMIN and VTIME both zero make a read return at once with whatever is queued, even nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
}

TEST(TermiosPort, OpensRawAndCarriesBytesUnchanged) {
    Pty pty;
    std::string error;
    auto port = OpenTermiosPort(pty.Slave(), error);
    ASSERT_NE(port, nullptr) << error;

    termios t{};
    ASSERT_EQ(::tcgetattr(pty.fd, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));

    // 11 characters plus CR LF makes the 13 bytes read back below.
    EXPECT_EQ(port->Write(Bytes("AL~RW_PTT00\r\n"), 1000), TWriteResult::Ok);
    EXPECT_EQ(pty.ReadAll(13), "AL~RW_PTT00\r\n");

    // The CR LF pair and the high-bit bytes would be changed by input processing such as ICRNL or
    // ISTRIP, so getting them back unchanged shows the line is raw.
    const std::string reply = "AL~RW_PTT00\r\nOK\r\n\x7f\x80";
    ASSERT_EQ(::write(pty.fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    std::string got;
    std::uint8_t buf[64];
    // Each round asks Status how much is queued and reads no more than that, capped at the 64-byte
    // buffer, sleeping 2 ms when nothing came, for at most 200 rounds.
    for (int i = 0; i < 200 && got.size() < reply.size(); ++i) {
        const TPortStatus st = port->Status();
        ASSERT_TRUE(st.ok);
        const long n = port->Read(std::span(buf, st.inQueue < 64 ? st.inQueue : 64));
        ASSERT_GE(n, 0);
        got.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
        if (n == 0)
            ::usleep(2000);
    }
    EXPECT_EQ(got, reply);
    EXPECT_EQ(port->Read(std::span(buf)), 0); // nothing waits: returns at once
    port->Close(100);
}

TEST(TermiosPort, PortIsExclusiveUntilClosed) {
    Pty pty;
    std::string error;
    auto first = OpenTermiosPort(pty.Slave(), error);
    ASSERT_NE(first, nullptr) << error;
    // A second open while the first holds the port must fail and say why.
    EXPECT_EQ(OpenTermiosPort(pty.Slave(), error), nullptr);
    EXPECT_FALSE(error.empty());
    first->Close(100);
    first->Close(100); // twice is harmless
    EXPECT_NE(OpenTermiosPort(pty.Slave(), error), nullptr) << error;
}

TEST(TermiosPort, RefusesWhatIsNotATerminal) {
    char file[] = "/tmp/rvv_notatty_XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A regular file, a character device that is no terminal, a missing path and an empty path
    // must each give nullptr and a message.
    for (const std::string& path : {std::string(file), std::string("/dev/null"),
                                    std::string("/nonexistent/ttyUSB0"), std::string()}) {
        std::string error;
        EXPECT_EQ(OpenTermiosPort(path, error), nullptr) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
    ::unlink(file);
}

TEST(TermiosPort, FarEndGoneIsReported) {
    Pty pty;
    std::string error;
    auto port = OpenTermiosPort(pty.Slave(), error);
    ASSERT_NE(port, nullptr) << error;
    ASSERT_TRUE(port->Status().ok);
    ::close(pty.fd);
    // Marked closed so the Pty destructor does not close it again.
    pty.fd = -1;
    // With the master closed the slave is hung up, and both Status and Write must report it.
    EXPECT_FALSE(port->Status().ok);
    EXPECT_EQ(port->Write(Bytes("AL~RW_PTT00\r\n"), 100), TWriteResult::Failed);
    port->Close(100);
}

TEST(TermiosPort, ALastLineWrittenRightBeforeCloseStillArrives) {
    // The PTT-off line at shutdown is written and the port closed at once.
    Pty pty;
    std::string error;
    auto port = OpenTermiosPort(pty.Slave(), error);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_EQ(port->Write(Bytes("AL~RW_PTT00\r\n"), 1000), TWriteResult::Ok);
    // Close must let the queued line reach the far end within its bound, not discard it.
    port->Close(500);
    EXPECT_EQ(pty.ReadAll(13), "AL~RW_PTT00\r\n");
}

TEST(TermiosPort, CloseWaitsOnlySoLongForAStuckLine) {
    Pty pty; // the master never reads: written bytes stay queued
    std::string error;
    auto port = OpenTermiosPort(pty.Slave(), error);
    ASSERT_NE(port, nullptr) << error;
    const std::string big(2048, 'x');
    // The master never reads, so the 2048 bytes can fill the queue; Write may fall short within
    // its 100 ms bound but must not report a failure.
    EXPECT_NE(port->Write(Bytes(big), 100), TWriteResult::Failed);
    port->Close(50); // returns after the bound; a stuck drain would hang here
    SUCCEED();
}

} // namespace
