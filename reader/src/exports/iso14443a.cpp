// SPDX-License-Identifier: MIT
// ISO 14443-A memory card commands. The reader runs the card protocol; these
// exports only frame its commands and pass the answers on.
#include <algorithm>
#include <array>
#include <cstring>

#include "commands/command.h"
#include "commands/exchange.h"
#include "encoding/hex_text.h"
#include "exports/authentication_mode.h"
#include "exports/reader_status.h"
#include "keyload_tables.h"
#include "link/state.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// Frames ISO 14443-A card commands as table rows, each holding a command byte, a payload length, a
// reply shape and the export's name, and hands each payload to run together with the caller's
// reply buffer where there is one. The helpers in the anonymous namespace build the payloads for
// request, select, authentication, key loading and block read and write, and the extern "C"
// exports either forward to them or frame small payloads of their own. rf_card and check_write
// chain request, anticollision or select, authentication and read in the order the card protocol
// needs, and stop at the first status that is not kOk. The hex exports convert hex text to and
// from the same byte buffers. library_state().reader_mode picks the key load table that load_key
// copies a row from.
constexpr Command kReset{0x4E, 2, kDiscarded, "rf_reset"};
// The status text's length is the reader's; the caller's room is 20 bytes.
constexpr Command kGetStatus{0x4F, 0, up_to(20), "rf_get_status"};
// Uses the same command byte as kGetStatus but accepts up to kWholeReply bytes, so
// query_reader_status can see all of the status text rather than only the 20 bytes an export
// caller has room for.
constexpr Command kGetStatusWhole = with_reply(kGetStatus, up_to(kWholeReply));
// rf_config uses only this row's id: it sends and receives by hand instead of going through run.
constexpr Command kConfig{0x52, 2, kDiscarded, "rf_config"};
// The card's answer to a request (ATQA) is two bytes, its serial number four
// bytes, its answer to select (SAK) one byte.
constexpr Command kRequest{0x41, 1, exactly(2), "rf_request"};
// Differs from kRequest only in its command byte: one mode byte goes out and the two-byte ATQA
// comes back.
constexpr Command kRequestStd{0x2F, 1, exactly(2), "rf_request_std"};
// The payload is the bit count followed by four zero bytes; rf_card sends a bit count of 0.
constexpr Command kAnticoll{0x42, 5, exactly(4), "rf_anticoll"};
// One level byte goes out, and four serial bytes come back into the caller's area.
constexpr Command kAnticollLevel{0x58, 1, exactly(4), "rf_anticoll_level"};
// The four serial bytes go out in the order select() builds them, and the one SAK byte comes back.
constexpr Command kSelect{0x43, 4, exactly(1), "rf_select"};
// rf_select_2 sends the caller's four bytes in their given order, with no reordering.
constexpr Command kSelect2{0x59, 4, exactly(1), "rf_select_2"};
// Eighteen bytes, laid out as load_key describes.
constexpr Command kLoadKey{0x4C, 18, kDiscarded, "rf_load_key"};
constexpr Command kAuthentication{0x44, 2, kDiscarded, "rf_authentication"};
// Three caller bytes pass through unchecked.
constexpr Command kAuthentication2{0x56, 3, kDiscarded, "rf_authentication_2"};
// Eight bytes: the mode, the sector, then the 6-byte key.
constexpr Command kAuthenticationKey{0x5F, 8, kDiscarded, "rf_authentication_key"};
constexpr Command kHalt{0x45, 0, kDiscarded, "rf_halt"};
// Block number out, exactly one 16-byte block back.
constexpr Command kRead{0x46, 1, exactly(16), "rf_read"};
// Seventeen bytes: the block number, then 16 data bytes.
constexpr Command kWrite{0x47, 17, kDiscarded, "rf_write"};
constexpr Command kSetControlBit{0x50, 1, kDiscarded, "rf_set_control_bit"};
constexpr Command kClrControlBit{0x51, 1, kDiscarded, "rf_clr_control_bit"};

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kKeySize = 6;
// load_key refuses a sector of 16 or more, which also keeps the index into the key load table
// below 16.
constexpr std::uint8_t kSectors = 16;
// rf_get_status clears this many leading bytes of the caller's area before the exchange, so any of
// them the exchange leaves unwritten read 0.
constexpr std::size_t kStatusZeroed = 11;

using Block = std::array<std::uint8_t, kBlockSize>;

