// What the running process holds, read from /proc/self: resident memory,
// open file descriptors and threads.
#pragma once

namespace desksoak {

struct ProcessFigures {
  double residentMiB = 0;
  int descriptors = 0;
  int threads = 0;
};

ProcessFigures ReadProcessFigures();

}  // namespace desksoak
