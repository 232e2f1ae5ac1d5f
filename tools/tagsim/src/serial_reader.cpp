// SPDX-License-Identifier: MIT
// The reader's side of the serial link, played on the master side of a
// pseudo-terminal. Per command: STX → handshake answer → DLE-stuffed body up
// to DLE ETX → acknowledgement; then the reply: STX → (library) DLE → stuffed
// body, DLE ETX → (library) DLE, or NAK and the reply again from its STX.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "checks.h"
#include "tagsim/tagsim.h"

namespace tagsim {

namespace {

using tagport::kDle;
using tagport::kEtx;
using tagport::kNak;
using tagport::kStx;

// The library writes a body byte by byte without pauses; a gap this long
// means it has given up on the frame.
constexpr int kByteBoundMs = 1000;
// The library waits 2000 ms for the first byte of a reply; give it longer to
// invite the body or to acknowledge it.
constexpr int kAnswerBoundMs = 3000;
// An STX at the start of a body followed by silence is the library repeating
// its handshake (our answer came after its 20 ms); a sequence byte 0x02 is
// followed by the command code at once.
constexpr int kRepeatedStxWindowMs = 8;
constexpr int kMaxSends = 3;
constexpr std::size_t kMaxBody = 300;
constexpr std::uint8_t kCheckCorruption = 0x5A;
constexpr std::array<std::uint8_t, 1> kHandshake = {kHandshakeAnswer};

void make_raw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  cfmakeraw(&settings);
  cfsetspeed(&settings, B115200);
  tcsetattr(fd, TCSANOW, &settings);
}

std::vector<std::uint8_t> stuffed_frame(std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> wire;
  for (std::uint8_t b : body) {
    wire.push_back(b);
    if (b == kDle) wire.push_back(kDle);
  }
  wire.push_back(kDle);
  wire.push_back(kEtx);
  return wire;
}

bool frame_checks_out(std::uint8_t mode, std::span<const std::uint8_t> body) {
  const std::size_t check_bytes = tagport::check_size(static_cast<tagport::CheckMode>(mode));
  return body.size() >= 3 + check_bytes && body[2] == body.size() - 3 - check_bytes &&
         tagport::body_check_ok(static_cast<tagport::CheckMode>(mode), body);
}

// Sequence, status, length, data, then the check in the frame's mode.
std::vector<std::uint8_t> reply_body(std::uint8_t sequence, const Response& response, std::uint8_t mode) {
  const auto check_mode = static_cast<tagport::CheckMode>(mode);
  const std::size_t check_bytes = tagport::check_size(check_mode);
  std::vector<std::uint8_t> reply(3 + response.data.size() + check_bytes);
  reply[0] = sequence;
  reply[1] = response.status;
  reply[2] = static_cast<std::uint8_t>(response.data.size());
  std::copy(response.data.begin(), response.data.end(), reply.begin() + 3);
  tagport::put_check(check_mode, std::span(reply).first(reply.size() - check_bytes),
                     std::span(reply).last(check_bytes));
  return reply;
}

}  // namespace

struct SerialReader::Impl {
  enum class Read { Byte, Timeout, Stop, Hangup };
  enum class Next { Serve, Stop };

  explicit Impl(Options opts) : options(std::move(opts)) {}

  Options options;
  ReaderModel model;
  Faults faults;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Exchange> exchanges;
  std::string slave_path;
  int settings_fd = -1;  // the held slave, for baud_rate() on other threads
  int hangups = 0;
  int ignored_handshakes = 0;

  // Touched by the serving thread only once it runs.
  int master = -1;
  int slave = -1;  // held open so that the library's close never hangs the master up
  int wake_read = -1;
  int wake_write = -1;
  std::array<std::uint8_t, 512> inbox{};
  std::size_t inbox_length = 0;
  std::size_t inbox_next = 0;
  std::optional<std::uint8_t> pushed_back;
  std::thread thread;

  bool open_terminal();
  void close_terminal();
  void point_link(const std::string& path);
  void serve();
  // A command frame as it comes in, and what became of it.
  struct Frame {
    Exchange exchange;
    std::vector<std::uint8_t> body;  // unstuffed, check included
    bool ended = false;              // closed by DLE ETX
    bool repeated_stx = false;       // the library repeated its handshake
    bool ok = false;                 // check and length right
  };

