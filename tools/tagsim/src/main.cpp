// SPDX-License-Identifier: MIT
// tagsim: a serial card reader on a pseudo-terminal, for the desk program,
// tagctl and the tests. Prints "tagsim: serial reader on PATH" when it is
// ready and serves until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "command_line.h"
#include "tagsim/command_line.h"
#include "tagsim/tagsim.h"

namespace {

constexpr const char* kDescription =
    "A serial card reader on a pseudo-terminal: it speaks the reader's wire protocol with\n"
    "MIFARE Classic 1K cards (and, as asked, the other card and tag families) in its field.";

// Exit code of a wrong command line, an unknown fault or tag, or a state
// file the simulator cannot read.
constexpr int kBadArgument = 2;

struct CommandLine {
  tagsim::ReaderSetup setup;
  bool log = false;
  std::string link;
};

// Empty: go on. Otherwise exit with the value (--help, --version, or a
// wrong command line).
std::optional<int> parse(int argc, char** argv, CommandLine& line) {
  CLI::App app{kDescription, "tagsim"};
  toolcli::set_conventions(app);
  // A repeated option takes its last value, so a script may add to a
  // command line it was given.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--link", line.link, "keep a symbolic link at PATH pointing to the terminal")->type_name("PATH");
  app.add_flag("--log", line.log, "print every frame on standard error");
  tagsim::add_reader_options(app, line.setup);
  return toolcli::parse(app, argc, argv, kBadArgument);
}

void announce(const std::string& path) {
  std::printf("tagsim: serial reader on %s\n", path.c_str());
  std::fflush(stdout);
}

// The serving thread inherits the mask, so only sigwait sees them:
// SIGTERM and SIGINT stop the reader, SIGUSR1 pulls its cable.
sigset_t block_waited_signals() {
  sigset_t waited_signals;
  sigemptyset(&waited_signals);
  sigaddset(&waited_signals, SIGTERM);
  sigaddset(&waited_signals, SIGINT);
  sigaddset(&waited_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &waited_signals, nullptr);
  return waited_signals;
}

tagsim::SerialReader::Options reader_options(const CommandLine& line) {
  tagsim::SerialReader::Options options;
  options.faults = line.setup.faults;
  options.cards = line.setup.cards();
  if (line.log) {
    options.log = [](const std::string& text) {
      std::fprintf(stderr, "%s\n", text.c_str());
      std::fflush(stderr);
    };
  }
  options.on_new_terminal = [](const std::string& path) { announce(path); };
  // Nobody reads the exchanges back here; a demo that runs all day keeps a few.
  options.history = 64;
  return options;
}

// Serves until a stop signal comes.
void serve(const CommandLine& line, const sigset_t& waited_signals) {
  tagsim::SerialReader reader(reader_options(line));
  // In place before the ready line, which no client starts before.
  line.setup.configure(reader.model());
  // The link appears only now, with everything above in place: a script
  // may wait for the link instead of the ready line.
  if (!line.link.empty()) reader.keep_link(line.link);
  announce(reader.slave_path());
  int signal = 0;
  // The cable pulled while the reader answers its next command: the reply
  // breaks off and a new terminal takes the old one's place (announced).
  while (sigwait(&waited_signals, &signal) == 0 && signal == SIGUSR1) {
    reader.faults().set(tagsim::Fault::Hangup, 1);
    std::printf("tagsim: the cable comes out at the next command\n");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const auto exit = parse(argc, argv, line)) return *exit;
  const sigset_t waited_signals = block_waited_signals();
  try {
    serve(line, waited_signals);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kBadArgument;
  }
  return 0;
}
