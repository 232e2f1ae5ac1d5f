// tagsim: a serial card reader on a pseudo-terminal, for the desk program,
// tagctl and the tests. Prints "tagsim: serial reader on PATH" when it is
// ready and serves until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "tagsim/command_line.h"
#include "tagsim/tagsim.h"

namespace {

void usage(std::FILE* out) {
  std::fputs(
      "usage: tagsim [--demo-card | --no-card] [--link PATH] [--fault NAME[=N]]... [--log]\n"
      "              [--state FILE] [--display 4|8] [--tag KIND]... [--key N]... [--inputs N]\n"
      "              [--processor-cards] [--vicinity-tags N] [--variant vicinity|sam-slots|arm-sam-slots]\n"
      "              [--no-port] [--tear N]\n"
      "  --link PATH        keep a symbolic link at PATH pointing to the terminal\n"
      "  --log              print every frame on standard error\n",
      out);
  std::fputs(tagsim::kReaderOptionsUsage, out);
}

void announce(const std::string& path) {
  std::printf("tagsim: serial reader on %s\n", path.c_str());
  std::fflush(stdout);
}

int bad_argument(const std::string& why) {
  std::fprintf(stderr, "tagsim: %s\n", why.c_str());
  usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tagsim::ReaderSetup setup;
  bool log = false;
  std::string link;
  for (int i = 1; i < argc; ++i) {
    std::string error;
    switch (tagsim::take_reader_option(argc, argv, i, setup, error)) {
      case tagsim::OptionParse::Taken: continue;
      case tagsim::OptionParse::Bad: return bad_argument(error);
      case tagsim::OptionParse::NotReader: break;
    }
    const std::string_view arg = argv[i];
    if (arg == "--log") {
      log = true;
    } else if (arg == "--link" && i + 1 < argc) {
      link = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      return bad_argument("unknown argument " + std::string(arg));
    }
  }

  // The serving thread inherits the mask, so only sigwait below sees them:
  // SIGTERM and SIGINT stop the reader, SIGUSR1 pulls its cable.
  sigset_t waited_signals;
  sigemptyset(&waited_signals);
  sigaddset(&waited_signals, SIGTERM);
  sigaddset(&waited_signals, SIGINT);
  sigaddset(&waited_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &waited_signals, nullptr);

  tagsim::SerialReader::Options options;
  options.faults = setup.faults;
  options.cards = setup.cards();
  if (log) {
    options.log = [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    };
  }
  options.on_new_terminal = [](const std::string& path) { announce(path); };
  // Nobody reads the exchanges back here; a demo that runs all day keeps a few.
  options.history = 64;

  try {
    tagsim::SerialReader reader(options);
    // In place before the ready line, which no client starts before.
    setup.configure(reader.model());
    // The link appears only now, with everything above in place: a script
    // may wait for the link instead of the ready line.
    if (!link.empty()) reader.keep_link(link);
    announce(reader.slave_path());
    int signal = 0;
    // The cable pulled while the reader answers its next command: the reply
    // breaks off and a new terminal takes the old one's place (announced).
    while (sigwait(&waited_signals, &signal) == 0 && signal == SIGUSR1) {
      reader.faults().set(tagsim::Fault::Hangup, 1);
      std::printf("tagsim: the cable comes out at the next command\n");
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  return 0;
}
