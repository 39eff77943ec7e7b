// Serial ports over termios: exclusive open, raw 9600 8N1 without flow control, DTR and RTS
// asserted, reads that never wait.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/serial/serial_port.h"

inline constexpr speed_t kRadioBaud = B9600;

// The line settings the radio link runs with, made from what the driver reported: raw bytes
// both ways (no CR/LF translation, no echo, no signals, no canonical lines), 8 data bits, no
// parity, 1 stop bit, receiver on, modem lines ignored, no hardware or XON/XOFF flow control,
// 9600 baud, and VMIN = VTIME = 0 so a read returns what is there at once. Everything else
// keeps the reported value.
termios MakeRadioTermios(const termios& current);

// Opens `path` with O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, refuses anything that is not a
// terminal, takes it exclusively (TIOCEXCL and an flock), applies MakeRadioTermios, drops what
// the driver held, and raises DTR and RTS (a pseudo-terminal has no modem lines; that is
// accepted). Returns null with the reason in `error` when any step fails; nothing stays open.
std::unique_ptr<SerialPort> OpenTermiosPort(const std::string& path, std::string& error);
