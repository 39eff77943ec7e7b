// Folder platform/serial: serial ports (this interface, the termios port, the listing of the
// system's ports, an in-memory fake). The only folder that includes termios; uses nothing else
// of the project.
//
// A serial port as the radio link sees it: bytes waiting, non-blocking reads, whole-line writes
// and a bounded close. The termios implementation talks to a real device (or a pseudo-terminal);
// the in-memory fake serves the link's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

// What the driver holds for the port. `ok` is false once the device has gone (a USB adapter
// pulled, the far end of a pseudo-terminal closed): the port will not work again.
struct TPortStatus {
    bool ok = true;
    std::size_t inQueue = 0;  // bytes received and not yet read
    std::size_t outQueue = 0; // bytes written and not yet sent
};

enum class TWriteResult {
    Ok,       // every byte is with the driver
    TimedOut, // the driver took no more bytes within the bound; the rest was not written
    Failed,   // the device has gone
};

class ISerialPort {
public:
    virtual ~ISerialPort() = default;

    // Never blocks.
    virtual TPortStatus Status() = 0;
    // Reads at most buf.size() bytes that are already waiting. Returns the count (0 when
    // nothing waits), or -1 once the device has gone. Never blocks.
    virtual long Read(std::span<std::uint8_t> buf) = 0;
    // Hands all bytes to the driver, waiting at most timeoutMs for room in its output buffer.
    virtual TWriteResult Write(std::span<const std::uint8_t> data, int timeoutMs) = 0;
    // Waits at most drainMs for the written bytes to leave, then releases the device.
    // Closing twice is harmless.
    virtual void Close(int drainMs) = 0;
};

// Opens a port by its device path; on failure returns null and puts the reason into `error`.
using TPortOpener =
    std::function<std::unique_ptr<ISerialPort>(const std::string& path, std::string& error)>;

// The termios port.
// Opens `path` with O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, refuses anything that is not a
// terminal, takes it exclusively (TIOCEXCL and an flock), applies MakeRadioTermios, drops what
// the driver held, and raises DTR and RTS (a pseudo-terminal has no modem lines; that is
// accepted). Returns null with the reason in `error` when any step fails; nothing stays open.
std::unique_ptr<ISerialPort> OpenTermiosPort(const std::string& path, std::string& error);
