// The seam between the link (frames, checks, handshakes, retries) and the
// operating system. The link holds no OS calls; each OS backend implements
// these in a file of its own, chosen by the build. The reader simulator's
// in-process HID device implements HidTransport too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace tagport {

enum class IoStatus {
  Ok,       // the byte was transferred
  Timeout,  // nothing moved before the deadline
  Failed,   // the OS call failed, or the other side has gone
};

// A serial port opened raw 8N1. One byte at a time, each with its own
// deadline: the link uses 20 ms for the STX handshake and 2000 ms (reads) or
// 700 ms (writes) otherwise.
class SerialTransport {
 public:
  virtual ~SerialTransport() = default;
  virtual IoStatus write_byte(std::uint8_t byte, int timeout_ms) = 0;
  virtual IoStatus read_byte(std::uint8_t& byte, int timeout_ms) = 0;
  // Drops what is waiting in both directions.
  virtual void purge() = 0;
  // Clears the port's error state (ClearCommError on Windows; nothing on POSIX).
  virtual void clear_errors() = 0;
};

// A USB HID device that talks in feature reports. Every report has exactly
// feature_report_length() bytes, byte 0 being the report ID.
class HidTransport {
 public:
  virtual ~HidTransport() = default;
  virtual std::size_t feature_report_length() const = 0;
  virtual bool set_feature(std::span<const std::uint8_t> report) = 0;
  // On entry report[0] holds the report ID asked for.
  virtual bool get_feature(std::span<std::uint8_t> report) = 0;
};

// Finds HID readers (vendor 0x10C4, product 0x82CD) in a stable order and
// opens the first that qualifies. Returns null when there is none.
using HidFinder = std::function<std::unique_ptr<HidTransport>()>;

}  // namespace tagport
