// SPDX-License-Identifier: MIT
// What memberdesk answers on its command line before it starts: --help and
// --version, printed without a display. Any other argument is left to Qt
// (which takes its own, such as -platform) and otherwise ignored, as the
// program always has.
#pragma once

#include <optional>
#include <ostream>

namespace app {

// The exit code when the arguments ask for the help or the version (printed
// to `out`), else nothing: the program starts.
std::optional<int> AnswerInformationOptions(int argc, const char* const* argv, std::ostream& out);

}  // namespace app
