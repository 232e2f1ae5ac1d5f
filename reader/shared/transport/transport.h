// SPDX-License-Identifier: MIT
// The seam between the link (frames, checks, handshakes, retries) and the
// operating system. The link holds no OS calls; each OS backend implements
// these in a file of its own, chosen by the build. The reader simulator's
// in-process HID device implements HidTransport too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace tagport {

enum class IoStatus {
  Ok,       // the bytes were transferred
  Timeout,  // nothing moved before the deadline
  Failed,   // the OS call failed, or the other side has gone
};

// A serial port opened raw 8N1. The link works byte by byte with a deadline
// for each byte: 20 ms for the STX handshake, 2000 ms (reads) or 700 ms
// (writes) otherwise. To spare system calls, a write hands over a whole
// block (the deadline then bounds each wait for the port to take more), and
// a read takes in everything that has arrived, keeping the rest in a small
// buffer for the next reads; purge() empties that buffer with the port's.
class SerialTransport {
 public:
  virtual ~SerialTransport() = default;

  // Writes every byte, in order. Timeout when the port takes nothing for
  // timeout_ms (what it took by then is gone).
  virtual IoStatus write(std::span<const std::uint8_t> bytes, int timeout_ms) = 0;

  // The next byte received: from the buffer when it holds one, else the
  // first byte to arrive within timeout_ms (and whatever came with it).
  IoStatus read_byte(std::uint8_t& byte, int timeout_ms) {
    if (next_ == end_) {
      std::size_t got = 0;
      const IoStatus status = read_available(buffer_, timeout_ms, got);
      if (status != IoStatus::Ok) return status;
      next_ = 0;
      end_ = got;
    }
    byte = buffer_[next_++];
    return IoStatus::Ok;
  }

  // Drops what is waiting in both directions, the bytes read ahead included.
  void purge() {
    next_ = end_ = 0;
    drop_waiting();
  }

  // Clears the port's error state (ClearCommError on Windows; nothing on POSIX).
  virtual void clear_errors() = 0;

 protected:
  // Waits up to timeout_ms for input, then moves what has arrived (at least
  // one byte, at most room.size()) into room and says how much in `got`.
  virtual IoStatus read_available(std::span<std::uint8_t> room, int timeout_ms, std::size_t& got) = 0;
  // Drops what the operating system holds for the port.
  virtual void drop_waiting() = 0;

 private:
  // A reply body is at most 160 bytes (twice that stuffed); most replies fit.
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

// A USB HID device that talks in feature reports. Every report has exactly
// feature_report_length() bytes, byte 0 being the report ID.
class HidTransport {
 public:
  virtual ~HidTransport() = default;
  virtual std::size_t feature_report_length() const = 0;
  virtual bool set_feature(std::span<const std::uint8_t> report) = 0;
  // On entry report[0] holds the report ID asked for. Returns how many bytes
  // of `report` the device's answer filled, the report ID included, or
  // nothing when the report could not be read. A device may answer with
  // fewer bytes than its reports hold: the rest of `report` is then not part
  // of its answer.
  virtual std::optional<std::size_t> get_feature(std::span<std::uint8_t> report) = 0;
};

// Finds HID readers (vendor 0x10C4, product 0x82CD) in a stable order and
// opens the first that qualifies. Returns null when there is none.
using HidFinder = std::function<std::unique_ptr<HidTransport>()>;

}  // namespace tagport
