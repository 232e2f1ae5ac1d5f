// ISO 14443-4 processor cards, type B and contact cards: the reader runs the
// block protocol; these exports pass the caller's bytes through and hand the
// reply back.
#include <array>

#include "command.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// The largest n of the transparent transmit: three header bytes and the
// length byte leave 251 bytes of the frame's 255.
constexpr std::uint8_t kApduLargest = 251;

constexpr Command kApduTransmit{0x64, payload_up_to(4, kApduLargest), kWholeReply};

}  // namespace
}  // namespace tagport

using namespace tagport;

extern "C" {

std::int16_t TAGPORT_CALL rf_apdu_trn(std::int32_t handle, std::uint8_t h1, std::uint8_t h2, std::uint8_t h3,
                                      std::uint8_t n, const std::uint8_t* data, std::uint8_t* reply) {
  if (n > kApduLargest) return status::kArgument;
  PayloadBuilder payload;
  payload.byte(h1).byte(h2).byte(h3).byte(n).bytes(data, n);
  if (!payload.ok()) return status::kArgument;
  return run(handle, kApduTransmit, payload.view(), reply);
}

}  // extern "C"
