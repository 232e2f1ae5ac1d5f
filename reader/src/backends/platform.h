// SPDX-License-Identifier: MIT
// What each operating system provides to the library: opening a serial port,
// finding the USB reader, a millisecond clock for the USB reply wait, and
// the environment and output of the frame trace. One implementation file per
// OS and concern, chosen by the build.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "transport.h"

namespace tagport::platform {

// Opens serial port `port` (0 = COM1) raw 8N1 at `baud` (already reduced to
// a supported rate). Returns 0 with `out` set, or -32 (cannot open / missing),
// -33 (settings unreadable), -34 (cannot configure), -36 (access denied or
// in use).
std::int32_t open_serial(std::int16_t port, std::uint32_t baud, std::unique_ptr<SerialTransport>& out);

// The first USB reader (vendor 0x10C4, product 0x82CD) in a stable
// enumeration order whose feature reports the library can handle, opened;
// null when there is none.
std::unique_ptr<HidTransport> find_hid_reader();

// Milliseconds from an arbitrary start, wrapping at 2^32.
std::uint32_t tick_ms();

// Sleeps (does not spin) for the given milliseconds.
void sleep_ms(std::uint32_t milliseconds);

// The process's environment variable `name`; empty when it is not set.
std::string environment(const char* name);

// Writes one trace line (its end included) with a single write: to standard
// error when `path` is empty, else appended to the file `path`, created
// readable by its owner only (a trace holds keys). The file is opened for
// this line alone, so that one renamed meanwhile is left behind and the
// line goes to a new file of that name. Failures are not reported: the
// trace never changes what an exchange returns.
void write_trace_line(const std::string& path, std::span<const char> line);

}  // namespace tagport::platform
