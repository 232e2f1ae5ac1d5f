// SPDX-License-Identifier: MIT
// The serial link reads ahead: one read takes in whatever has arrived, and
// the bytes not used yet wait for the next read. A purge drops them with
// what the port holds, so nothing left over from one exchange leaks into
// the next.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "tagport.h"
#include "testing.h"
#include "transport.h"

namespace tagport_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out scripted pieces of input, one piece per read of the port, and
// records what is written and when the port is purged.
struct Script {
  std::deque<Bytes> pieces;
  Bytes written;
  std::vector<std::size_t> purged_at;  // written.size() at each purge
  int reads = 0;
};

class PiecesPort final : public tagport::SerialTransport {
 public:
  explicit PiecesPort(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  tagport::IoStatus write(std::span<const std::uint8_t> bytes, int) override {
    script_->written.insert(script_->written.end(), bytes.begin(), bytes.end());
    return tagport::IoStatus::Ok;
  }
  void clear_errors() override {}

 protected:
  tagport::IoStatus read_available(std::span<std::uint8_t> room, int, std::size_t& got) override {
    ++script_->reads;
    if (script_->pieces.empty()) return tagport::IoStatus::Timeout;
    Bytes& piece = script_->pieces.front();
    got = std::min(room.size(), piece.size());
    std::copy_n(piece.begin(), got, room.begin());
    piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    if (piece.empty()) script_->pieces.pop_front();
    return tagport::IoStatus::Ok;
  }
  void drop_waiting() override { script_->purged_at.push_back(script_->written.size()); }

 private:
  std::shared_ptr<Script> script_;
};

class SerialReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    tagport::testing::reset_library_state();
    handle_ = tagport::testing::adopt_serial(std::make_unique<PiecesPort>(script_));
  }
  void TearDown() override { tagport::testing::reset_library_state(); }

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::int32_t handle_ = 0;
};

TEST_F(SerialReadAhead, PiecesSpanningFramesAndLeftoversDroppedByThePurge) {
  // rf_halt: handshake answer; acknowledgement and the reply's STX in one
  // piece; the reply body, DLE ETX and two stray bytes in another.
  script_->pieces = {{0x10}, {0x06, 0x02}, {0x00, 0x00, 0x00, 0x00, 0x10, 0x03, 0x02, 0x55, 0x55}};
  ASSERT_EQ(rf_halt(handle_), 0);
  EXPECT_EQ(script_->reads, 3);
  // The stray bytes must not pass for the next handshake answer, its
  // acknowledgement and noise before the reply (which would use up the
  // reply attempts): rf_get_status gets its own reply ("AB").
  script_->pieces = {{0x10}, {0x06}, {0x02}, {0x01, 0x00, 0x02, 0x41, 0x42, 0x00, 0x10, 0x03}};
  std::array<std::uint8_t, 20> status{};
  ASSERT_EQ(rf_get_status(handle_, status.data()), 0);
  EXPECT_EQ(status[0], 0x41);
  EXPECT_EQ(status[1], 0x42);
  EXPECT_EQ(script_->purged_at.size(), 2u);
  // Each command went out as STX, then the whole stuffed body with DLE ETX;
  // each reply was invited and taken with a DLE.
  EXPECT_EQ(script_->written, (Bytes{0x02, 0x00, 0x45, 0x00, 0x45, 0x10, 0x03, 0x10, 0x10,  //
                                     0x02, 0x01, 0x4F, 0x00, 0x4E, 0x10, 0x03, 0x10, 0x10}));
}

}  // namespace
}  // namespace tagport_test
