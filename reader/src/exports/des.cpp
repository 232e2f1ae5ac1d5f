// SPDX-License-Identifier: MIT
// DES for applications: on the host (rf_encrypt, rf_decrypt), and on the
// reader (des_op).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "commands/command.h"
#include "encoding/des_core.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// The caller gets the answer's first eight bytes; the reply may hold up to
// 30 (the reader's own working area), more is refused.
constexpr std::size_t kDesReplyRoom = 30;
constexpr std::size_t kDesBlock = 8;
constexpr Command kDesOp{0xF0, 1 + kDesBlock, at_least(kDesBlock, kDesReplyRoom), "des_op"};

// The working buffer: a piece of the input is copied in whole before any of
// its output is written, so input and output may share memory.
constexpr std::size_t kPiece = 8000;

// ECB over n bytes, the last block completed with zero bytes. Inputs longer
// than one piece go piece by piece, back to front when the output lies after
// an overlapping input, so that no input byte is overwritten before it is read.
std::int16_t host_des(const std::uint8_t* key, const std::uint8_t* input, std::uint16_t n, std::uint8_t* output,
                      des::Direction direction) {
  if (n == 0) return status::kOk;
  if (key == nullptr || input == nullptr || output == nullptr) return status::kArgument;
  const des::KeySchedule schedule = des::key_schedule(std::span<const std::uint8_t, 8>(key, 8), direction);

  const std::size_t pieces = (n + kPiece - 1) / kPiece;
  const auto input_at = reinterpret_cast<std::uintptr_t>(input);
  const auto output_at = reinterpret_cast<std::uintptr_t>(output);
  const bool backwards = output_at > input_at && output_at < input_at + n;

  std::array<std::uint8_t, kPiece> work;
  for (std::size_t step = 0; step < pieces; ++step) {
    const std::size_t piece = backwards ? pieces - 1 - step : step;
    const std::size_t start = piece * kPiece;
    const std::size_t length = std::min<std::size_t>(kPiece, n - start);
    std::memcpy(work.data(), input + start, length);
    const std::size_t padded = (length + kDesBlock - 1) / kDesBlock * kDesBlock;
    std::fill(work.begin() + static_cast<std::ptrdiff_t>(length), work.begin() + static_cast<std::ptrdiff_t>(padded),
              std::uint8_t{0});
    des::crypt_blocks(schedule, work.data(), output + start, padded / kDesBlock);
  }
  return status::kOk;
}

}  // namespace
}  // namespace tagport

using namespace tagport;

extern "C" {

std::int16_t TAGPORT_CALL rf_encrypt(const std::uint8_t* key, const std::uint8_t* input, std::uint16_t n,
                                     std::uint8_t* output) {
  return host_des(key, input, n, output, des::Direction::Encrypt);
}

std::int16_t TAGPORT_CALL rf_decrypt(const std::uint8_t* key, const std::uint8_t* input, std::uint16_t n,
                                     std::uint8_t* output) {
  return host_des(key, input, n, output, des::Direction::Decrypt);
}

std::int16_t TAGPORT_CALL des_op(std::int32_t handle, std::int32_t /*unused*/, const std::uint8_t* input,
                                 std::uint8_t* output) {
  if (input == nullptr || output == nullptr) return status::kArgument;
  std::array<std::uint8_t, 1 + kDesBlock> payload{};
  std::memcpy(payload.data() + 1, input, kDesBlock);
  return run_front(handle, kDesOp, payload, output, kDesBlock);
}

}  // extern "C"
