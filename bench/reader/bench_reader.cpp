// Run: build/<dir>/bench/reader/bench_reader
// "CPU" is the benchmark thread's time, i.e. the library's; the simulator
// runs on a thread of its own (serial) or inside the library's calls (USB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "tagport.h"
#include "tagsim/tagsim.h"
#include "testing.h"

namespace {

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The simulator on a pseudo-terminal, opened through rf_init like a COM port.
struct SerialSetup {
  SerialSetup() {
    tagport::testing::reset_library_state();
    tagport::testing::set_hid_finder([] { return std::unique_ptr<tagport::HidTransport>(); });
    tagsim::SerialReader::Options options;
    options.cards.push_back(tagsim::demo_card());
    reader = std::make_unique<tagsim::SerialReader>(options);
    setenv("TAGPORT_COM1", reader->slave_path().c_str(), 1);
    handle = rf_init(0, 115200);
  }
  ~SerialSetup() {
    tagport::testing::reset_library_state();
    unsetenv("TAGPORT_COM1");
  }
  std::unique_ptr<tagsim::SerialReader> reader;
  std::int32_t handle = 0;
};

struct HidSetup {
  explicit HidSetup(int busy_polls) : reader(tagsim::HidReader::Options{65, busy_polls}) {
    tagport::testing::reset_library_state();
    reader.model().add_card(tagsim::demo_card());
    tagport::testing::set_hid_finder(reader.finder());
    handle = rf_init(0, 115200);
  }
  ~HidSetup() { tagport::testing::reset_library_state(); }
  tagsim::HidReader reader;
  std::int32_t handle = 0;
};

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The bytes one rf_get_status moves at 115200 baud (10 bits a byte): from the
// library STX, the body (sequence, command, length 0, check), DLE ETX, the DLE
// inviting the reply and the DLE taking it (9); from the reader its handshake
// answer, its acknowledgement, STX, the reply body (sequence, status, length,
// the 12 status bytes, check) and DLE ETX (21).
constexpr double kGetStatusWireMicroseconds = 30 * 10 / 115200.0 * 1e6;

void BM_SerialGetStatus(benchmark::State& state) {
  SerialSetup setup;
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  std::uint8_t status[20];
  const double cpu_start = thread_cpu_seconds();
  for (auto _ : state) {
    if (rf_get_status(setup.handle, status) != 0) return state.SkipWithError("exchange failed");
  }
  const auto exchanges = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double cpu_per_exchange_us = (thread_cpu_seconds() - cpu_start) * 1e6 / exchanges;
  state.SetItemsProcessed(state.iterations());
  state.counters["cpu_us"] = cpu_per_exchange_us;
  state.counters["wire_us"] = kGetStatusWireMicroseconds;
  state.counters["cpu_share_of_wire_percent"] = 100.0 * cpu_per_exchange_us / kGetStatusWireMicroseconds;
}
BENCHMARK(BM_SerialGetStatus)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SerialHalt(benchmark::State& state) {
  SerialSetup setup;
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  for (auto _ : state) {
    if (rf_halt(setup.handle) < 0) return state.SkipWithError("exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialHalt)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What the desk does per card: key, request/anticollision/select,
// authentication, two block reads, halt, field reset (9 exchanges).
int read_member_card(std::int32_t handle) {
  std::uint32_t serial = 0;
  std::uint8_t number[16];
  std::uint8_t password[16];
  int status = rf_load_key_hex(handle, 0, 1, "1f8e2d7c6b5a");
  if (status == 0) status = rf_card(handle, 1, &serial);
  if (status == 0) status = rf_authentication(handle, 0, 1);
  if (status == 0) status = rf_read(handle, 4, number);
  if (status == 0) status = rf_read(handle, 5, password);
  rf_halt(handle);
  rf_reset(handle, 10);
  return status;
}

void BM_SerialMemberCardRead(benchmark::State& state) {
  SerialSetup setup;
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  for (auto _ : state) {
    if (read_member_card(setup.handle) != 0) return state.SkipWithError("card read failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialMemberCardRead)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole user area: 384 bytes in ten exchanges of at most 40.
void BM_SerialUserAreaRead(benchmark::State& state) {
  SerialSetup setup;
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  std::array<std::uint8_t, 384> data{};
  for (auto _ : state) {
    if (rf_srd_eeprom(setup.handle, 0, 384, data.data()) != 0) return state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_SerialUserAreaRead)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with the simulator keeping a state file, which it rewrites after
// every command that changed a memory: the cost a test pays for persistence.
void BM_SerialUserAreaWriteWithStateFile(benchmark::State& state) {
  SerialSetup setup;
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  const std::string path = "/tmp/bench_reader_state_" + std::to_string(::getpid());
  setup.reader->model().keep_state_in(path);
  std::array<std::uint8_t, 384> data{};
  std::uint8_t round = 0;
  for (auto _ : state) {
    data.fill(++round);
    if (rf_swr_eeprom(setup.handle, 0, 384, data.data()) != 0) return state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_SerialUserAreaWriteWithStateFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// A display call asks the reader which display it has first: two exchanges.
void BM_SerialDisplayValue(benchmark::State& state) {
  SerialSetup setup;
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  for (auto _ : state) {
    if (rf_disp_val(setup.handle, 4, "-1.5") != 0) return state.SkipWithError("display failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialDisplayValue)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The USB reply is picked up one poll interval (10 ms) after the command.
void BM_HidGetStatus(benchmark::State& state) {
  HidSetup setup(0);
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  std::uint8_t status[20];
  for (auto _ : state) {
    if (rf_get_status(setup.handle, status) != 0) return state.SkipWithError("exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HidGetStatus)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_HidMemberCardRead(benchmark::State& state) {
  HidSetup setup(1);
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  for (auto _ : state) {
    if (read_member_card(setup.handle) != 0) return state.SkipWithError("card read failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HidMemberCardRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same read through the library's own Linux backend: a reader that
// hidrawsim serves as /dev/hidraw0, so only under tools/hidrawsim/with-hidraw
// (with its default of one "not ready" answer per reply, as above):
//   with-hidraw --demo-card -- bench_reader --benchmark_filter=MemberCardRead
void BM_HidrawMemberCardRead(benchmark::State& state) {
  tagport::testing::reset_library_state();
  setenv("TAGPORT_COM1", "/nonexistent/no-serial-reader", 1);
  const std::int32_t handle = rf_init(0, 115200);
  unsetenv("TAGPORT_COM1");
  if (handle <= 0) return state.SkipWithError("no USB reader: run this under with-hidraw --demo-card");
  for (auto _ : state) {
    if (read_member_card(handle) != 0) return state.SkipWithError("card read failed");
  }
  state.SetItemsProcessed(state.iterations());
  tagport::testing::reset_library_state();
}
BENCHMARK(BM_HidrawMemberCardRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A USB reader that never gets its reply ready: the exchange waits three
// reply timeouts (3 x 1000 ms here). The process CPU spent meanwhile shows
// whether the wait spins or sleeps.
void BM_HidPendingReplyCpu(benchmark::State& state) {
  HidSetup setup(0);
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  usb_set_timeouts(1000);
  setup.reader.faults().set(tagsim::Fault::HidBusy);
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    if (rf_halt(setup.handle) != -17) return state.SkipWithError("expected no answer");
    cpu += process_cpu_seconds() - cpu_start;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  }
  state.counters["process_cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["wait_ms"] = benchmark::Counter(wall * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["cpu_share_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
  state.counters["polls"] = setup.reader.polls();
}
BENCHMARK(BM_HidPendingReplyCpu)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
