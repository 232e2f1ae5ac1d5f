// SPDX-License-Identifier: MIT
#include <windows.h>

#include <array>

#include "backends/platform.h"

namespace tagport::platform {

namespace {

// One WriteFile for the whole line: a file opened for appending only takes
// it as one piece at its end.
void write_line(HANDLE out, std::span<const char> line) {
  while (!line.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written == 0) return;
    line = line.subspan(written);
  }
}

}  // namespace

// The process's own environment, not the copy of the C runtime that this DLL
// carries: a program that sets the variable before its first call is heard.
std::string environment(const char* name) {
  std::array<char, 1024> value{};
  const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return {};
  return std::string(value.data(), length);
}

void write_trace_line(const std::string& path, std::span<const char> line) {
  if (path.empty()) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) write_line(error, line);
    return;
  }
  // Shared for deleting too: the program that owns the log may rename it
  // while a line is being written.
  const HANDLE file =
      CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  write_line(file, line);
  CloseHandle(file);
}

}  // namespace tagport::platform
