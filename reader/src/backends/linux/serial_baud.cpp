// SPDX-License-Identifier: MIT
// Rates that termios has no constant for (14400 and 28800 baud). Linux takes
// any rate through termios2; its header clashes with <termios.h>, hence a
// file of its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "backends/linux/serial_baud.h"

namespace tagport::platform {

bool set_other_baud(int fd, std::uint32_t baud) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = baud;
  settings.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace tagport::platform
