// SPDX-License-Identifier: MIT
// clocksim: a fingerprint time clock that speaks the clock protocol over TCP
// on 127.0.0.1 or over a pseudo-terminal. See README.md and PROTOCOL.md.
#include "clock_service.h"
#include "clock_state.h"
#include "seed.h"

#include "command_line.h"

#include "attendance/clock_link.h"
#include "attendance/clock_protocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace cw = attendance::clockwire;
using namespace clocksim;

constexpr const char* kDescription =
    "A fingerprint time clock that speaks the clock protocol over TCP on 127.0.0.1\n"
    "or over a pseudo-terminal.";

// Exit code of a wrong command line; 1 is a clock that cannot start.
constexpr int kBadArgument = 2;

struct Options {
  int port = 4370;
  bool serial = false;
  std::string linkPath;
  std::string statePath;
  std::string journalPath;
  bool seedDemo = false;
  std::optional<std::int64_t> seedRecords;
  std::optional<std::string> serialNumber;
  std::optional<std::string> versionText;
  std::int32_t machine = 1;
  Faults faults;
  bool dump = false;
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "clocksim: " << message << '\n';
  std::exit(1);
}

// The options on `app`, read into `options` as the command line is parsed.
void AddOptions(CLI::App& app, Options& options) {
  app.add_option("--port", options.port, "TCP port on 127.0.0.1 (default 4370; 0 = any free port)")
      ->type_name("N")
      ->transform(toolcli::number_in(0, 65535).description(""));
  app.add_flag("--serial", options.serial, "answer on a new pseudo-terminal instead of TCP");
  app.add_option("--link", options.linkPath, "with --serial: also make PATH a symbolic link to it")->type_name("PATH");
  app.add_option("--state", options.statePath, "load the clock from FILE, save it there after every change")
      ->type_name("FILE");
  app.add_flag("--seed-demo", options.seedDemo, "start with five employees and three weeks of punches");
  app.add_option_function<std::int64_t>(
         "--seed-records", [&options](std::int64_t count) { options.seedRecords = count; },
         "start with N attendance records (benchmarks)")
      ->type_name("N")
      ->transform(toolcli::number_in(0, kMaxSeedRecords).description(""));
  app.add_option_function<std::string>(
         "--serial-number", [&options](const std::string& text) { options.serialNumber = text; },
         "the clock's serial number")
      ->type_name("TEXT");
  app.add_option_function<std::string>(
         "--version-text", [&options](const std::string& text) { options.versionText = text; },
         "the clock's version text")
      ->type_name("TEXT");
  app.add_option("--machine", options.machine, "the clock's machine number (default 1)")
      ->type_name("N")
      ->transform(toolcli::number_in(INT32_MIN, INT32_MAX).description(""));
  // Every --fault given, in order; one value each time.
  app.add_option_function<std::vector<std::string>>(
         "--fault",
         [&options](const std::vector<std::string>& settings) {
           for (const std::string& setting : settings) {
             std::string error;
             if (!AddFault(options.faults, setting, &error)) throw CLI::ValidationError(error);
           }
         },
         "refuse, drop-after=K, slow=MS, no-records, empty-load,\n"
         "equal-times, clock-readonly; hostile: hangup-after=K,\n"
         "load-more=N, load-fewer=N, batch-more=N, batch-fewer=N,\n"
         "unordered, duplicated, outside-years, text-not-utf8,\n"
         "text-control, megaline[=VERB], drip[=VERB]\n"
         "(may be repeated)")
      ->type_name("NAME[=ARG]")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--journal", options.journalPath, "append every request line received to FILE")->type_name("FILE");
  app.add_flag("--dump", options.dump, "print the clock's state and exit");
}

// The options, or the exit code: 0 after --help or --version, kBadArgument
// for a wrong command line.
Options ParseOptions(int argc, char** argv) {
  Options options;
  CLI::App app{kDescription, "clocksim"};
  toolcli::set_conventions(app);
  // A repeated option takes its last value, so a script may add to a
  // command line it was given.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  AddOptions(app, options);
  app.final_callback([&options] {
    if (!options.linkPath.empty() && !options.serial) throw CLI::ValidationError("--link needs --serial");
  });
  if (const auto exit = toolcli::parse(app, argc, argv, kBadArgument)) std::exit(*exit);
  return options;
}

// SIGTERM and SIGINT (stop) and SIGUSR1 (a punch) are blocked except while
// waiting in ppoll(), so none is lost between a check and the wait.
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t punchesRequested = 0;
sigset_t waitMask;

void OnStopSignal(int) { stopRequested = 1; }
void OnPunchSignal(int) { punchesRequested = punchesRequested + 1; }

void InstallSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnPunchSignal;
  sigaction(SIGUSR1, &action, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &waitMask);
  for (const int signal : {SIGTERM, SIGINT, SIGUSR1}) sigdelset(&waitMask, signal);
}

