// SPDX-License-Identifier: MIT
// Processor cards and vicinity tags: an APDU and a sixteen-slot inventory
// over the pseudo-terminal, and the inventory walk alone.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "encoding/vicinity_reply.h"
#include "tagport.h"
#include "tagsim/processor_family.h"
#include "tagsim/tagsim.h"
#include "tagsim/vicinity_family.h"
#include "testing.h"

namespace {

// The simulator on a pseudo-terminal with the given cards, opened through
// rf_init.
struct CardReader {
  explicit CardReader(const std::function<void(tagsim::ReaderModel&)>& fill) {
    tagport::testing::reset_library_state();
    tagport::testing::set_hid_finder([] { return std::unique_ptr<tagport::HidTransport>(); });
    reader = std::make_unique<tagsim::SerialReader>();
    fill(reader->model());
    setenv("TAGPORT_COM1", reader->slave_path().c_str(), 1);
    handle = rf_init(0, 115200);
  }
  ~CardReader() {
    tagport::testing::reset_library_state();
    unsetenv("TAGPORT_COM1");
  }
  std::unique_ptr<tagsim::SerialReader> reader;
  std::int32_t handle = 0;
};

// SELECT by name to the type A card and its FCI back (14 bytes).
void BM_SerialApduRoundTrip(benchmark::State& state) {
  CardReader setup([](tagsim::ReaderModel& model) { model.processor().place_type_a(tagsim::demo_type_a_card()); });
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> reply{};
  if (setup.handle <= 0 || rf_pro_rst(setup.handle, reply.data()) != 0) return state.SkipWithError("no card");
  const std::vector<std::uint8_t> buffer = {0,    0,   0,   13,  0x00, 0xA4, 0x04, 0x00, 0x08,
                                            0xF0, 'T', 'A', 'G', 'S',  'I',  'M',  0x01};
  for (auto _ : state) {
    if (rf_pro_trn(setup.handle, buffer.data(), reply.data()) != 0) return state.SkipWithError("exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialApduRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Two tags in sixteen slots: a 38-byte reply walked into two entries.
void BM_SerialInventoryTwoTags(benchmark::State& state) {
  CardReader setup([](tagsim::ReaderModel& model) {
    const auto tags = tagsim::demo_vicinity_tags();
    model.vicinity().add_tag(tags[0]);
    model.vicinity().add_tag(tags[1]);
  });
  std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> found{};
  for (auto _ : state) {
    if (rf_inventory(setup.handle, 0, 0, found.data()) != 0 || found[0] != 19) {
      return state.SkipWithError("inventory failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialInventoryTwoTags)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The walk alone over the longest reply: a card in every slot (192 bytes).
void BM_InventoryWalkSixteenCards(benchmark::State& state) {
  std::vector<std::uint8_t> reply;
  for (std::uint8_t slot = 0; slot < 16; ++slot) {
    reply.insert(reply.end(), {0, 0, 0, 0x11, slot, 0x43, 0x65, 0x87, 0x01, 0x50, 0x04, 0xE0});
  }
  std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> found{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(tagport::vicinity::inventory_sixteen_slots(reply, found));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_InventoryWalkSixteenCards);

}  // namespace
