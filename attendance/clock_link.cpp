// SPDX-License-Identifier: MIT
#include "attendance/clock_link.h"

#include "raw_line.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace attendance {

namespace {

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// just before it; 0 once it has passed.
int MillisecondsUntil(ClockLink::Clock::time_point deadline) {
  // Worked example: a deadline 1.2004 s away gives 1201 ms, because the count is rounded up.
  const auto left = deadline - ClockLink::Clock::now();
  if (left <= ClockLink::Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // Capped at one minute so the count fits poll's int time-out; WaitFor polls again when the cap
  // ends a wait early.
  return milliseconds > 60'000 ? 60'000 : static_cast<int>(milliseconds);
}

enum class WaitResult { Ready, TimedOut, Hangup, Failed };

// Waits for `events` on one descriptor until the deadline. A signal, or a zero return before the
// deadline (the one-minute cap), just waits again. A requested event is tested before POLLHUP, so
// data the peer sent before hanging up is still read first.
WaitResult WaitFor(int descriptor, short events, ClockLink::Clock::time_point deadline) {
  while (true) {
    pollfd entry{descriptor, events, 0};
    const int count = poll(&entry, 1, MillisecondsUntil(deadline));
    if (count < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    if (count == 0) {
      if (ClockLink::Clock::now() >= deadline) return WaitResult::TimedOut;
      continue;
    }
    if ((entry.revents & events) != 0) return WaitResult::Ready;
    if ((entry.revents & POLLHUP) != 0) return WaitResult::Hangup;
    return WaitResult::Failed;
  }
}

// Removes spaces and tabs at both ends only; blanks inside the text stay.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct BaudRate {
  int rate;
  speed_t speed;
};

// These are the only rates OpenSerial accepts: any other baud rate returns nullptr before the
// device is opened.
constexpr std::array<BaudRate, 9> kBaudRates{{{1200, B1200},
                                              {2400, B2400},
                                              {4800, B4800},
                                              {9600, B9600},
                                              {19200, B19200},
                                              {38400, B38400},
                                              {57600, B57600},
                                              {115200, B115200},
                                              {230400, B230400}}};

}  // namespace

ClockLink::ClockLink(int descriptor, bool isSocket) : descriptor_(descriptor), isSocket_(isSocket) {}

// The link owns its descriptor: destroying it closes the socket or the serial device.
ClockLink::~ClockLink() { close(descriptor_); }

std::unique_ptr<ClockLink> ClockLink::ConnectTcp(const std::string& address, int port,
                                                 std::chrono::milliseconds timeout) {
  // An out-of-range port or a blank address fails before any system call.
  if (port < 1 || port > 65535) return nullptr;
  const std::string host(TrimBlanks(address));
  if (host.empty()) return nullptr;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric host and service only: getaddrinfo does no name lookup, so the address must be an IP
  // literal.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
    return nullptr;
  }
  // One deadline for all candidates: trying several addresses takes at most `timeout` in total,
  // not `timeout` for each.
  const auto deadline = Clock::now() + timeout;
  std::unique_ptr<ClockLink> link;
  // Stops at the first address that connects; each one that fails is closed before the next is
  // tried.
  for (const addrinfo* candidate = found; candidate != nullptr && !link; candidate = candidate->ai_next) {
    const int descriptor =
        socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate->ai_protocol);
    if (descriptor < 0) continue;
    bool connected = connect(descriptor, candidate->ai_addr, candidate->ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS && WaitFor(descriptor, POLLOUT, deadline) == WaitResult::Ready) {
      int error = 0;
      socklen_t length = sizeof error;
      // Becoming writable only means the attempt finished; SO_ERROR tells whether it succeeded.
      connected = getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) {
      close(descriptor);
      continue;
    }
    // One short request, one short reply: do not let Nagle hold requests back.
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    link.reset(new ClockLink(descriptor, true));
  }
  freeaddrinfo(found);
  return link;
}

std::unique_ptr<ClockLink> ClockLink::OpenSerial(const std::string& path, int baudRate) {
  const BaudRate* rate = nullptr;
  for (const BaudRate& candidate : kBaudRates) {
    if (candidate.rate == baudRate) rate = &candidate;
  }
  if (rate == nullptr || path.empty()) return nullptr;

  // O_NOCTTY keeps the device from becoming the process's controlling terminal. O_NONBLOCK makes
  // reads return at once, and ReadLine does the waiting.
  const int descriptor = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  termios settings{};
  // Only a terminal device has the settings applied below; anything else is refused and closed.
  if (!isatty(descriptor) || tcgetattr(descriptor, &settings) != 0) {
    close(descriptor);
    return nullptr;
  }
  // Raw: the protocol's bytes pass untouched in both directions.
  tagport::make_raw_8n1(settings);
  if (cfsetispeed(&settings, rate->speed) != 0 || cfsetospeed(&settings, rate->speed) != 0 ||
      tcsetattr(descriptor, TCSANOW, &settings) != 0) {
    close(descriptor);
    return nullptr;
  }
  std::unique_ptr<ClockLink> link(new ClockLink(descriptor, false));
  // Drops the bytes the device received before the new settings took effect.
  link->DiscardInput();
  return link;
}

bool ClockLink::WriteAll(std::string_view bytes, Clock::time_point deadline) {
  return WriteAllBefore(descriptor_, isSocket_, bytes, deadline);
}

