// SPDX-License-Identifier: MIT
// Serial ports on POSIX systems: termios on a non-blocking descriptor, with
// poll() deadlines. A write tries the port at once and polls only when it is
// full; a read polls, then takes everything that has arrived in one read().
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "backends/linux/serial_baud.h"
#include "backends/platform.h"
#include "raw_line.h"
#include "status.h"

namespace tagport::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string port_path(std::int16_t port) {
  // COM1 is port 0; the environment can point any COM number at a device.
  const std::string variable = "TAGPORT_COM" + std::to_string(port + 1);
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') return path;
  return "/dev/ttyS" + std::to_string(port);
}

// 0 for the rates termios has no constant for.
speed_t speed_for(std::uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

// The exclusive flag belongs to the terminal, not to the descriptor: clear
// it before closing, or the next open by a non-root user fails with EBUSY
// while anyone else (a simulator, say) still holds the other end.
void release_port(int fd) {
  ioctl(fd, TIOCNXCL);
  ::close(fd);
}

class PosixSerial final : public SerialTransport {
 public:
  explicit PosixSerial(int fd) : fd_(fd) {}
  ~PosixSerial() override { release_port(fd_); }
  PosixSerial(const PosixSerial&) = delete;
  PosixSerial& operator=(const PosixSerial&) = delete;

  IoStatus write(std::span<const std::uint8_t> bytes, int timeout_ms) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t moved = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (moved > 0) {
        done += static_cast<std::size_t>(moved);
        continue;
      }
      if (moved < 0 && errno == EINTR) continue;
      if (moved == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return IoStatus::Failed;
      // The port is full: wait for room, at most timeout_ms without progress.
      if (const IoStatus ready = wait_for(POLLOUT, timeout_ms); ready != IoStatus::Ok) return ready;
    }
    return IoStatus::Ok;
  }

  void clear_errors() override {}

 protected:
  IoStatus read_available(std::span<std::uint8_t> room, int timeout_ms, std::size_t& got) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (const IoStatus ready = wait_for(POLLIN, left > 0 ? static_cast<int>(left) : 0); ready != IoStatus::Ok) {
        return ready;
      }
      const ssize_t moved = ::read(fd_, room.data(), room.size());
      if (moved > 0) {
        got = static_cast<std::size_t>(moved);
        return IoStatus::Ok;
      }
      if (moved == 0) return IoStatus::Failed;  // the other side has gone
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return IoStatus::Failed;
      if (Clock::now() >= deadline) return IoStatus::Timeout;
    }
  }

  // Drops unread input only. Output is never thrown away: every byte was
  // written on purpose, and on a pseudo-terminal a flush of the output would
  // eat the acknowledgement we just sent if the other side has not read it.
  void drop_waiting() override { tcflush(fd_, TCIFLUSH); }

 private:
  IoStatus wait_for(short event, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entry{fd_, event, 0};
      const int ready = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return IoStatus::Failed;
      }
      if (ready == 0) return IoStatus::Timeout;
      if ((entry.revents & event) == 0) return IoStatus::Failed;  // hung up or error
      return IoStatus::Ok;
    }
  }

  int fd_;
};

// Modem lines: pseudo-terminals refuse these ioctls (ENOTTY, on older
// kernels EINVAL), which only means there are no lines to raise.
bool raise_dtr_rts(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIS, &lines) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

}  // namespace

std::int32_t open_serial(std::int16_t port, std::uint32_t baud, std::unique_ptr<SerialTransport>& out) {
  const std::string path = port_path(port);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EBUSY || errno == EPERM ? status::kAccess : status::kOpen;

  // The port is not shared. TIOCEXCL keeps other openers out but not root,
  // so an advisory lock stands in for the exclusive open of Windows.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return status::kAccess;
  }
  ioctl(fd, TIOCEXCL);

  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    release_port(fd);
    return status::kPortState;
  }
  make_raw_8n1(settings);
  const speed_t speed = speed_for(baud);
  const speed_t first_speed = speed != 0 ? speed : B9600;
  if (cfsetispeed(&settings, first_speed) != 0 || cfsetospeed(&settings, first_speed) != 0 ||
      tcsetattr(fd, TCSANOW, &settings) != 0 || (speed == 0 && !set_other_baud(fd, baud)) || !raise_dtr_rts(fd)) {
    release_port(fd);
    return status::kPortConfig;
  }
  out = std::make_unique<PosixSerial>(fd);
  return status::kOk;
}

}  // namespace tagport::platform
