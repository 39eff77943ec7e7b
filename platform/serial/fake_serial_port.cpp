/*
 * Implements the fake port by reading and changing a TFakeLine shared with the test, so every call
 * shows up in the line's fields. The opener clears closed, so a port can be reopened on the same
 * line.
 */
#include "platform/serial/fake_serial_port.h"

#include <algorithm>

TPortStatus TFakeSerialPort::Status() {
    TPortStatus st;
    st.ok = !line_->gone && !line_->closed;
    st.inQueue = st.ok ? line_->incoming.size() : 0;
    return st;
}

// Counts every call, failing ones too, then moves up to buf.size() bytes from the front of
// incoming.
long TFakeSerialPort::Read(std::span<std::uint8_t> buf) {
    ++line_->reads;
    if (line_->gone || line_->closed)
        return -1;
    const std::size_t n = std::min(buf.size(), line_->incoming.size());
    std::copy_n(line_->incoming.begin(), n, buf.begin());
    line_->incoming.erase(0, n);
    return static_cast<long>(n);
}

TWriteResult TFakeSerialPort::Write(std::span<const std::uint8_t> data, int /*timeoutMs*/) {
    if (line_->gone || line_->closed)
        return TWriteResult::Failed;
    // While full, a write takes what room allows and always reports TimedOut: with room 3, a
    // 5-byte write stores 3 bytes and leaves room 0; a 2-byte write stores 2 and still times out.
    if (line_->full) {
        const std::size_t n = std::min(line_->room, data.size());
        line_->written.append(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        line_->room -= n;
        return TWriteResult::TimedOut;
    }
    line_->written.append(data.begin(), data.end());
    return TWriteResult::Ok;
}

void TFakeSerialPort::Close(int drainMs) {
    if (line_->closed)
        return;
    line_->closed = true;
    line_->lastDrainMs = drainMs;
}

TPortOpener FakePortOpener(std::shared_ptr<TFakeLine> line, std::string path) {
    return [line = std::move(line), path = std::move(path)](
               const std::string& p, std::string& error) -> std::unique_ptr<ISerialPort> {
        if (p != path) {
            error = "no such port";
            return nullptr;
        }
        // Opening clears closed but not gone, so a vanished device stays failed.
        line->closed = false;
        return std::make_unique<TFakeSerialPort>(line);
    };
}
