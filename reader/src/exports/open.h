// SPDX-License-Identifier: MIT
// Taking an open transport into use as the reader: it gets a handle, and the
// link kind follows it (as rf_init does once it has found the reader).
#pragma once

#include <cstdint>
#include <memory>

#include "transport.h"

namespace tagport {

std::int32_t adopt_hid_reader(std::unique_ptr<HidTransport> device);
std::int32_t adopt_serial_reader(std::unique_ptr<SerialTransport> port);

}  // namespace tagport