// Waits for the descriptors, or a punch; false once a stop was requested.
// After a punch no descriptor may be ready.
bool Wait(std::vector<pollfd>& descriptors) {
  while (!stopRequested) {
    const int count = ppoll(descriptors.data(), descriptors.size(), nullptr, &waitMask);
    if (count > 0) return true;
    if (count < 0 && errno != EINTR) Fail(std::string("poll: ") + std::strerror(errno));
    if (count < 0 && !stopRequested) return true;
  }
  return false;
}

// Waits `milliseconds` (the slow fault), cut short by a stop request.
void Pause(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (until.tv_nsec >= 1'000'000'000L) {
    until.tv_nsec -= 1'000'000'000L;
    ++until.tv_sec;
  }
  while (!stopRequested) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > until.tv_sec || (now.tv_sec == until.tv_sec && now.tv_nsec >= until.tv_nsec)) return;
    timespec left{until.tv_sec - now.tv_sec, until.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1'000'000'000L;
      --left.tv_sec;
    }
    ppoll(nullptr, 0, &left, &waitMask);
  }
}

// Writes all of `bytes` to a non-blocking descriptor, giving up after a few
// seconds of a peer that does not read.
bool WriteAll(int descriptor, std::string_view bytes, bool isSocket) {
  constexpr std::chrono::seconds kGiveUp{5};
  return attendance::WriteAllBefore(descriptor, isSocket, bytes, attendance::ClockLink::Clock::now() + kGiveUp);
}

// A hang-up throws away what the client has not read yet, so before one the
// client may take the records it was sent: until the terminal's input queue
// (on `hold`, the far end) has filled and emptied again, or stayed empty for
// a while (the kernel moves written bytes into it a little later), a few
// seconds at most.
void LetTheClientReadWhatWasSent(int hold) {
  bool sawUnread = false;
  int emptyFor = 0;
  for (int waited = 0; waited < 5000 && emptyFor < 200 && !stopRequested; waited += 5) {
    int unread = 0;
    if (ioctl(hold, FIONREAD, &unread) != 0) break;
    if (unread > 0) {
      sawUnread = true;
      emptyFor = 0;
    } else if (sawUnread) {
      break;
    } else {
      emptyFor += 5;
    }
    Pause(5);
  }
}

