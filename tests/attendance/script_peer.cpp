// SPDX-License-Identifier: MIT
#include "script_peer.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace attendance::testing {

// Creates a wake pipe, then either a loopback TCP listener on a port the system picks, read back
// through getsockname, or a pseudo-terminal whose peer path is kept for the client. The serving
// thread starts last, once every descriptor is set up.
ScriptPeer::ScriptPeer(Link link, std::vector<std::string> replies) : link_(link), replies_(std::move(replies)) {
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (link_ == Link::Tcp) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("listen");
    }
    port_ = ntohs(address.sin_port);
  } else {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("pseudo-terminal");
    }
    path_ = name;
    // With the master non-blocking, a read with nothing waiting fails with EAGAIN, which answer
    // treats as a retry.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Held open so the terminal does not hang up between the client's opens.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    // Raw mode stops the terminal from echoing or translating the bytes, so the client sees the
    // scripted replies unchanged.
    tcgetattr(slave_, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
  }
  thread_ = std::thread([this] { serve(); });
}

// One byte on the wake pipe wakes every poll in the thread, since each one also watches wake_[0].
// The thread is joined before any descriptor is closed, so it never uses a closed one.
ScriptPeer::~ScriptPeer() {
  const char byte = 0;
  [[maybe_unused]] const auto ignored = write(wake_[1], &byte, 1);
  thread_.join();
  for (const int descriptor : {listener_, master_, slave_, wake_[0], wake_[1]}) {
    if (descriptor >= 0) close(descriptor);
  }
}

// Over TCP only one connection is accepted and answered; a wake byte during the wait ends serving.
void ScriptPeer::serve() {
  if (link_ == Link::Serial) {
    answer(master_);
    return;
  }
  pollfd descriptors[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  if (poll(descriptors, 2, -1) <= 0 || (descriptors[1].revents & POLLIN) != 0) return;
  const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  answer(connection);
  close(connection);
}

// Each non-empty request line takes the next scripted reply, and plain OK once the script runs
// out. kHangUp ends the exchange; kSilence stops answering but keeps reading until the peer closes
// or the wake byte comes.
void ScriptPeer::answer(int descriptor) {
  std::string input;
  std::size_t next = 0;
  bool silent = false;
  while (true) {
    pollfd descriptors[2] = {{descriptor, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(descriptors, 2, -1) <= 0 || (descriptors[1].revents & POLLIN) != 0) return;
    char chunk[4096];
    const ssize_t count = read(descriptor, chunk, sizeof chunk);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (count <= 0) return;
    if (silent) continue;
    input.append(chunk, static_cast<std::size_t>(count));
    std::size_t end;
    while ((end = input.find('\n')) != std::string::npos) {
      const bool emptyLine = end == 0;
      input.erase(0, end + 1);
      if (emptyLine) continue;  // the serial client's resynchronising line feed
      // Replies are sent exactly as written, so each scripted reply must carry its own LF.
      const std::string reply = next < replies_.size() ? replies_[next] : std::string("OK\n");
      ++next;
      if (reply == kHangUp) {
        // Only a socket is shut down; a serial peer just stops answering while the terminal stays
        // open.
        if (link_ == Link::Tcp) shutdown(descriptor, SHUT_RDWR);
        return;
      }
      if (reply == kSilence) {
        silent = true;
        break;
      }
      std::string_view rest = reply;
      while (!rest.empty()) {
        // Non-blocking, so that a client that stopped reading cannot keep
        // the peer (and the test's end) waiting.
        const ssize_t written = link_ == Link::Tcp
                                    ? send(descriptor, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                    : write(descriptor, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        // A full send buffer is waited out with poll, which the wake byte can still end.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          pollfd waiting[2] = {{descriptor, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
          if (poll(waiting, 2, -1) <= 0 || (waiting[1].revents & POLLIN) != 0) return;
          continue;
        }
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
      }
    }
  }
}

}  // namespace attendance::testing