// Only bits 0 (all cards / idle cards) and 7 of the request mode reach the reader.
std::int16_t request(std::int32_t handle, const Command& command, std::uint8_t mode, std::uint8_t* tag_type) {
  // For example, a mode of 0x03 goes out as 0x01 and a mode of 0x80 goes out unchanged.
  const std::array<std::uint8_t, 1> payload = {static_cast<std::uint8_t>(mode & 0x81)};
  return run(handle, command, payload, tag_type);
}

// The serial number travels least significant byte first, which is the
// order rf_anticoll put its bytes into the caller's variable.
std::int16_t select(std::int32_t handle, std::uint32_t serial, std::uint8_t* size) {
  // For example, serial 0x11223344 goes out as 44 33 22 11.
  const std::array<std::uint8_t, 4> payload = {
      static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8),
      static_cast<std::uint8_t>(serial >> 16), static_cast<std::uint8_t>(serial >> 24)};
  return run(handle, kSelect, payload, size);
}

std::int16_t authenticate(std::int32_t handle, std::uint8_t mode, std::uint8_t sector) {
  // Only the mode is range-checked; the sector byte passes through as given.
  if (mode > kMaxAuthenticationMode) return status::kArgument;
  const std::array<std::uint8_t, 2> payload = {mode, sector};
  return run(handle, kAuthentication, payload);
}

std::int16_t load_key(std::int32_t handle, std::uint8_t mode, std::uint8_t sector, const std::uint8_t* key) {
  if (key == nullptr || sector >= kSectors) return status::kArgument;
  // [mode, sector, table row, 2 reserved, key, 2 reserved]; reserved bytes 0.
  std::array<std::uint8_t, 18> payload{};
  payload[0] = mode;
  payload[1] = sector;
  // The row depends on the reader mode held in library state, so the same sector can load
  // differently after that mode changes.
  const KeyLoadRow& row = key_load_table(library_state().reader_mode)[sector];
  std::copy(row.begin(), row.end(), payload.begin() + 2);
  // The key always starts at index 10, so the row's bytes have to fit into indices 2 through 9;
  // key must point to at least 6 bytes.
  std::copy_n(key, kKeySize, payload.begin() + 10);
  return run(handle, kLoadKey, payload);
}

std::int16_t write_block(std::int32_t handle, std::uint8_t block, const std::uint8_t* data) {
  if (data == nullptr) return status::kArgument;
  std::array<std::uint8_t, 1 + kBlockSize> payload{};
  payload[0] = block;
  // data must hold at least 16 bytes; all of them go into the payload after the block number.
  std::copy_n(data, kBlockSize, payload.begin() + 1);
  return run(handle, kWrite, payload);
}

std::int16_t read_block(std::int32_t handle, std::uint8_t block, std::uint8_t* data) {
  const std::array<std::uint8_t, 1> payload = {block};
  // data receives the 16 bytes of the block.
  return run(handle, kRead, payload, data);
}

std::int16_t check_write(std::int32_t handle, std::uint32_t serial, std::uint8_t mode, std::uint8_t block,
                         const std::uint8_t* expected) {
  // Both checks come before any frame is sent, so a refused call leaves the card untouched.
  if (expected == nullptr || mode > kMaxAuthenticationMode) return status::kArgument;
  std::array<std::uint8_t, 2> tag_type{};
  // A request mode of 1 keeps only bit 0 after the mask in request().
  if (const std::int16_t s = request(handle, kRequest, 1, tag_type.data()); s != status::kOk) return s;
  std::array<std::uint8_t, 1> size{};
  if (const std::int16_t s = select(handle, serial, size.data()); s != status::kOk) return s;
  // Four blocks make a sector here, so block 9 authenticates sector 9 / 4 = 2.
  if (const std::int16_t s = authenticate(handle, mode, block / 4); s != status::kOk) return s;
  Block read_back{};
  if (const std::int16_t s = read_block(handle, block, read_back.data()); s != status::kOk) return s;
  // All 16 bytes of expected are compared; any difference gives kVerify even though every exchange
  // succeeded.
  return std::equal(read_back.begin(), read_back.end(), expected) ? status::kOk : status::kVerify;
}

