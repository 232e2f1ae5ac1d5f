// SPDX-License-Identifier: MIT
// tagctl: a technician's tool for the card reader, built on libtagport like
// any other program that uses the reader.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cli.h"
#include "command_line.h"

namespace {

using tagctl::Command;
using tagctl::Invocation;

// Every family's commands, in the order the help text lists them.
// clang-format off
const std::span<const Command> kCommandGroups[] = {
    tagctl::card_commands(),
    tagctl::image_commands(),
    tagctl::field_commands(),
    tagctl::value_commands(),
    tagctl::peripherals_commands(),
    tagctl::tags_commands(),
    tagctl::processor_commands(),
    tagctl::vicinity_commands(),
};
// clang-format on

constexpr const char* kDescription =
    "Talks to the contactless card reader through libtagport. A USB reader is\n"
    "used when one is plugged in; otherwise serial port N (0 = COM1).\n"
    "Numbers may be given in decimal or, after 0x, in hexadecimal.\n"
    "'tagctl COMMAND --help' tells more about a command.";

constexpr const char* kFooter = R"(Exit codes:
  0  done
  1  the command line is wrong, or a command refused to change a card
     without --yes (nothing was sent)
  2  the reader was not found or could not be opened
  3  a card or reader command failed)";

// A command as CLI11 holds it, and where its row is.
struct Declared {
  CLI::App* app;
  const Command* command;
};

CLI::App* declare(CLI::App& program, const Command& command) {
  CLI::App* app = toolcli::add_command(program, command.name, command.description);
  for (const tagctl::Argument& argument : command.arguments) {
    CLI::Option* option = app->add_option(argument.name, argument.description);
    if (argument.count == tagctl::Argument::Count::Many) {
      option->expected(-1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->required();
    } else if (argument.count == tagctl::Argument::Count::One) {
      option->required();
    }
    if (argument.check) option->transform(*argument.check);
  }
  for (const tagctl::Option& declared : command.options) {
    CLI::Option* option = declared.type.empty() ? app->add_flag(declared.name, declared.description)
                                                : app->add_option(declared.name, declared.description);
    if (!declared.type.empty()) option->type_name(declared.type);
    if (declared.check) option->transform(*declared.check);
    if (declared.required) option->required();
  }
  return app;
}

// The command line of the chosen command, as its run function reads it.
Invocation invocation_of(const CLI::App& app, const Command& command, std::int16_t port, std::uint32_t baud) {
  Invocation invocation;
  invocation.port = port;
  invocation.baud = baud;
  invocation.command = app.get_name();
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() == 0 || option == app.get_help_ptr()) continue;
    if (option->get_positional()) {
      for (const std::string& value : option->results()) invocation.arguments.push_back(value);
    } else if (std::any_of(command.options.begin(), command.options.end(), [&](const tagctl::Option& declared) {
                 return declared.type.empty() && declared.name == option->get_name();
               })) {
      invocation.flags.insert(option->get_name());
    } else {
      invocation.options.insert_or_assign(option->get_name(), option->results().back());
    }
  }
  return invocation;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App program{kDescription, "tagctl"};
  toolcli::set_conventions(program);
  program.footer(kFooter);
  program.require_subcommand(1);
  std::int16_t port = 0;
  std::uint32_t baud = 115200;
  bool trace = false;
  program
      .add_option("--port", port,
                  "serial port number, 0 = COM1 (default 0). On Linux port N is the\n"
                  "device in the environment variable TAGPORT_COM<N+1> when that is set,\n"
                  "else /dev/ttyS<N>")
      ->type_name("N")
      ->transform(toolcli::number_in(0, 255));
  program.add_option("--baud", baud, "serial speed (default 115200)")
      ->type_name("B")
      ->transform(toolcli::number_in(1, 4000000));
  program.add_flag("--trace", trace, "the library's frame trace on standard error");

  std::vector<Declared> declared;
  for (const auto& group : kCommandGroups) {
    for (const Command& command : group) declared.push_back({declare(program, command), &command});
  }
  if (const auto exit = toolcli::parse(program, argc, argv, tagctl::kExitUsage)) return *exit;

  // The library reads its trace setting at the first exchange.
  if (trace) ::setenv("TAGPORT_TRACE", "1", 1);
  for (const Declared& chosen : declared) {
    if (!chosen.app->parsed()) continue;
    try {
      return chosen.command->run(invocation_of(*chosen.app, *chosen.command, port, baud));
    } catch (const tagctl::UsageError& error) {
      std::cerr << "tagctl: " << error.message << "\n"
                << "Try 'tagctl " << chosen.command->name << " --help'.\n";
      return tagctl::kExitUsage;
    }
  }
  return tagctl::kExitUsage;
}
