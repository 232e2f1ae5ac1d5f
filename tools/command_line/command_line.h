// SPDX-License-Identifier: MIT
// The command line as the project's programs share it, on CLI11:
//
//   CLI::App app{"What the program does, one paragraph.", "tagctl"};
//   toolcli::set_conventions(app);           // --help, --version, help layout
//   std::uint8_t mode = 0;
//   app.add_option("--key-mode", mode, "the key and authentication mode")
//       ->type_name("N")->transform(toolcli::number_in(0, 7));
//   if (const auto exit = toolcli::parse(app, argc, argv, 1)) return *exit;
//
// Conventions: every program answers --help (also after a command word, for
// that command) and --version ("tagctl 1.0.0"), both on standard output with
// exit 0. Numbers are decimal, or hexadecimal after 0x; a leading zero does
// not make a number octal. A wrong command line is one line on standard
// error, "PROGRAM: what is wrong", then "Try 'PROGRAM --help'.", and the
// program's own exit code for it. Usage lines show the whole command:
// "Usage: tagctl read BLOCK [--key HEX12] [--json]".
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace toolcli {

// The project's version, as --version prints it.
std::string_view project_version();

// --help (and -h) and --version on `app` and, through inheritance, on every
// command added to it afterwards; the house help layout; options of the
// program itself may also follow a command word.
void set_conventions(CLI::App& app);

// Adds a command with the conventions of its parent. `description`: its
// first line is what the program's own help lists; all of it is the
// command's help.
CLI::App* add_command(CLI::App& parent, const std::string& name, const std::string& description);

// A whole number in [low, high], decimal or hexadecimal after 0x; empty
// when the text is anything else.
std::optional<long long> parse_number(std::string_view text, long long low, long long high);

// A number in [low, high], decimal or 0x hexadecimal, checked where the
// option is declared; the text is passed on in decimal. Shown as "low..high"
// in the help.
CLI::Validator number_in(long long low, long long high);

// Exactly `count` bytes in hexadecimal digits (2 per byte; spaces and colons
// between bytes allowed). The text is passed on as it was given.
CLI::Validator hex_bytes(std::size_t count);

// Parses the command line. Empty: go on. Otherwise the program should exit
// with the value: 0 after --help or --version (printed), `usage_exit` after
// a wrong command line (reported on standard error). "--name=" gives the
// option an empty value.
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, int usage_exit);

// The line a usage line shows for `command`: its name (after its parents'),
// its positionals, then its options ("[--key HEX12]", "--access C0,C1,C2,C3"
// when required, "[--yes]", "[--tag KIND]..." when it may be repeated); the
// options of its parents are not repeated.
std::string synopsis(const CLI::App& command);

}  // namespace toolcli
