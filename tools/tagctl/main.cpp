// tagctl: a technician's tool for the card reader, built on libtagport like
// any other program that uses the reader.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "cli.h"

namespace {

using tagctl::Command;
using tagctl::Invocation;
using tagctl::UsageError;

// Every family's commands, in the order the help text lists them.
// clang-format off
const std::span<const Command> kCommandGroups[] = {
    tagctl::card_commands(),
    tagctl::value_commands(),
    tagctl::peripherals_commands(),
    tagctl::tags_commands(),
    tagctl::processor_commands(),
    tagctl::vicinity_commands(),
};
// clang-format on

constexpr std::string_view kHelpHead = R"(Usage: tagctl [--port N] [--baud B] [--trace] COMMAND [ARGUMENTS]

Talks to the contactless card reader through libtagport. A USB reader is
used when one is plugged in; otherwise serial port N (0 = COM1).

Commands:
)";

constexpr std::string_view kHelpTail = R"(
Options:
  --port N        serial port number, 0 = COM1 (default 0). On Linux port N
                  is the device in the environment variable TAGPORT_COM<N+1>
                  when that is set, else /dev/ttyS<N>.
  --baud B        serial speed (default 115200)
  --key HEX12     the sector key, 12 hexadecimal digits
  --key-mode N    key / authentication mode, 0..7 (default 0)
  --trace         write every frame to and from the reader on standard error
                  (the library's trace, TAGPORT_TRACE=1 for this run; with
                  TAGPORT_TRACE_LEVEL=2 also the link's own traffic). Keys and
                  passwords travel in frames: the trace shows them.
  --help          this text

Numbers may be given in decimal or, after 0x, in hexadecimal.

Exit codes:
  0  done
  1  the command line is wrong
  2  the reader was not found or could not be opened
  3  a card or reader command failed
)";

void print_help() {
  std::cout << kHelpHead;
  for (const auto& group : kCommandGroups) {
    for (const Command& command : group) {
      std::cout << "  " << command.synopsis << "\n";
      std::string_view description = command.description;
      while (!description.empty()) {
        const std::size_t end = description.find('\n');
        std::cout << "      " << description.substr(0, end) << "\n";
        description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
      }
    }
  }
  std::cout << kHelpTail;
}

const Command* find_command(std::string_view name) {
  for (const auto& group : kCommandGroups) {
    for (const Command& command : group) {
      if (command.name == name) return &command;
    }
  }
  return nullptr;
}

bool accepts(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An option that stands alone for some command ("--yes") never takes a value.
bool is_flag(std::string_view name) {
  for (const auto& group : kCommandGroups) {
    for (const Command& command : group) {
      if (accepts(command.flag_options, name)) return true;
    }
  }
  return false;
}

struct Parsed {
  bool help = false;
  bool trace = false;
  const Command* command = nullptr;
  Invocation invocation;
};

Parsed parse(int argc, char** argv) {
  Parsed parsed;
  Invocation& invocation = parsed.invocation;
  // Options may come before or after the command word, so the command's own
  // options are known only once the word is found: collect first, check after.
  std::vector<std::pair<std::string_view, std::string_view>> given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--trace") {
      parsed.trace = true;
    } else if (arg.starts_with("--")) {
      given.emplace_back(arg, std::string_view{});
      if (is_flag(arg)) continue;
      if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
      given.back().second = argv[++i];
    } else if (invocation.command.empty()) {
      invocation.command = arg;
    } else {
      invocation.arguments.emplace_back(arg);
    }
  }
  if (parsed.help) return parsed;
  if (invocation.command.empty()) throw UsageError{"no command given"};
  parsed.command = find_command(invocation.command);
  if (parsed.command == nullptr) throw UsageError{"unknown command " + invocation.command};
  const Command& command = *parsed.command;

  for (const auto& [name, value] : given) {
    if (name == "--port") {
      invocation.port = tagctl::number_argument<std::int16_t>(value, 0, 255, "--port");
    } else if (name == "--baud") {
      invocation.baud = tagctl::number_argument<std::uint32_t>(value, 1, 4000000, "--baud");
    } else if (accepts(command.flag_options, name)) {
      invocation.flags.emplace(name);
    } else if (accepts(command.value_options, name)) {
      invocation.options.insert_or_assign(std::string(name), std::string(value));
    } else {
      throw UsageError{"unknown option " + std::string(name) + " for " + invocation.command};
    }
  }
  const std::size_t count = invocation.arguments.size();
  if (count < command.min_arguments || count > command.max_arguments) {
    throw UsageError{"usage: tagctl " + std::string(command.synopsis)};
  }
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Parsed parsed = parse(argc, argv);
    if (parsed.help) {
      print_help();
      return tagctl::kExitOk;
    }
    // The library reads its trace setting at the first exchange.
    if (parsed.trace) setenv("TAGPORT_TRACE", "1", 1);
    return parsed.command->run(parsed.invocation);
  } catch (const UsageError& error) {
    std::cerr << "tagctl: " << error.message << "\n"
              << "Try 'tagctl --help'.\n";
    return tagctl::kExitUsage;
  }
}
