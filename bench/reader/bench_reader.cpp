// SPDX-License-Identifier: MIT
// Run: build/<dir>/bench/reader/bench_reader
// "CPU" is the benchmark thread's time, i.e. the library's; the simulator
// runs on a thread of its own (serial) or inside the library's calls (USB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/trace.h"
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

// The floor of an rf_get_status exchange: the same four round trips, the
// same bytes each way, moved by a bare loop on a pseudo-terminal served by
// the simulator. It polls before each read, as any link with time-outs must,
// and does nothing else: no purge, no checks, no retries, no trace.
class BareGetStatus {
 public:
  explicit BareGetStatus(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios settings{};
    if (fd_ < 0 || tcgetattr(fd_, &settings) != 0) return;
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  ~BareGetStatus() {
    if (fd_ >= 0) ::close(fd_);
  }
  BareGetStatus(const BareGetStatus&) = delete;
  BareGetStatus& operator=(const BareGetStatus&) = delete;

  bool open() const { return fd_ >= 0; }

  bool exchange() {
    // Sequence 0, command 0x4F, no payload, XOR check; then DLE ETX.
    static constexpr std::uint8_t kStx[] = {0x02};
    static constexpr std::uint8_t kBody[] = {0x00, 0x4F, 0x00, 0x4F, 0x10, 0x03};
    static constexpr std::uint8_t kDle[] = {0x10};
    std::uint8_t byte = 0;
    if (!put(kStx) || !get(byte)) return false;                 // handshake answer
    if (!put(kBody) || !get(byte) || !get(byte)) return false;  // acknowledgement, the reply's STX
    if (byte != 0x02 || !put(kDle)) return false;               // invites the body
    for (bool after_dle = false;;) {                            // the body up to DLE ETX
      if (!get(byte)) return false;
      if (after_dle && byte != 0x10) break;
      after_dle = !after_dle && byte == 0x10;
    }
    return put(kDle);  // takes the reply
  }

 private:
  bool put(std::span<const std::uint8_t> bytes) {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  bool get(std::uint8_t& byte) {
    if (next_ == end_) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, 2000) != 1) return false;
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got <= 0) return false;
      next_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    byte = buffer_[next_++];
    return true;
  }

  int fd_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

struct BareSetup {
  BareSetup() {
    tagsim::SerialReader::Options options;
    options.cards.push_back(tagsim::demo_card());
    reader = std::make_unique<tagsim::SerialReader>(options);
    link = std::make_unique<BareGetStatus>(reader->slave_path());
  }
  std::unique_ptr<tagsim::SerialReader> reader;
  std::unique_ptr<BareGetStatus> link;
};

void BM_SerialGetStatusFloor(benchmark::State& state) {
  BareSetup setup;
  if (!setup.link->open()) return state.SkipWithError("cannot open the terminal");
  const double cpu_start = thread_cpu_seconds();
  for (auto _ : state) {
    if (!setup.link->exchange()) return state.SkipWithError("exchange failed");
  }
  const auto exchanges = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.SetItemsProcessed(state.iterations());
  state.counters["cpu_us"] = (thread_cpu_seconds() - cpu_start) * 1e6 / exchanges;
}
BENCHMARK(BM_SerialGetStatusFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The library's exchange and the floor side by side, on two simulators, each
// exchange timed on its own and in the order library, floor, floor, library
// so that neither always comes second. A busy machine slows both alike, and
// the medians pass over the exchanges that an interrupt or another process
// happened to hit. The ratio of the medians is the library's own cost over
// the floor.
double quantile(std::vector<double>& samples, double q) {
  if (samples.empty()) return 0;
  const auto at = samples.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(samples.size() - 1) * q);
  std::nth_element(samples.begin(), at, samples.end());
  return *at;
}

void BM_SerialGetStatusAgainstFloor(benchmark::State& state) {
  SerialSetup library;
  BareSetup bare;
  if (library.handle <= 0 || !bare.link->open()) return state.SkipWithError("cannot open the readers");
  std::uint8_t status[20];
  std::vector<double> library_cpu;
  std::vector<double> floor_cpu;
  const auto timed = [](std::vector<double>& samples, const auto& exchange) {
    const double start = thread_cpu_seconds();
    const bool done = exchange();
    samples.push_back(thread_cpu_seconds() - start);
    return done;
  };
  const auto library_exchange = [&] { return rf_get_status(library.handle, status) == 0; };
  const auto floor_exchange = [&] { return bare.link->exchange(); };
  for (auto _ : state) {
    if (!timed(library_cpu, library_exchange) || !timed(floor_cpu, floor_exchange) ||
        !timed(floor_cpu, floor_exchange) || !timed(library_cpu, library_exchange)) {
      return state.SkipWithError("exchange failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * 4);
  const double library_median = quantile(library_cpu, 0.5);
  const double floor_median = quantile(floor_cpu, 0.5);
  const double library_fast = quantile(library_cpu, 0.1);
  const double floor_fast = quantile(floor_cpu, 0.1);
  state.counters["library_cpu_us"] = library_median * 1e6;
  state.counters["floor_cpu_us"] = floor_median * 1e6;
  state.counters["ratio"] = floor_median > 0 ? library_median / floor_median : 0.0;
  // The fastest tenth: the exchanges least disturbed by the rest of the machine.
  state.counters["library_p10_us"] = library_fast * 1e6;
  state.counters["floor_p10_us"] = floor_fast * 1e6;
  state.counters["ratio_p10"] = floor_fast > 0 ? library_fast / floor_fast : 0.0;
}
BENCHMARK(BM_SerialGetStatusAgainstFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The trace's cost: the same exchange traced into a file (opened, appended
// to and closed for each line) and untraced, one after the other, each
// timed on its own.
void BM_SerialGetStatusTraced(benchmark::State& state) {
  const std::string path = "/tmp/bench_reader_trace_" + std::to_string(::getpid()) + ".log";
  SerialSetup setup;
  if (setup.handle <= 0) return state.SkipWithError("rf_init failed");
  const auto trace_to = [](const char* value) {
    if (value == nullptr) {
      unsetenv("TAGPORT_TRACE");
    } else {
      setenv("TAGPORT_TRACE", value, 1);
    }
    tagport::trace::reload();
  };
  std::uint8_t status[20];
  std::vector<double> traced_cpu;
  std::vector<double> untraced_cpu;
  for (auto _ : state) {
    trace_to(path.c_str());
    double start = thread_cpu_seconds();
    if (rf_get_status(setup.handle, status) != 0) return state.SkipWithError("traced exchange failed");
    traced_cpu.push_back(thread_cpu_seconds() - start);
    trace_to(nullptr);
    start = thread_cpu_seconds();
    if (rf_get_status(setup.handle, status) != 0) return state.SkipWithError("untraced exchange failed");
    untraced_cpu.push_back(thread_cpu_seconds() - start);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 2);
  const double traced = quantile(traced_cpu, 0.5);
  const double untraced = quantile(untraced_cpu, 0.5);
  state.counters["traced_cpu_us"] = traced * 1e6;
  state.counters["untraced_cpu_us"] = untraced * 1e6;
  state.counters["trace_cost_us"] = (traced - untraced) * 1e6;
}
BENCHMARK(BM_SerialGetStatusTraced)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