void SetNonBlocking(int descriptor) { fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

class Simulator {
 public:
  explicit Simulator(Options options) : options_(std::move(options)) {}

  void start() {
    loadState();
    if (options_.dump) {
      std::cout << FormatState(state_);
      std::exit(0);
    }
    if (!options_.journalPath.empty()) {
      journal_.open(options_.journalPath, std::ios::app | std::ios::binary);
      if (!journal_) Fail("cannot open journal " + options_.journalPath);
    }
    service_ = std::make_unique<ClockService>(state_, options_.machine, options_.faults, [this] { save(); });
    InstallSignals();
    if (options_.serial) {
      serveSerial();
    } else {
      serveTcp();
    }
  }

 private:
  struct Connection {
    int descriptor = -1;
    std::string input;
    Session session;
  };

  void loadState() {
    const bool seeding = options_.seedDemo || options_.seedRecords;
    struct stat info {};
    if (!options_.statePath.empty() && !seeding && stat(options_.statePath.c_str(), &info) == 0) {
      std::string error;
      auto loaded = LoadState(options_.statePath, &error);
      if (!loaded) Fail(options_.statePath + ": " + error);
      state_ = std::move(*loaded);
    }
    if (options_.seedDemo) SeedDemo(state_);
    if (options_.seedRecords) SeedRecords(state_, *options_.seedRecords);
    if (seeding && options_.faults.equalTimes) PairEqualTimes(state_);
    if (options_.serialNumber) state_.serialNumber = *options_.serialNumber;
    if (options_.versionText) state_.versionText = *options_.versionText;
    save();
  }

  void save() {
    if (options_.statePath.empty()) return;
    std::string error;
    if (!SaveState(options_.statePath, state_, &error)) Fail(error);
  }

  // An employee punches for every SIGUSR1: the clock takes a record now.
  void takePunches() {
    while (punchesTaken_ < punchesRequested) {
      ++punchesTaken_;
      TakePunch(state_, punches_);
      save();
    }
  }

  void note(std::string_view line) {
    if (!journal_.is_open()) return;
    journal_ << line << '\n';
    journal_.flush();
  }

  // Sends a reply whole, or byte by byte when it drips (until the client
  // has gone away). False when the link broke.
  static bool send(int descriptor, const Reply& reply, bool isSocket) {
    if (reply.dripMilliseconds <= 0) return WriteAll(descriptor, reply.text, isSocket);
    for (std::size_t i = 0; i < reply.text.size() && !stopRequested; ++i) {
      if (i > 0) Pause(reply.dripMilliseconds);
      if (!WriteAll(descriptor, std::string_view(reply.text).substr(i, 1), isSocket)) return false;
    }
    return true;
  }

  // Answers every complete line in `input`. False when the link is to go down.
  bool answerLines(std::string& input, Session& session, int descriptor, bool isSocket) {
    std::size_t start = 0;
    bool keep = true;
    while (keep && !stopRequested) {
      const std::size_t end = input.find('\n', start);
      if (end == std::string::npos) break;
      std::string_view line(input.data() + start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty()) note(line);
      const Reply reply = service_->handle(line, session);
      if (!reply.text.empty()) {
        Pause(options_.faults.slowMilliseconds);
        if (!send(descriptor, reply, isSocket)) keep = false;
      }
      if (reply.dropLink) {
        dropped_ = true;
        keep = false;
      }
      if (reply.endSession && isSocket) keep = false;
    }
    input.erase(0, start);
    if (keep && input.size() >= cw::kMaxRequestLine) {
      // No line feed within the longest request: tell, and start afresh.
      WriteAll(descriptor, "ERR toolong\n", isSocket);
      input.clear();
      if (isSocket) keep = false;
    }
    return keep;
  }

  void serveTcp() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) Fail(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options_.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      Fail("cannot bind 127.0.0.1:" + std::to_string(options_.port) + ": " + std::strerror(errno));
    }
    // Refusing: the port stays bound but nobody listens, so connects are
    // refused at once.
    if (!options_.faults.refuse && listen(listener, 16) != 0) Fail(std::string("listen: ") + std::strerror(errno));
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("clocksim listening on 127.0.0.1:%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::vector<std::unique_ptr<Connection>> connections;
    while (true) {
      takePunches();
      std::vector<pollfd> descriptors;
      if (!options_.faults.refuse) descriptors.push_back({listener, POLLIN, 0});
      for (const auto& connection : connections) descriptors.push_back({connection->descriptor, POLLIN, 0});
      if (!Wait(descriptors)) break;

      std::size_t first = 0;
      if (!options_.faults.refuse) {
        first = 1;
        if ((descriptors[0].revents & POLLIN) != 0) {
          const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (accepted >= 0) {
            auto connection = std::make_unique<Connection>();
            connection->descriptor = accepted;
            connections.push_back(std::move(connection));
          }
        }
      }
      for (std::size_t i = first; i < descriptors.size(); ++i) {
        if (descriptors[i].revents == 0) continue;
        Connection& connection = *connections[i - first];
        char chunk[4096];
        const ssize_t count = recv(connection.descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
        bool keep = count > 0 || (count < 0 && (errno == EAGAIN || errno == EINTR));
        if (count > 0) {
          connection.input.append(chunk, static_cast<std::size_t>(count));
          keep = answerLines(connection.input, connection.session, connection.descriptor, true);
        }
        if (!keep) {
          shutdown(connection.descriptor, SHUT_RDWR);
          close(connection.descriptor);
          connection.descriptor = -1;
        }
      }
      std::erase_if(connections, [](const auto& connection) { return connection->descriptor < 0; });
    }
    for (const auto& connection : connections) close(connection->descriptor);
    close(listener);
  }

  void serveSerial() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      Fail(std::string("cannot make a pseudo-terminal: ") + std::strerror(errno));
    }
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0) Fail("ptsname failed");
    const std::string path = name;
    // Our own hold on the far end: without it the terminal hangs up whenever
    // the client closes, and poll() would report that without end.
    const int hold = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (hold < 0) Fail("cannot open " + path + ": " + std::strerror(errno));
    termios settings{};
    tcgetattr(hold, &settings);
    cfmakeraw(&settings);
    tcsetattr(hold, TCSANOW, &settings);
    SetNonBlocking(master);
    if (!options_.linkPath.empty()) {
      unlink(options_.linkPath.c_str());
      if (symlink(path.c_str(), options_.linkPath.c_str()) != 0) {
        Fail("cannot link " + options_.linkPath + ": " + std::strerror(errno));
      }
    }
    std::printf("clocksim serial on %s\n", path.c_str());
    std::fflush(stdout);

    // A serial clock does not refuse a link; it stays silent.
    const bool silent = options_.faults.refuse;
    std::string input;
    Session session;
    while (!dropped_) {
      takePunches();
      std::vector<pollfd> descriptors{{master, POLLIN, 0}};
      if (!Wait(descriptors)) break;
      char chunk[4096];
      const ssize_t count = read(master, chunk, sizeof chunk);
      if (count <= 0) {
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        Fail("the pseudo-terminal failed");
      }
      if (silent) continue;
      input.append(chunk, static_cast<std::size_t>(count));
      answerLines(input, session, master, false);
    }
    // A dropped serial link hangs up: closing both ends of the terminal
    // gives the client a hang-up at once. The line stays down; the clock
    // keeps running until it is stopped.
    if (dropped_) LetTheClientReadWhatWasSent(hold);
    close(hold);
    close(master);
    if (dropped_) {
      std::vector<pollfd> none;
      while (Wait(none)) takePunches();
    }
    if (!options_.linkPath.empty()) unlink(options_.linkPath.c_str());
  }

  Options options_;
  ClockState state_;
  std::ofstream journal_;
  std::unique_ptr<ClockService> service_;
  bool dropped_ = false;
  std::sig_atomic_t punchesTaken_ = 0;
  Punches punches_;
};

}  // namespace

int main(int argc, char** argv) {
  Simulator simulator(ParseOptions(argc, argv));
  simulator.start();
  return 0;
}
