// SPDX-License-Identifier: MIT
// What a process holds, read from /proc: resident memory, open file
// descriptors and threads.
#pragma once

namespace desksoak {

struct ProcessFigures {
  double residentMiB = 0;
  int descriptors = 0;
  int threads = 0;
};

// This process's figures, or (with a process id) another's of the same user.
ProcessFigures ReadProcessFigures(long long processId = 0);

}  // namespace desksoak
