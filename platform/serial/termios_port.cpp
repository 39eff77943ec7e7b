/*
 * Implements the termios serial port: OpenTermiosPort opens, checks, locks and configures a
 * device, then hands the file descriptor to TTermiosPort, which owns it until Close. Reads stay
 * non-blocking, and Write and Close bound their waits with steady-clock deadlines that MsLeft
 * turns into poll timeouts. A descriptor of -1 marks a closed port, after which every method
 * reports failure or does nothing.
 */
#include "platform/serial/termios_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, which callers read as time being up; poll never gets a
    // negative timeout.
    return left > 0 ? static_cast<int>(left) : 0;
}

// A device that has gone answers with one of these instead of a count.
bool DeviceGone(int err) {
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF;
}

class TTermiosPort final : public ISerialPort {
public:
    explicit TTermiosPort(int fd) : fd_(fd) {}
    // Closing with no drain bound in the destructor still releases the lock and the descriptor
    // when the owner never called Close.
    ~TTermiosPort() override { Close(0); }

    TPortStatus Status() override {
        TPortStatus st;
        if (fd_ < 0) {
            st.ok = false;
            return st;
        }
        pollfd p{fd_, POLLIN, 0};
        // A zero timeout makes poll only report; on EINTR revents stays 0 and is not taken as a
        // failure.
        if (::poll(&p, 1, 0) < 0 && errno != EINTR) {
            st.ok = false;
            return st;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            st.ok = false;
            return st;
        }
        int in = 0;
        int out = 0;
        if (::ioctl(fd_, FIONREAD, &in) < 0) {
            // FIONREAD failing with an errno other than a gone device keeps ok true and reports
            // nothing waiting.
            st.ok = !DeviceGone(errno);
            in = 0;
        }
        if (::ioctl(fd_, TIOCOUTQ, &out) < 0)
            out = 0;
        st.inQueue = in > 0 ? static_cast<std::size_t>(in) : 0;
        st.outQueue = out > 0 ? static_cast<std::size_t>(out) : 0;
        return st;
    }

    long Read(std::span<std::uint8_t> buf) override {
        if (fd_ < 0)
            return -1;
        if (buf.empty())
            return 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n >= 0)
                return static_cast<long>(n);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            // Errors other than a gone device read as nothing waiting, so only a vanished device
            // ends the link.
            return DeviceGone(errno) ? -1 : 0;
        }
    }

    TWriteResult Write(std::span<const std::uint8_t> data, int timeoutMs) override {
        if (fd_ < 0)
            return TWriteResult::Failed;
        // With timeoutMs 0, the first EAGAIN returns TimedOut without polling; bytes already
        // written stay written.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return TWriteResult::Failed;
            // The driver's buffer is full: wait for room, but not past the bound.
            const int left = MsLeft(deadline);
            if (left == 0)
                return TWriteResult::TimedOut;
            pollfd p{fd_, POLLOUT, 0};
            // A poll that times out or is interrupted loops back to write again; once the deadline
            // has passed, a full buffer gives TimedOut. Only a hangup or error gives Failed.
            if (::poll(&p, 1, left) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return TWriteResult::Failed;
        }
        return TWriteResult::Ok;
    }

    void Close(int drainMs) override {
        if (fd_ < 0)
            return;
        // Let a last line (PTT off) leave before the device is released, but never wait on a
        // stuck port for long: tcdrain could block without end.
        const auto deadline = Clock::now() + std::chrono::milliseconds(drainMs);
        bool drained = false;
        for (;;) {
            int out = 0;
            // A failing TIOCOUTQ counts as drained, so a driver without that ioctl does not hold
            // the close for the whole bound.
            if (::ioctl(fd_, TIOCOUTQ, &out) < 0 || out <= 0) {
                drained = true;
                break;
            }
            // With no events asked for, poll still reports hangup and error; these end the wait
            // early, and the queue is then flushed.
            pollfd p{fd_, 0, 0};
            ::poll(&p, 1, 0);
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                break;
            if (MsLeft(deadline) == 0)
                break;
            ::usleep(2000);
        }
        // Only what could not leave in time is thrown away, so the close does not wait for it.
        // A drained queue is left alone: on a pseudo-terminal the flush would also discard what
        // the far end has not read yet.
        if (!drained)
            ::tcflush(fd_, TCOFLUSH);
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        // Marking -1 makes a second Close, including the destructor's, do nothing.
        fd_ = -1;
    }

