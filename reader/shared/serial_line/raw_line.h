// SPDX-License-Identifier: MIT
// How a serial line is set up for a device protocol on POSIX systems: the
// reader's link and the time clock's serial link speak 8N1 with nothing
// between the bytes and the wire.
#pragma once

#include <termios.h>

namespace tagport {

// Makes `settings` a raw line: 8 data bits, no parity, one stop bit, no
// flow control (neither RTS/CTS nor XON/XOFF), no echo, no line editing and
// no CR/LF translation, and reads that return at once with whatever has
// come. The speed is left to the caller.
inline void make_raw_8n1(termios& settings) {
  cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
}

}  // namespace tagport