void LineBuffer::append(std::string_view bytes) {
  // Keep the unread tail at the front so the buffer stays small.
  if (start_ > 0) {
    bytes_.erase(0, start_);
    // scanned_ counts from the buffer's start, so it moves back by the prefix that was erased.
    scanned_ -= start_;
    start_ = 0;
  }
  bytes_.append(bytes);
}

// scanned_ marks how far the search for a line feed has gone, so bytes that arrive piecemeal are
// not searched again. maxLength counts the line feed: with 10, nine characters and a line feed
// fit, while ten bytes with no line feed are already TooLong. A trailing carriage return is
// dropped, so "OK\r\n" gives "OK".
LineBuffer::Take LineBuffer::take(std::string& line, std::size_t maxLength) {
  const std::size_t end = bytes_.find('\n', scanned_);
  if (end == std::string::npos) {
    scanned_ = bytes_.size();
    return bytes_.size() - start_ >= maxLength ? Take::TooLong : Take::Incomplete;
  }
  if (end + 1 - start_ > maxLength) return Take::TooLong;
  std::size_t lineEnd = end;
  if (lineEnd > start_ && bytes_[lineEnd - 1] == '\r') --lineEnd;
  line.assign(bytes_, start_, lineEnd - start_);
  start_ = end + 1;
  scanned_ = start_;
  // Everything has been consumed: resetting here leaves the next append nothing to erase.
  if (start_ == bytes_.size()) clear();
  return Take::Line;
}

void LineBuffer::clear() {
  bytes_.clear();
  start_ = 0;
  scanned_ = 0;
}

// Returns lines already buffered before reading anything. Otherwise it reads until a line is
// complete and waits on poll only when a read finds nothing. Every wait ends at the same deadline,
// so the whole line must arrive before it.
ClockLink::ReadResult ClockLink::ReadLine(std::string& line, std::size_t maxLength, Clock::time_point deadline) {
  bool pollSaidReadable = false;
  while (true) {
    switch (buffer_.take(line, maxLength)) {
      case LineBuffer::Take::Line: return ReadResult::Line;
      case LineBuffer::Take::TooLong: return ReadResult::TooLong;
      case LineBuffer::Take::Incomplete: break;
    }
    std::array<char, 8192> chunk{};
    const ssize_t count = read(descriptor_, chunk.data(), chunk.size());
    if (count > 0) {
      buffer_.append(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
      pollSaidReadable = false;
      continue;
    }
    if (count == 0) {
      // A socket at its end. A serial device with nothing waiting (VMIN 0)
      // also reads 0; but right after poll() called it readable, 0 is a
      // hang-up.
      if (isSocket_ || pollSaidReadable) return ReadResult::Closed;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EIO) {
      return ReadResult::Closed;  // the far side of a pseudo-terminal went away
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return ReadResult::Failed;
    }
    // Reached only after a read found nothing; bytes that keep arriving without a line feed are
    // bounded by maxLength instead.
    if (Clock::now() >= deadline) return ReadResult::TimedOut;
    switch (WaitFor(descriptor_, POLLIN, deadline)) {
      case WaitResult::Ready: pollSaidReadable = true; break;
      case WaitResult::TimedOut: return ReadResult::TimedOut;
      case WaitResult::Hangup: return ReadResult::Closed;
      case WaitResult::Failed: return ReadResult::Failed;
    }
  }
}

// Empties the line buffer and whatever the system holds. A serial device is flushed at once; a
// socket is drained without waiting, with at most 64 reads of 4 KiB (256 KiB) per call.
void ClockLink::DiscardInput() {
  buffer_.clear();
  if (!isSocket_) {
    tcflush(descriptor_, TCIFLUSH);
    return;
  }
  std::array<char, 4096> chunk{};
  // Bounded: a peer that keeps sending cannot hold us here.
  for (int round = 0; round < 64; ++round) {
    const ssize_t count = recv(descriptor_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (count <= 0) break;
  }
}

// Buffered bytes count, and so does a hang-up or an error reported by a zero-time poll, so a peer
// that closed also reports unread input.
bool ClockLink::HasUnreadInput() {
  if (!buffer_.empty()) return true;
  pollfd entry{descriptor_, POLLIN, 0};
  return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Writes until every byte is out, continuing after a partial write, or until the deadline passes
// while the descriptor is not writable. MSG_NOSIGNAL makes a write to a closed socket an error
// rather than SIGPIPE. A write of zero bytes, or any other error, gives false.
bool WriteAllBefore(int descriptor, bool isSocket, std::string_view bytes, ClockLink::Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t written = isSocket ? send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                     : write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitFor(descriptor, POLLOUT, deadline) != WaitResult::Ready) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Worked example: port 3 opens $MEMBERDESK_CLOCK_COM3 when it is set and not empty, else
// /dev/ttyS2. A port below 1 gives an empty path, which OpenSerial refuses.
std::string SerialDevicePath(int comPort) {
  if (comPort < 1) return {};
  const std::string variable = "MEMBERDESK_CLOCK_COM" + std::to_string(comPort);
  if (const char* configured = std::getenv(variable.c_str()); configured != nullptr && *configured != '\0') {
    return configured;
  }
  return "/dev/ttyS" + std::to_string(comPort - 1);
}

}  // namespace attendance
