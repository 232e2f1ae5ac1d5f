// SPDX-License-Identifier: MIT
// The reader's status data as the library itself asks for them: rf_init's
// probe and the display functions' choice of display form. Unlike the
// export rf_get_status, whose caller has a 20-byte room, these receive into
// an area that holds any reply the link can carry, so a reader with a longer
// status text still opens and still gets its display form.
#pragma once

#include <cstdint>

#include "commands/command.h"

namespace tagport {

std::int16_t query_reader_status(std::int32_t handle, Reply& status_data);

}  // namespace tagport
