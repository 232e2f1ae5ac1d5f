// The two shapes of a reader answer that the command families build.
#pragma once

#include <cstdint>
#include <vector>

#include "tagsim/reader_model.h"

namespace tagsim {

// The reader refuses (or, with status::kOk, does it and has nothing to say).
inline Response refuse(std::uint8_t status_value) { return Response{status_value, {}, std::nullopt}; }

inline Response reply(std::vector<std::uint8_t> data) { return Response{status::kOk, std::move(data), std::nullopt}; }

}  // namespace tagsim
