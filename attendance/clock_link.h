// SPDX-License-Identifier: MIT
// The byte stream to a time clock on POSIX systems: a TCP connection or a
// serial device, both driven through one descriptor with poll() so that
// every read and write ends at a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace attendance {

// The lines of a byte stream as it arrives: bytes go in as they come, whole
// lines come out. Holds at most one line's worth of bytes beyond what it was
// last given, so a peer that never ends its line costs no more than that.
class LineBuffer {
 public:
  enum class Take { Line, Incomplete, TooLong };

  void append(std::string_view bytes);
  // The next line ending in LF into `line` (LF removed, and a CR before it).
  // TooLong once the line runs past `maxLength` bytes, LF included: the
  // stream is of no further use then. Incomplete: no LF yet.
  Take take(std::string& line, std::size_t maxLength);
  bool empty() const { return start_ == bytes_.size(); }
  void clear();

 private:
  std::string bytes_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // no LF between start_ and here
};

// What the clock client needs of its link to a clock: write a request, read
// the reply line by line, each before a deadline.
class ClockChannel {
 public:
  using Clock = std::chrono::steady_clock;

  enum class ReadResult { Line, TimedOut, Closed, TooLong, Failed };

  virtual ~ClockChannel() = default;

  // Writes every byte before `deadline`; false on time-out or a broken link.
  virtual bool WriteAll(std::string_view bytes, Clock::time_point deadline) = 0;

  // Reads one line ending in LF into `line` (LF removed, and a CR before it).
  // A line longer than `maxLength` bytes (LF included) is TooLong; the link
  // is of no further use then.
  virtual ReadResult ReadLine(std::string& line, std::size_t maxLength, Clock::time_point deadline) = 0;

  // Drops whatever the peer sent that has not been read yet.
  virtual void DiscardInput() = 0;

  // True when bytes (or the end of the stream) wait to be read: between a
  // reply and the next request that means the peer is out of step.
  virtual bool HasUnreadInput() = 0;
};

// The link over a descriptor: a TCP connection or a serial device.
class ClockLink final : public ClockChannel {
 public:
  // Connects to a numeric IPv4 or IPv6 address (no name look-up, which could
  // block without bound). nullptr when the address is not numeric, the port
  // is outside 1..65535, the peer refuses, or `timeout` passes first.
  static std::unique_ptr<ClockLink> ConnectTcp(const std::string& address, int port, std::chrono::milliseconds timeout);

  // Opens a serial device raw, 8 data bits, no parity, one stop bit, no flow
  // control, at `baudRate` (one of the standard rates from 1200 to 230400).
  // nullptr when the path is not a terminal, cannot be opened, or the rate is
  // not a standard one.
  static std::unique_ptr<ClockLink> OpenSerial(const std::string& path, int baudRate);

  ~ClockLink() override;
  ClockLink(const ClockLink&) = delete;
  ClockLink& operator=(const ClockLink&) = delete;

  bool WriteAll(std::string_view bytes, Clock::time_point deadline) override;
  ReadResult ReadLine(std::string& line, std::size_t maxLength, Clock::time_point deadline) override;
  void DiscardInput() override;
  bool HasUnreadInput() override;

 private:
  ClockLink(int descriptor, bool isSocket);

  int descriptor_;
  bool isSocket_;
  LineBuffer buffer_;
};

// Writes every byte of `bytes` to the non-blocking `descriptor` before
// `deadline`: a socket with send(), so that a peer gone away is an error and
// not SIGPIPE, anything else with write(). False on time-out or a broken link.
// The clock simulator answers through this too.
bool WriteAllBefore(int descriptor, bool isSocket, std::string_view bytes, ClockLink::Clock::time_point deadline);

// The device path of a COM port number as the Windows component counts them
// (COM1 is 1): the value of the environment variable MEMBERDESK_CLOCK_COM<n>
// when it is set and not empty, else /dev/ttyS<n-1>. Empty for n < 1.
std::string SerialDevicePath(int comPort);

}  // namespace attendance
