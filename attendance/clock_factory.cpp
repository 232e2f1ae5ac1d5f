// SPDX-License-Identifier: MIT
// The time clock of a POSIX build: the clock protocol client.
#include "attendance/clock_client.h"

#include <cstdlib>

namespace attendance {

namespace {

// MEMBERDESK_CLOCK_TIMEOUT_MS shortens (or lengthens) the reply and connect
// time-outs, for tests that make a clock stop answering; 1 to 600000 ms.
void ApplyTimeoutFromEnvironment(ClockClient& client) {
  const char* text = std::getenv("MEMBERDESK_CLOCK_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const long milliseconds = std::strtol(text, &end, 10);
  if (*end != '\0' || milliseconds < 1 || milliseconds > 600'000) return;
  client.setReplyTimeout(std::chrono::milliseconds(milliseconds));
  client.setConnectTimeout(std::chrono::milliseconds(milliseconds));
}

}  // namespace

std::unique_ptr<TCZKEM> CreateTimeClock() {
  auto client = std::make_unique<ClockClient>();
  ApplyTimeoutFromEnvironment(*client);
  return client;
}

}  // namespace attendance
