// tagsim: a serial card reader on a pseudo-terminal, for the desk program,
// tagctl and the tests. Prints "tagsim: serial reader on PATH" when it is
// ready and serves until SIGTERM or SIGINT.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tagsim/tagsim.h"
#include "tagsim/value_family.h"

namespace {

constexpr tagsim::Uid kBlankCardUid = {0x01, 0x02, 0x03, 0x04};

void usage(std::FILE* out) {
  std::fputs(
      "usage: tagsim [--demo-card | --no-card] [--link PATH] [--fault NAME[=N]]... [--no-port] [--tear N]\n"
      "              [--log]\n"
      "  --demo-card        the member card (sector 1 key A 1F8E2D7C6B5A) instead of a blank card\n"
      "  --no-card          nothing in the field\n"
      "  --link PATH        keep a symbolic link at PATH pointing to the terminal\n"
      "  --fault NAME[=N]   no-handshake, bad-check, noise, no-reply, long-reply, hangup\n"
      "                     (N: how many times; for noise the number of junk bytes)\n"
      "  --no-port          a reader without the I/O port: the port query is refused\n"
      "  --tear N           the card loses power right after the Nth value transfer\n"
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
  bool no_port = false;
  int tear = 0;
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
    } else if (arg == "--no-port") {
      no_port = true;
    } else if (arg == "--tear" && i + 1 < argc) {
      const std::string_view count = argv[++i];
      const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), tear);
      if (error != std::errc() || end != count.data() + count.size() || tear < 1) {
        std::fprintf(stderr, "tagsim: --tear takes a count of 1 or more\n");
        return 2;
      }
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
    if (no_port) reader.model().set_port_query_answers(false);
    if (tear > 0) reader.model().value_family().tear_after_transfers(tear);
    announce(reader.slave_path());
    int signal = 0;
    sigwait(&stop_signals, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  return 0;
}