  Next handle_command();
  Next leave_handshake_unanswered();
  std::optional<Next> receive_body(Frame& frame);
  void settle_repeated_stx(Frame& frame, std::uint8_t mode);
  Response carry_out(Frame& frame);
  Next offer_reply(const std::vector<std::uint8_t>& reply);
  Next hang_up();
  std::optional<Next> hear_host(std::uint8_t& byte);
  Read read_byte(std::uint8_t& byte, int timeout_ms);
  bool write_bytes(std::span<const std::uint8_t> bytes);
  void record(Exchange exchange);
  void update_last(const std::function<void(Exchange&)>& change);
  void finish_last();
  void log(const std::string& line) {
    if (options.log) options.log(line);
  }
};

bool SerialReader::Impl::open_terminal() {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  char name[128] = {};
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    ::close(fd);
    return false;
  }
  const int held = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (held < 0) {
    ::close(fd);
    return false;
  }
  make_raw(fd);
  make_raw(held);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  master = fd;
  slave = held;
  inbox_length = inbox_next = 0;
  pushed_back.reset();
  {
    std::lock_guard lock(mutex);
    slave_path = name;
    settings_fd = held;
  }
  point_link(name);
  return true;
}

void SerialReader::Impl::close_terminal() {
  {
    std::lock_guard lock(mutex);
    settings_fd = -1;
  }
  if (master >= 0) ::close(master);
  if (slave >= 0) ::close(slave);
  master = slave = -1;
}

// Replaced atomically, so that a program opening the link never finds it missing.
void SerialReader::Impl::point_link(const std::string& path) {
  std::string link;
  {
    std::lock_guard lock(mutex);
    link = options.link_path;
  }
  if (link.empty()) return;
  const std::string temporary = link + ".new";
  ::unlink(temporary.c_str());
  if (::symlink(path.c_str(), temporary.c_str()) != 0 || std::rename(temporary.c_str(), link.c_str()) != 0) {
    log("tagsim: cannot link " + link + " to " + path);
  }
}

