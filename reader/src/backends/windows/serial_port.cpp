// SPDX-License-Identifier: MIT
// Serial ports on Windows: the COM port API with the port's time-outs as
// deadlines. A block goes out in one WriteFile; a read takes what the input
// queue holds in one ReadFile, and only when it is empty waits for a byte.
#include <windows.h>

#include <cstdio>

#include "backends/platform.h"
#include "status.h"

namespace tagport::platform {

namespace {

constexpr DWORD kQueueSize = 1024;
// The time-outs the port keeps between exchanges; the STX handshake
// switches to short ones (20 ms) and back.
constexpr DWORD kReadTimeoutMs = 2000;
constexpr DWORD kWriteTimeoutMs = 700;

struct Timeouts {
  DWORD read_ms;
  DWORD write_ms;
  bool operator==(const Timeouts&) const = default;
};

class Win32Serial final : public SerialTransport {
 public:
  explicit Win32Serial(HANDLE port) : port_(port) {}
  ~Win32Serial() override { CloseHandle(port_); }
  Win32Serial(const Win32Serial&) = delete;
  Win32Serial& operator=(const Win32Serial&) = delete;

  // Reads and writes share one set of time-outs on Windows: a short read
  // time-out comes with an equally short write time-out and the other way
  // round, exactly the two profiles the link uses.
  IoStatus write(std::span<const std::uint8_t> bytes, int timeout_ms) override {
    const DWORD wanted = static_cast<DWORD>(timeout_ms);
    use({wanted < kWriteTimeoutMs ? wanted : kReadTimeoutMs, wanted});
    // The write time-out is a total for one WriteFile: a block that the port
    // takes more slowly (a long frame at a low rate) is continued while it
    // makes progress, as the bytes one by one would have been.
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return IoStatus::Failed;
      if (written == 0) return IoStatus::Timeout;
      bytes = bytes.subspan(written);
    }
    return IoStatus::Ok;
  }

  void clear_errors() override { ClearCommError(port_, &errors_, &port_status_); }

 protected:
  IoStatus read_available(std::span<std::uint8_t> room, int timeout_ms, std::size_t& got) override {
    const DWORD wanted = static_cast<DWORD>(timeout_ms);
    use({wanted, wanted < kWriteTimeoutMs ? wanted : kWriteTimeoutMs});
    // What the queue already holds comes back at once; an empty queue waits
    // for one byte under the time-outs.
    DWORD asked = 1;
    if (ClearCommError(port_, &errors_, &port_status_) && port_status_.cbInQue > 0) {
      asked = port_status_.cbInQue < room.size() ? port_status_.cbInQue : static_cast<DWORD>(room.size());
    }
    DWORD read = 0;
    if (!ReadFile(port_, room.data(), asked, &read, nullptr)) return IoStatus::Failed;
    if (read == 0) return IoStatus::Timeout;
    got = read;
    return IoStatus::Ok;
  }

  void drop_waiting() override { PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

 public:
  void use(Timeouts wanted) {
    if (wanted == current_) return;
    SetupComm(port_, kQueueSize, kQueueSize);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = wanted.read_ms;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = wanted.read_ms;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = wanted.write_ms;
    SetCommTimeouts(port_, &timeouts);
    current_ = wanted;
  }

 private:
  HANDLE port_;
  Timeouts current_{0, 0};
  // Kept, as ClearCommError hands them over, but not used.
  DWORD errors_ = 0;
  COMSTAT port_status_{};
};

}  // namespace

std::int32_t open_serial(std::int16_t port, std::uint32_t baud, std::unique_ptr<SerialTransport>& out) {
  // COM10 and up exist only in the device namespace.
  char name[32];
  std::snprintf(name, sizeof name, port < 9 ? "COM%d" : "\\\\.\\COM%d", port + 1);
  HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? status::kAccess : status::kOpen;

  auto serial = std::make_unique<Win32Serial>(handle);  // closes the port on every failure below
  serial->use({kReadTimeoutMs, kWriteTimeoutMs});

  DCB control{};
  control.DCBlength = sizeof control;
  if (!GetCommState(handle, &control)) return status::kPortState;
  control.BaudRate = baud;
  control.ByteSize = 8;
  control.Parity = NOPARITY;
  control.StopBits = ONESTOPBIT;
  control.fBinary = 1;
  control.fOutxCtsFlow = 0;
  control.fOutxDsrFlow = 0;
  control.fDtrControl = DTR_CONTROL_ENABLE;
  control.fDsrSensitivity = 0;
  control.fOutX = 0;
  control.fInX = 0;
  control.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(handle, &control)) return status::kPortConfig;
  if (!SetCommMask(handle, EV_TXEMPTY)) return status::kPortConfig;

  out = std::move(serial);
  return status::kOk;
}

}  // namespace tagport::platform
