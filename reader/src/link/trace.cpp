// SPDX-License-Identifier: MIT
#include "link/trace.h"

#include <array>
#include <charconv>
#include <chrono>
#include <string>

#include "backends/platform.h"

namespace tagport::trace {

namespace detail {
std::atomic<int> cached_level{-1};
}  // namespace detail

namespace {

// Where the lines go: standard error when empty, else the file.
std::string& output_path() {
  static std::string path;
  return path;
}

// Guards the one reading of the environment (no std::mutex: the Windows
// builds use a thread model without it).
std::atomic_flag reading;

using Clock = std::chrono::steady_clock;

// When this thread's current exchange began.
thread_local std::int64_t exchange_start_ns = 0;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One line, built in place. At most PIPE_BUF bytes, so that even a pipe
// takes it in one piece; what does not fit is cut and marked.
class Line {
 public:
  explicit Line(std::int64_t at_ns) {
    text("tagport ");
    milliseconds(at_ns);
  }

  Line& text(std::string_view part) {
    for (const char c : part) put(c);
    return *this;
  }

  Line& number(long long value) {
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc{}) text(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    return *this;
  }

  // Nanoseconds as milliseconds with three decimals.
  Line& milliseconds(std::int64_t ns) {
    const std::int64_t microseconds = ns / 1000;
    number(microseconds / 1000).put('.');
    const auto fraction = static_cast<int>(microseconds % 1000);
    put(static_cast<char>('0' + fraction / 100)).put(static_cast<char>('0' + fraction / 10 % 10));
    return put(static_cast<char>('0' + fraction % 10));
  }

  Line& hex(std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return put(kDigits[byte >> 4]).put(kDigits[byte & 0x0F]);
  }

  Line& bytes(std::span<const std::uint8_t> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) put(' ');
      hex(values[i]);
    }
    return *this;
  }

  Line& head(std::int32_t handle, char direction) {
    text(" #").number(handle).put(' ').put(direction).put(' ');
    return *this;
  }

  Line& command(std::string_view name, std::uint8_t code) { return text(name).text(" [").hex(code).put(']'); }

  void emit() {
    if (cut_) {
      length_ = kRoom - 4;
      text("...");
    }
    buffer_[length_++] = '\n';
    platform::write_trace_line(output_path(), std::span(buffer_).first(length_));
  }

 private:
  static constexpr std::size_t kRoom = 4096;

  Line& put(char c) {
    // One byte stays free for the line's end.
    if (length_ + 1 < kRoom) {
      buffer_[length_++] = c;
    } else {
      cut_ = true;
    }
    return *this;
  }

  std::array<char, kRoom> buffer_;
  std::size_t length_ = 0;
  bool cut_ = false;
};

Level level_of(const std::string& trace, const std::string& level) {
  if (trace.empty() || trace == "0") return Level::Off;
  return level == "2" ? Level::Link : Level::Frames;
}

}  // namespace

namespace detail {

Level read_settings() {
  while (reading.test_and_set(std::memory_order_acquire)) {
  }
  int cached = cached_level.load(std::memory_order_relaxed);
  if (cached < 0) {
    const std::string trace = platform::environment("TAGPORT_TRACE");
    output_path() = trace == "1" ? std::string() : trace;
    cached = static_cast<int>(level_of(trace, platform::environment("TAGPORT_TRACE_LEVEL")));
    cached_level.store(cached, std::memory_order_release);
  }
  reading.clear(std::memory_order_release);
  return static_cast<Level>(cached);
}

}  // namespace detail

void command(std::int32_t handle, std::uint8_t code, std::string_view name, std::span<const std::uint8_t> payload) {
  exchange_start_ns = now_ns();
  Line line(exchange_start_ns);
  line.head(handle, '>').command(name, code);
  if (!payload.empty()) line.text(" ").bytes(payload);
  line.emit();
}

void reply(std::int32_t handle, std::uint8_t code, std::string_view name, std::int16_t status,
           std::span<const std::uint8_t> data, bool reply_came) {
  const std::int64_t end = now_ns();
  Line line(end);
  line.head(handle, '<').command(name, code).text(" status ").number(status).text(" in ");
  line.milliseconds(end - exchange_start_ns).text(" ms");
  if (!reply_came) {
    line.text(", no reply");
  } else if (!data.empty()) {
    line.text(": ").bytes(data);
  }
  line.emit();
}

void link_step(std::int32_t handle, std::initializer_list<Words> what, std::span<const std::uint8_t> bytes) {
  Line line(now_ns());
  line.head(handle, '.');
  for (const Words& words : what) {
    if (words.is_number) {
      line.number(words.number);
    } else {
      line.text(words.text);
    }
  }
  if (!bytes.empty()) line.text(": ").bytes(bytes);
  line.emit();
}

void reload() {
  while (reading.test_and_set(std::memory_order_acquire)) {
  }
  detail::cached_level.store(-1, std::memory_order_release);
  reading.clear(std::memory_order_release);
}

}  // namespace tagport::trace
