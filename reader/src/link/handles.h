// SPDX-License-Identifier: MIT
// The open readers. A reader handle is a small positive number that names an
// open transport; numbers are not reused until the counter wraps, so a
// closed handle fails like a closed OS handle would.
#pragma once

#include <cstdint>
#include <memory>

#include "transport.h"

namespace tagport {

std::int32_t register_serial(std::unique_ptr<SerialTransport> transport);
std::int32_t register_hid(std::unique_ptr<HidTransport> transport);

// Null when the handle is not open or names the other kind of transport.
SerialTransport* serial_transport(std::int32_t handle);
HidTransport* hid_transport(std::int32_t handle);

// Closes the transport. False when the handle is not open.
bool close_handle(std::int32_t handle);

// Closes everything and starts numbering at 1 again.
void close_all_handles();

}  // namespace tagport
