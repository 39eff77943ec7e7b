// The line settings of the termios port (OpenTermiosPort in serial_port.h).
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
