// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "backends/platform.h"

namespace tagport::platform {

namespace {

// One write() for the whole line: with O_APPEND (or a pipe, for lines of at
// most PIPE_BUF bytes) no other writer's bytes land inside it.
void write_line(int fd, std::span<const char> line) {
  while (!line.empty()) {
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    line = line.subspan(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void write_trace_line(const std::string& path, std::span<const char> line) {
  if (path.empty()) {
    write_line(STDERR_FILENO, line);
    return;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return;
  write_line(fd, line);
  ::close(fd);
}

}  // namespace tagport::platform
