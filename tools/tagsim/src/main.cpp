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
  app.add_option("--link", line.link, "keep a symbolic link at PATH pointing to the terminal")->type_name("PATH");
  app.add_flag("--log", line.log, "print every frame on standard error");
  tagsim::add_reader_options(app, line.setup);
  return toolcli::parse(app, argc, argv, kBadArgument);
}

void announce(const std::string& path) {
  std::printf("tagsim: serial reader on %s\n", path.c_str());
  std::fflush(stdout);
}

// The serving thread inherits the mask, so only sigwait sees them.
sigset_t block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return stop_signals;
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
  return options;
}

// Serves until a stop signal comes.
void serve(const CommandLine& line, const sigset_t& stop_signals) {
  tagsim::SerialReader reader(reader_options(line));
  // In place before the ready line, which no client starts before.
  line.setup.configure(reader.model());
  // The link appears only now, with everything above in place: a script
  // may wait for the link instead of the ready line.
  if (!line.link.empty()) reader.keep_link(line.link);
  announce(reader.slave_path());
  int signal = 0;
  sigwait(&stop_signals, &signal);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const auto exit = parse(argc, argv, line)) return *exit;
  const sigset_t stop_signals = block_stop_signals();
  try {
    serve(line, stop_signals);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kBadArgument;
  }
  return 0;
}
