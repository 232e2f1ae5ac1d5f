// SPDX-License-Identifier: MIT
#include "link/handles.h"

#include <limits>
#include <map>
#include <utility>
#include <variant>

namespace tagport {

namespace {

using Transport = std::variant<std::unique_ptr<SerialTransport>, std::unique_ptr<HidTransport>>;

// Maps each open handle to its transport; next is the number to try for the next handle, counting
// from 1 and wrapping back to 1 after the int32 maximum.
struct Registry {
  std::map<std::int32_t, Transport> open;
  std::int32_t next = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Handles are always positive. After a wrap, with 1 and 2 still open and next at 1, the loop moves
// next to 3, handle 3 is returned, and next becomes 4.
std::int32_t add(Transport transport) {
  Registry& r = registry();
  // Skip numbers still in use after the counter has wrapped.
  while (r.open.contains(r.next)) r.next = r.next == std::numeric_limits<std::int32_t>::max() ? 1 : r.next + 1;
  const std::int32_t handle = r.next;
  r.next = r.next == std::numeric_limits<std::int32_t>::max() ? 1 : r.next + 1;
  r.open.emplace(handle, std::move(transport));
  return handle;
}

template <typename T>
T* find(std::int32_t handle) {
  Registry& r = registry();
  const auto it = r.open.find(handle);
  if (it == r.open.end()) return nullptr;
  // Yields null when the variant holds the other transport kind.
  auto* held = std::get_if<std::unique_ptr<T>>(&it->second);
  return held ? held->get() : nullptr;
}

}  // namespace

std::int32_t register_serial(std::unique_ptr<SerialTransport> transport) { return add(std::move(transport)); }
std::int32_t register_hid(std::unique_ptr<HidTransport> transport) { return add(std::move(transport)); }

SerialTransport* serial_transport(std::int32_t handle) { return find<SerialTransport>(handle); }
HidTransport* hid_transport(std::int32_t handle) { return find<HidTransport>(handle); }

bool close_handle(std::int32_t handle) { return registry().open.erase(handle) == 1; }

// Resetting next lets numbering restart at 1.
void close_all_handles() {
  Registry& r = registry();
  r.open.clear();
  r.next = 1;
}

}  // namespace tagport