SerialReader::Impl::Read SerialReader::Impl::read_byte(std::uint8_t& byte, int timeout_ms) {
  if (pushed_back) {
    byte = *pushed_back;
    pushed_back.reset();
    return Read::Byte;
  }
  if (inbox_next < inbox_length) {
    byte = inbox[inbox_next++];
    return Read::Byte;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    pollfd fds[2] = {{master, POLLIN, 0}, {wake_read, POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Read::Hangup;
    }
    if (fds[1].revents != 0) return Read::Stop;
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t got = ::read(master, inbox.data(), inbox.size());
      if (got > 0) {
        inbox_length = static_cast<std::size_t>(got);
        inbox_next = 1;
        byte = inbox[0];
        return Read::Byte;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return Read::Hangup;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Read::Hangup;
    if (ready == 0) return Read::Timeout;
  }
}

bool SerialReader::Impl::write_bytes(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(master, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd fds[2] = {{master, POLLOUT, 0}, {wake_read, POLLIN, 0}};
    if (::poll(fds, 2, kByteBoundMs) <= 0 || fds[1].revents != 0 || (fds[0].revents & POLLOUT) == 0) {
      return false;
    }
  }
  return true;
}

void SerialReader::Impl::record(Exchange exchange) {
  {
    std::lock_guard lock(mutex);
    exchanges.push_back(std::move(exchange));
    // The older half goes at once, so that trimming costs little per command.
    if (options.history > 0 && exchanges.size() > 2 * options.history) {
      exchanges.erase(exchanges.begin(), exchanges.end() - static_cast<std::ptrdiff_t>(options.history));
    }
  }
  changed.notify_all();
}

void SerialReader::Impl::update_last(const std::function<void(Exchange&)>& change) {
  {
    std::lock_guard lock(mutex);
    if (!exchanges.empty()) change(exchanges.back());
  }
  changed.notify_all();
}

void SerialReader::Impl::finish_last() {
  update_last([](Exchange& e) { e.complete = true; });
}

// The cable is pulled: the library's terminal goes dead and a new one
// takes its place.
SerialReader::Impl::Next SerialReader::Impl::hang_up() {
  close_terminal();
  finish_last();
  const bool reopened = open_terminal();
  std::string path;
  {
    std::lock_guard lock(mutex);
    ++hangups;
    path = slave_path;
  }
  changed.notify_all();
  if (!reopened) {
    log("tagsim: cannot open a new terminal after the hangup");
    return Next::Stop;
  }
  log("tagsim: hung up; now on " + path);
  if (options.on_new_terminal) options.on_new_terminal(path);
  return Next::Serve;
}

// One byte the library sends while a reply is offered, recorded among its
// answers. The exchange is over (and its Next returned) when the link stops,
// hangs up or stays silent, or when an STX shows that the library has moved
// on to its next command; that STX is kept for the next frame.
std::optional<SerialReader::Impl::Next> SerialReader::Impl::hear_host(std::uint8_t& byte) {
  const Read got = read_byte(byte, kAnswerBoundMs);
  if (got == Read::Stop) return Next::Stop;
  if (got == Read::Hangup) return hang_up();
  if (got == Read::Timeout) {
    finish_last();
    return Next::Serve;
  }
  if (byte == kStx) {
    pushed_back = byte;
    finish_last();
    return Next::Serve;
  }
  update_last([byte](Exchange& e) { e.host_answers.push_back(byte); });
  return std::nullopt;
}

// A real reader answers the 20 ms handshake from its own microcontroller.
// On a busy machine a thread woken after the STX can wait longer than that
// for a processor, so the serving thread asks for precedence; without the
// privilege it runs as it is. It never spins: every wait is a poll.
void raise_priority() {
  sched_param param{};
  param.sched_priority = 1;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

void SerialReader::Impl::serve() {
  raise_priority();
  for (;;) {
    std::uint8_t byte = 0;
    switch (read_byte(byte, -1)) {
      case Read::Stop: return;
      case Read::Hangup:
        if (hang_up() == Next::Stop) return;
        continue;
      case Read::Timeout: continue;
      case Read::Byte: break;
    }
    if (byte != kStx) continue;  // line noise between frames
    if (handle_command() == Next::Stop) return;
  }
}

// One command, in the order the reader meets it: the handshake, the body,
// its acknowledgement, the firmware's answer, the reply offered until the
// library takes it.
SerialReader::Impl::Next SerialReader::Impl::handle_command() {
  if (faults.take(Fault::NoHandshake)) return leave_handshake_unanswered();
  if (!write_bytes(kHandshake)) return hang_up();

  Frame frame;
  if (const auto over = receive_body(frame)) return *over;
  const std::uint8_t mode = model.check_mode();
  frame.exchange.check_mode = mode;
  if (!frame.ended) {
    // Broken off or overlong: no acknowledgement and no reply.
    frame.exchange.body = frame.body;
    frame.exchange.complete = true;
    log("broken frame " + hex(frame.exchange.wire));
    record(std::move(frame.exchange));
    return Next::Serve;
  }
  const std::array<std::uint8_t, 1> acknowledge = {kBodyAcknowledge};
  if (!write_bytes(acknowledge)) return hang_up();

  settle_repeated_stx(frame, mode);
  Response response = carry_out(frame);
  if (faults.take(Fault::NoReply)) {
    finish_last();
    return Next::Serve;
  }
  faults.reshape_reply(response.data);
  const std::vector<std::uint8_t> reply = reply_body(frame.exchange.sequence, response, mode);
  // The reply goes out in the mode the command came in; the next frame uses the new one.
  if (response.next_check_mode) model.set_check_mode(*response.next_check_mode);
  return offer_reply(reply);
}

SerialReader::Impl::Next SerialReader::Impl::leave_handshake_unanswered() {
  {
    std::lock_guard lock(mutex);
    ++ignored_handshakes;
  }
  changed.notify_all();
  log("STX left unanswered");
  return Next::Serve;
}

// Collects the DLE-stuffed body up to DLE ETX (frame.ended) or until the
// library falls silent or sends too much. An STX before the body's first
// byte followed by silence is the library repeating its handshake: it is
// answered again and counted. Returns a Next when the link stops or hangs up.
std::optional<SerialReader::Impl::Next> SerialReader::Impl::receive_body(Frame& frame) {
  frame.exchange.wire.push_back(kStx);
  bool after_dle = false;
  while (!frame.ended && frame.body.size() <= kMaxBody) {
    std::uint8_t byte = 0;
    const Read got = read_byte(byte, kByteBoundMs);
    if (got == Read::Stop) return Next::Stop;
    if (got == Read::Hangup) return hang_up();
    if (got == Read::Timeout) break;
    if (byte == kStx && frame.body.empty() && !after_dle) {
      std::uint8_t next = 0;
      const Read peek = read_byte(next, kRepeatedStxWindowMs);
      if (peek == Read::Stop) return Next::Stop;
      if (peek == Read::Hangup) return hang_up();
      if (peek == Read::Byte) {
        pushed_back = next;
      } else {
        // The frame is recorded as if the first answer had come in time;
        // how many handshakes it took is counted apart.
        ++frame.exchange.handshakes;
        frame.repeated_stx = true;
        if (!write_bytes(kHandshake)) return hang_up();
        continue;
      }
    }
    frame.exchange.wire.push_back(byte);
    if (after_dle) {
      after_dle = false;
      if (byte == kDle) {
        frame.body.push_back(kDle);
      } else {
        frame.ended = true;  // the byte after a lone DLE (ETX) closes the body
      }
    } else if (byte == kDle) {
      after_dle = true;
    } else {
      frame.body.push_back(byte);
    }
  }
  return std::nullopt;
}

// Whether the body checks out, after telling the library's repeated STX
// bytes from the body: an STX taken for a repeat may have been the sequence
// byte, and repeats that a late answer overtook may have run into the body.
void SerialReader::Impl::settle_repeated_stx(Frame& frame, std::uint8_t mode) {
  std::vector<std::uint8_t>& body = frame.body;
  Exchange& exchange = frame.exchange;
  frame.ok = frame_checks_out(mode, body);
  if (!frame.ok && frame.repeated_stx) {
    // The "repeated STX" was the sequence byte after all.
    std::vector<std::uint8_t> with_stx = body;
    with_stx.insert(with_stx.begin(), kStx);
    if (frame_checks_out(mode, with_stx)) {
      body = std::move(with_stx);
      frame.ok = true;
      exchange.wire.insert(exchange.wire.begin() + 1, kStx);
      --exchange.handshakes;
    }
  }
  // The library repeated its STX (up to twice), but a late answer reached it
  // in time for a repeat and the repeats ran into the body: they are not body.
  for (int repeats = 1; !frame.ok && repeats <= 2 && body.size() > static_cast<std::size_t>(repeats) &&
                        body[static_cast<std::size_t>(repeats) - 1] == kStx;
       ++repeats) {
    const std::vector<std::uint8_t> without_stx(body.begin() + repeats, body.end());
    if (frame_checks_out(mode, without_stx)) {
      body = without_stx;
      frame.ok = true;
      exchange.wire.erase(exchange.wire.begin() + 1, exchange.wire.begin() + 1 + repeats);
      exchange.handshakes += repeats;
    }
  }
}

// The firmware's answer to a good frame (a bad one gets kFrameError), logged
// and recorded with the exchange.
Response SerialReader::Impl::carry_out(Frame& frame) {
  Exchange& exchange = frame.exchange;
  const std::vector<std::uint8_t>& body = frame.body;
  exchange.body = body;
  exchange.frame_ok = frame.ok;
  if (!body.empty()) exchange.sequence = body[0];
  if (body.size() > 1) exchange.command = body[1];
  Response response{status::kFrameError, {}, std::nullopt};
  if (frame.ok) {
    exchange.payload.assign(body.begin() + 3, body.begin() + 3 + body[2]);
    response = model.execute(exchange.command, exchange.payload);
  }
  exchange.reply_status = response.status;
  exchange.reply_data = response.data;
  log("frame " + hex(exchange.wire) + (frame.ok ? "" : " (bad frame)") + " -> status " +
      std::to_string(response.status) + " data [" + hex(response.data) + "]");
  record(exchange);
  return response;
}

// STX (after the noise fault's junk), the library's DLE inviting the body,
// the stuffed body, then the library's DLE (taken) or NAK (sent again, up
// to kMaxSends times).
SerialReader::Impl::Next SerialReader::Impl::offer_reply(const std::vector<std::uint8_t>& reply) {
  for (int send = 1; send <= kMaxSends; ++send) {
    std::vector<std::uint8_t> start(static_cast<std::size_t>(faults.noise_bytes()), kNoiseByte);
    start.push_back(kStx);
    if (!write_bytes(start)) return hang_up();
    update_last([send](Exchange& e) { e.replies_sent = send; });

    for (bool invited = false; !invited;) {
      std::uint8_t byte = 0;
      if (const auto over = hear_host(byte)) return *over;
      invited = byte == kDle;
    }

    std::vector<std::uint8_t> sent = reply;
    if (faults.take(Fault::BadCheck)) sent.back() ^= kCheckCorruption;
    const std::vector<std::uint8_t> wire = stuffed_frame(sent);
    if (faults.take(Fault::Hangup)) {
      write_bytes(std::span(wire).first(wire.size() / 2));
      return hang_up();
    }
    if (!write_bytes(wire)) return hang_up();

    for (;;) {
      std::uint8_t byte = 0;
      if (const auto over = hear_host(byte)) return *over;
      if (byte == kDle) {
        finish_last();
        return Next::Serve;
      }
      if (byte == kNak) break;
    }
  }
  finish_last();
  return Next::Serve;
}

SerialReader::SerialReader() : SerialReader(Options{}) {}

SerialReader::SerialReader(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  for (const Card& card : impl_->options.cards) impl_->model.add_card(card);
  for (const std::string& fault : impl_->options.faults) {
    if (!impl_->faults.set(fault)) throw std::invalid_argument("tagsim: unknown fault " + fault);
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("tagsim: no pipe");
  impl_->wake_read = wake[0];
  impl_->wake_write = wake[1];
  if (!impl_->open_terminal()) {
    ::close(wake[0]);
    ::close(wake[1]);
    throw std::runtime_error("tagsim: cannot open a pseudo-terminal");
  }
  impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

SerialReader::~SerialReader() {
  const std::uint8_t stop = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(impl_->wake_write, &stop, 1);
  impl_->thread.join();
  impl_->close_terminal();
  ::close(impl_->wake_read);
  ::close(impl_->wake_write);
  std::lock_guard lock(impl_->mutex);
  if (!impl_->options.link_path.empty()) ::unlink(impl_->options.link_path.c_str());
}

void SerialReader::keep_link(const std::string& path) {
  std::string terminal;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->options.link_path = path;
    terminal = impl_->slave_path;
  }
  impl_->point_link(terminal);
}

std::string SerialReader::slave_path() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->slave_path;
}

unsigned SerialReader::baud_rate() const {
  std::lock_guard lock(impl_->mutex);
  termios settings{};
  if (impl_->settings_fd < 0 || tcgetattr(impl_->settings_fd, &settings) != 0) return 0;
  switch (cfgetospeed(&settings)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

int SerialReader::hangups() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->hangups;
}

bool SerialReader::wait_for_hangups(int count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, bound, [&] { return impl_->hangups >= count; });
}

ReaderModel& SerialReader::model() { return impl_->model; }
Faults& SerialReader::faults() { return impl_->faults; }

std::vector<Exchange> SerialReader::exchanges() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->exchanges;
}

bool SerialReader::wait_for_exchanges(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, bound, [&] {
    if (impl_->exchanges.size() < count) return false;
    return std::all_of(impl_->exchanges.begin(), impl_->exchanges.begin() + static_cast<std::ptrdiff_t>(count),
                       [](const Exchange& e) { return e.complete; });
  });
}

void SerialReader::clear_exchanges() {
  std::lock_guard lock(impl_->mutex);
  impl_->exchanges.clear();
}

int SerialReader::ignored_handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ignored_handshakes;
}

bool SerialReader::wait_for_ignored_handshakes(int count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, bound, [&] { return impl_->ignored_handshakes >= count; });
}

}  // namespace tagsim
