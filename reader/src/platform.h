// What each operating system provides to the library: opening a serial port,
// finding the USB reader, and a millisecond clock for the USB reply wait.
// One implementation file per OS, chosen by the build.
#pragma once

#include <cstdint>
#include <memory>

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

}  // namespace tagport::platform