// Hex text of `N` bytes into a local (plus the 0 byte the conversion adds).
template <std::size_t N>
bool parse_hex(const char* text, std::array<std::uint8_t, N + 1>& out) {
  // Refuses null text; a 6-byte key needs 12 hex characters and a 16-byte block needs 32.
  return text != nullptr && from_hex_text(text, out.data(), 2 * N);
}

}  // namespace

std::int16_t query_reader_status(std::int32_t handle, Reply& status_data) {
  // No payload goes out; the reply is kept whole in status_data so the caller can examine it.
  return run_examined(handle, kGetStatusWhole, {}, status_data);
}

}  // namespace tagport

using namespace tagport;

extern "C" {

std::int16_t TAGPORT_CALL rf_reset(std::int32_t handle, std::uint16_t time) {
  // The time goes out least significant byte first, so 0x0102 becomes 02 01.
  const std::array<std::uint8_t, 2> payload = {static_cast<std::uint8_t>(time), static_cast<std::uint8_t>(time >> 8)};
  return run(handle, kReset, payload);
}

std::int16_t TAGPORT_CALL rf_get_status(std::int32_t handle, std::uint8_t* status_data) {
  if (status_data == nullptr) return status::kArgument;
  std::fill_n(status_data, kStatusZeroed, std::uint8_t{0});
  return run(handle, kGetStatus, {}, status_data);
}

std::int16_t TAGPORT_CALL rf_config(std::int32_t handle, std::uint8_t a, std::uint8_t b) {
  const std::array<std::uint8_t, 2> payload = {a, b};
  // Any send failure is reported as kCheck rather than the send's own status, and the reply goes
  // into reply_scratch() instead of to the caller.
  if (send_frame(handle, kConfig.id(), payload) != status::kOk) return status::kCheck;
  return receive_reply(handle, kConfig.id(), reply_scratch());
}

std::int16_t TAGPORT_CALL rf_request(std::int32_t handle, std::uint8_t mode, std::uint8_t* tag_type) {
  return request(handle, kRequest, mode, tag_type);
}

std::int16_t TAGPORT_CALL rf_request_std(std::int32_t handle, std::uint8_t mode, std::uint8_t* tag_type) {
  return request(handle, kRequestStd, mode, tag_type);
}

std::int16_t TAGPORT_CALL rf_anticoll(std::int32_t handle, std::uint8_t bit_count, std::uint32_t* serial) {
  if (serial == nullptr) return status::kArgument;
  // The four zero bytes fill the payload out to the five bytes the row expects.
  const std::array<std::uint8_t, 5> payload = {bit_count, 0, 0, 0, 0};
  // The four reply bytes land in the caller's variable in memory order,
  // which is the order rf_select sends them back.
  return run(handle, kAnticoll, payload, reinterpret_cast<std::uint8_t*>(serial));
}

std::int16_t TAGPORT_CALL rf_anticoll_level(std::int32_t handle, std::uint8_t level, std::uint8_t* serial_part) {
  const std::array<std::uint8_t, 1> payload = {level};
  return run(handle, kAnticollLevel, payload, serial_part);
}

std::int16_t TAGPORT_CALL rf_select(std::int32_t handle, std::uint32_t serial, std::uint8_t* size) {
  return select(handle, serial, size);
}

std::int16_t TAGPORT_CALL rf_select_2(std::int32_t handle, const std::uint8_t* serial, std::uint8_t* size) {
  if (serial == nullptr) return status::kArgument;
  std::array<std::uint8_t, 4> payload{};
  // Copies exactly four bytes, so serial must point to at least that many.
  std::copy_n(serial, payload.size(), payload.begin());
  return run(handle, kSelect2, payload, size);
}

std::int16_t TAGPORT_CALL rf_load_key(std::int32_t handle, std::uint8_t mode, std::uint8_t sector,
                                      const std::uint8_t* key) {
  return load_key(handle, mode, sector, key);
}

std::int16_t TAGPORT_CALL rf_authentication(std::int32_t handle, std::uint8_t mode, std::uint8_t sector) {
  return authenticate(handle, mode, sector);
}

std::int16_t TAGPORT_CALL rf_authentication_2(std::int32_t handle, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const std::array<std::uint8_t, 3> payload = {a, b, c};
  return run(handle, kAuthentication2, payload);
}

std::int16_t TAGPORT_CALL rf_authentication_key(std::int32_t handle, std::uint8_t mode, std::uint8_t sector,
                                                const std::uint8_t* key) {
  // Unlike load_key, the sector is not range-checked here.
  if (key == nullptr || mode > kMaxAuthenticationMode) return status::kArgument;
  std::array<std::uint8_t, 2 + kKeySize> payload{};
  payload[0] = mode;
  payload[1] = sector;
  std::copy_n(key, kKeySize, payload.begin() + 2);
  return run(handle, kAuthenticationKey, payload);
}

// Sends no payload and keeps no reply.
std::int16_t TAGPORT_CALL rf_halt(std::int32_t handle) { return run(handle, kHalt, {}); }

std::int16_t TAGPORT_CALL rf_read(std::int32_t handle, std::uint8_t block, std::uint8_t* data) {
  return read_block(handle, block, data);
}

std::int16_t TAGPORT_CALL rf_write(std::int32_t handle, std::uint8_t block, const std::uint8_t* data) {
  return write_block(handle, block, data);
}

std::int16_t TAGPORT_CALL rf_set_control_bit(std::int32_t handle, std::uint8_t bit) {
  const std::array<std::uint8_t, 1> payload = {bit};
  return run(handle, kSetControlBit, payload);
}

std::int16_t TAGPORT_CALL rf_clr_control_bit(std::int32_t handle, std::uint8_t bit) {
  const std::array<std::uint8_t, 1> payload = {bit};
  return run(handle, kClrControlBit, payload);
}

std::int16_t TAGPORT_CALL rf_card(std::int32_t handle, std::uint8_t mode, std::uint32_t* serial) {
  if (serial == nullptr) return status::kArgument;
  std::array<std::uint8_t, 2> tag_type{};
  if (const std::int16_t s = request(handle, kRequest, mode, tag_type.data()); s != status::kOk) return s;
  const std::array<std::uint8_t, 5> anticoll_payload = {0, 0, 0, 0, 0};
  std::array<std::uint8_t, 4> number{};
  // A bit count of 0 asks for the whole serial number.
  if (const std::int16_t s = run(handle, kAnticoll, anticoll_payload, number.data()); s != status::kOk) return s;
  std::uint32_t found = 0;
  // Copies the bytes in memory order, matching what rf_anticoll leaves in the caller's variable,
  // so select() sends them back in the order they came.
  std::memcpy(&found, number.data(), number.size());
  std::array<std::uint8_t, 1> size{};
  if (const std::int16_t s = select(handle, found, size.data()); s != status::kOk) return s;
  *serial = found;
  // *serial is written only after the select has succeeded; an earlier failure leaves it as it
  // was.
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_load_key_hex(std::int32_t handle, std::uint8_t mode, std::uint8_t sector,
                                          const char* key) {
  // Seven bytes: six for the key, plus the byte the conversion adds.
  std::array<std::uint8_t, kKeySize + 1> bytes{};
  if (!parse_hex<kKeySize>(key, bytes)) return status::kArgument;
  return load_key(handle, mode, sector, bytes.data());
}

std::int16_t TAGPORT_CALL rf_read_hex(std::int32_t handle, std::uint8_t block, char* text) {
  if (text == nullptr) return status::kArgument;
  Block data{};
  const std::int16_t result = read_block(handle, block, data.data());
  // text is written only when the read succeeds.
  if (result == status::kOk) to_hex_text(data, text);
  return result;
}

std::int16_t TAGPORT_CALL rf_write_hex(std::int32_t handle, std::uint8_t block, const char* text) {
  // Seventeen bytes: sixteen for the block, plus the byte the conversion adds.
  std::array<std::uint8_t, kBlockSize + 1> bytes{};
  if (!parse_hex<kBlockSize>(text, bytes)) return status::kArgument;
  return write_block(handle, block, bytes.data());
}

std::int16_t TAGPORT_CALL rf_check_write(std::int32_t handle, std::uint32_t serial, std::uint8_t mode,
                                         std::uint8_t block, const std::uint8_t* data) {
  return check_write(handle, serial, mode, block, data);
}

std::int16_t TAGPORT_CALL rf_check_writehex(std::int32_t handle, std::uint32_t serial, std::uint8_t mode,
                                            std::uint8_t block, const char* text) {
  std::array<std::uint8_t, kBlockSize + 1> bytes{};
  // Hex text that fails to parse is refused before any card command is sent.
  if (!parse_hex<kBlockSize>(text, bytes)) return status::kArgument;
  return check_write(handle, serial, mode, block, bytes.data());
}

}  // extern "C"
