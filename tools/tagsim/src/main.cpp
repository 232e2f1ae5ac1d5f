// tagsim: a serial card reader on a pseudo-terminal, for the desk program,
// tagctl and the tests. Prints "tagsim: serial reader on PATH" when it is
// ready and serves until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tagsim/tagsim.h"

namespace {

constexpr tagsim::Uid kBlankCardUid = {0x01, 0x02, 0x03, 0x04};

void usage(std::FILE* out) {
  std::fputs(
      "usage: tagsim [--demo-card | --no-card] [--link PATH] [--fault NAME[=N]]... [--log]\n"
      "  --demo-card        the member card (sector 1 key A 1F8E2D7C6B5A) instead of a blank card\n"
      "  --no-card          nothing in the field\n"
      "  --link PATH        keep a symbolic link at PATH pointing to the terminal\n"
      "  --fault NAME[=N]   no-handshake, bad-check, noise, no-reply, long-reply, hangup\n"
      "                     (N: how many times; for noise the number of junk bytes)\n"
      "  --log              print every frame on standard error\n",
      out);
}

void announce(const std::string& path) {
  std::printf("tagsim: serial reader on %s\n", path.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool demo_card = false;
  bool no_card = false;
  bool log = false;
  std::string link;
  std::vector<std::string> faults;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--demo-card") {
      demo_card = true;
    } else if (arg == "--no-card") {
      no_card = true;
    } else if (arg == "--log") {
      log = true;
    } else if ((arg == "--link" || arg == "--fault") && i + 1 < argc) {
      (arg == "--link" ? link : faults.emplace_back()) = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "tagsim: unknown argument %s\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }

  // The serving thread inherits the mask, so only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  tagsim::SerialReader::Options options;
  options.link_path = link;
  options.faults = faults;
  if (demo_card) {
    options.cards.push_back(tagsim::demo_card());
  } else if (!no_card) {
    options.cards.emplace_back(kBlankCardUid);
  }
  if (log) {
    options.log = [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    };
  }
  options.on_new_terminal = [](const std::string& path) { announce(path); };

  try {
    tagsim::SerialReader reader(options);
    announce(reader.slave_path());
    int signal = 0;
    sigwait(&stop_signals, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  return 0;
}
