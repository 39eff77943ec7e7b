// An in-memory serial port for tests of the radio link: the test puts bytes into `incoming` as
// if the radio had sent them and reads what the link wrote from `written`. The line outlives
// the port, so a test can look at it after the link has closed the port.
#pragma once

#include <memory>
#include <string>

#include "platform/serial/serial_port.h"

struct TFakeLine {
    std::string incoming; // bytes waiting to be read, oldest first
    std::string written;  // every byte written so far
    bool gone = false;    // the device vanished: status fails, reads and writes fail
    bool full = false;    // writes time out, taking no more than `room` bytes
    std::size_t room = 0; // while full: bytes writes still take before they time out
    bool closed = false;
    int lastDrainMs = -1; // the bound Close was given
    int reads = 0;        // Read calls
};

class TFakeSerialPort final : public ISerialPort {
public:
    explicit TFakeSerialPort(std::shared_ptr<TFakeLine> line) : line_(std::move(line)) {}

    TPortStatus Status() override;
    long Read(std::span<std::uint8_t> buf) override;
    TWriteResult Write(std::span<const std::uint8_t> data, int timeoutMs) override;
    void Close(int drainMs) override;

private:
    std::shared_ptr<TFakeLine> line_;
};

// An opener that hands out ports on `line` for the path `path` and refuses every other path.
TPortOpener FakePortOpener(std::shared_ptr<TFakeLine> line, std::string path);