private:
    int fd_;
};

std::string Reason(const char* step) {
    // Reads errno, so it must run before anything else can change it; fail calls it before close
    // for this reason.
    return std::string(step) + ": " + std::strerror(errno);
}

} // namespace

termios MakeRadioTermios(const termios& current) {
    termios t = current;
    // Turns off input translation, software flow control, parity checking and bit stripping, so
    // every byte arrives as sent.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONOCR | ONLRET | OLCUC);
    // No echo, no canonical line editing and no signal characters, so the link sees raw bytes.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ICANON |
                                        ISIG | IEXTEN | TOSTOP);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // Eight data bits, no parity, one stop bit and no hardware flow control; CLOCAL ignores modem
    // status lines and CREAD enables the receiver.
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // VMIN 0 and VTIME 0 make read return at once with whatever is waiting, as Read's
    // never-blocking rule needs.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = 0x11; // XON, stored though flow control is off
    t.c_cc[VSTOP] = 0x13;  // XOFF
    cfsetispeed(&t, kRadioBaud);
    cfsetospeed(&t, kRadioBaud);
    return t;
}

std::unique_ptr<ISerialPort> OpenTermiosPort(const std::string& path, std::string& error) {
    error.clear();
    if (path.empty()) {
        error = "no port";
        return nullptr;
    }
    // O_NONBLOCK keeps open from waiting for a carrier; O_NOCTTY keeps the device from becoming
    // this process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Reason("open");
        return nullptr;
    }
    // Every failure after open goes through fail, so the descriptor is closed on each of those
    // paths.
    auto fail = [&](const char* step) -> std::unique_ptr<ISerialPort> {
        error = Reason(step);
        ::close(fd);
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) < 0)
        return fail("fstat");
    if (!S_ISCHR(st.st_mode) || !::isatty(fd)) {
        errno = ENOTTY;
        return fail("not a terminal");
    }
    // TIOCEXCL makes further opens of the device fail for processes without privilege; the flock
    // also stops any other program that takes the same lock. LOCK_NB makes a held lock fail at
    // once, and that failure is reported as the port being in use.
    if (::ioctl(fd, TIOCEXCL) < 0)
        return fail("TIOCEXCL");
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0)
        return fail(errno == EWOULDBLOCK ? "port in use" : "flock");
    termios current{};
    if (::tcgetattr(fd, &current) < 0)
        return fail("tcgetattr");
    const termios wanted = MakeRadioTermios(current);
    if (::tcsetattr(fd, TCSANOW, &wanted) < 0)
        return fail("tcsetattr");
    // tcsetattr succeeds when any one change took; check that the ones the link needs did.
    termios now{};
    if (::tcgetattr(fd, &now) < 0)
        return fail("tcgetattr");
    if ((now.c_lflag & (ICANON | ECHO)) || (now.c_oflag & OPOST) || (now.c_cflag & CSIZE) != CS8 ||
        (now.c_iflag & (ICRNL | IXON))) {
        errno = EINVAL;
        return fail("raw mode not taken");
    }
    ::tcflush(fd, TCIOFLUSH);
    // Raising DTR and RTS comes last, after the port is locked and raw. ENOTTY and EINVAL, which a
    // pseudo-terminal gives, are accepted.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) < 0 && errno != ENOTTY && errno != EINVAL)
        return fail("TIOCMBIS");
    // Ownership of the descriptor passes to the port, whose Close or destructor releases it.
    return std::make_unique<TTermiosPort>(fd);
}
