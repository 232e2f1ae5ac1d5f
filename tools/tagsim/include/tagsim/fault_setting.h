/* SPDX-License-Identifier: MIT */
// How a fault is switched on by name: "NAME" or "NAME=N".
#pragma once

#include <optional>
#include <string_view>

namespace tagsim {

struct FaultSetting {
  std::string_view name;
  std::optional<int> count;  // how many times (or the fault's own number); none: the default
};

// nullopt when N is given but is not a whole number of 0 or more.
std::optional<FaultSetting> parse_fault_setting(std::string_view setting);

}  // namespace tagsim
