// SPDX-License-Identifier: MIT
// Replies a well-behaved reader does not give, for the exports that examine
// their reply: rooms, answer lengths, echoes. A scripted USB reader serves
// each row's replies in turn.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "case_name.h"
#include "scripted_reader.h"
#include "tagport.h"

namespace tagport_test {
namespace {

// A read answer must begin with this byte; the row whose answer begins with 0x35 gets
// TAGPORT_E_WRONG_ECHO.
constexpr std::uint8_t kReadId3 = 0x34;   // identifier 3, read
// A write answer is checked the same way: 0x43 in its place gives TAGPORT_E_WRONG_ECHO.
constexpr std::uint8_t kWriteId3 = 0x33;  // identifier 3, write
// Eight bytes, used as the page a read returns and as the data written or decremented.
const Bytes kPage = {1, 2, 3, 4, 5, 6, 7, 8};

// One export called against a fixed list of replies, with the status it must return and the bytes
// it must leave in its buffer.
struct ShapeCase {
  const char* name;
  std::vector<Bytes> replies;  // reply data, status 0, in the order the call reads them
  // Calls the export with a 32-byte output buffer of 0xEE where it has one.
  std::function<std::int16_t(std::int32_t, std::uint8_t*)> call;
  // Positive values are taken from the reply, such as 7 or 0x21; negative ones are the library's
  // TAGPORT_E_ codes. The peripheral reads must get exactly their count: AT45DB161B_Read of 8
  // refuses 5 and 9 bytes, and FM24C16_Read of 4 refuses 5.
  std::int16_t status;
  Bytes out;  // what the buffer starts with afterwards; the rest stays 0xEE
};
TAGPORT_PRINT_ROW_AS_NAME(ShapeCase)

class ReplyShape : public HidReply, public ::testing::WithParamInterface<ShapeCase> {};

// A reader with 64-byte reports is opened and every reply is queued with status 0. Each of the 32
// buffer bytes is then checked, so a write beyond row.out shows as a byte that is no longer 0xEE.
// Rooms differ by export: srix4k_read accepts 20 bytes and copies 4, and at080_read accepts 17 and
// copies 16. One byte more gives TAGPORT_E_REPLY_TOO_LONG with nothing copied.
TEST_P(ReplyShape, IsJudgedAndOnlyWhatFitsIsWritten) {
  const ShapeCase& row = GetParam();
  const std::int32_t handle = open_reader(64);
  for (const Bytes& reply : row.replies) script_->replies.push_back(reply_report(0, reply));
  std::array<std::uint8_t, 32> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(row.call(handle, buffer.data()), row.status);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], i < row.out.size() ? row.out[i] : 0xEE) << "byte " << i;
  }
}

// Reads identifier 3, page 1; the answer echoes kReadId3 and the page, then gives the data. It may
// hold at most 16 bytes: 2 + 14 passes, a length of 17 fails. Its length byte must match the
// reply: 10 with 4 bytes behind it is too short, and 10 with 17 behind it too long. An echo of
// another page is returned as the status, 7 here, and a page echo of 0 is refused.
const auto at88_read = [](std::int32_t h, std::uint8_t* out) { return at88rf020_read(h, 3, 1, out); };
// The byte after the write echo is the card's status: 0x20 becomes 0, and 0x21 is returned as it
// is.
const auto at88_write = [](std::int32_t h, std::uint8_t*) { return at88rf020_write(h, 3, 1, kPage.data()); };

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    At88rf020, ReplyShape,
    ::testing::Values(
        ShapeCase{"read", {tag_reply(cat({{kReadId3, 0x01}, kPage}))}, at88_read, 0, kPage},
        ShapeCase{"read_sixteen_answer_bytes", {tag_reply(cat({{kReadId3, 0x01}, counting(14)}))}, at88_read, 0,
                  counting(14)},
        ShapeCase{"read_other_page_echo_is_returned", {tag_reply({kReadId3, 0x07})}, at88_read, 7, {}},
        ShapeCase{"read_page_echo_zero_is_no_success", {tag_reply({kReadId3, 0x00})}, at88_read,
                  TAGPORT_E_WRONG_ECHO, {}},
        ShapeCase{"read_command_not_echoed", {tag_reply(cat({{0x35, 0x01}, kPage}))}, at88_read,
                  TAGPORT_E_WRONG_ECHO, {}},
        ShapeCase{"answer_length_1", {cat({{0, 0, 0, 1, kReadId3}})}, at88_read, TAGPORT_E_REPLY_TOO_SHORT, {}},
        ShapeCase{"answer_length_17", {cat({{0, 0, 0, 17, kReadId3, 0x01}, counting(14)})}, at88_read,
                  TAGPORT_E_REPLY_TOO_LONG, {}},
        ShapeCase{"answer_runs_past_the_reply", {cat({{0, 0, 0, 10, kReadId3, 0x01}, {1, 2}})}, at88_read,
                  TAGPORT_E_REPLY_TOO_SHORT, {}},
        ShapeCase{"reply_without_length", {{0, 0, 0}}, at88_read, TAGPORT_E_REPLY_TOO_SHORT, {}},
        ShapeCase{"reply_of_21_bytes", {cat({{0, 0, 0, 10, kReadId3, 0x01}, counting(15)})}, at88_read,
                  TAGPORT_E_REPLY_TOO_LONG, {}},
        ShapeCase{"write_status_0x20_is_done", {tag_reply({kWriteId3, 0x20})}, at88_write, 0, {}},
        ShapeCase{"write_status_0x21_is_returned", {tag_reply({kWriteId3, 0x21})}, at88_write, 0x21, {}},
        ShapeCase{"write_not_echoed", {tag_reply({0x43, 0x00})}, at88_write, TAGPORT_E_WRONG_ECHO, {}},
        ShapeCase{"deselect_identifier_0x13",
                  {tag_reply({0x3A, 0x00})},
                  [](std::int32_t h, std::uint8_t*) { return at88rf020_deselect(h, 0x13); }, 0, {}}),
    case_name<ShapeCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Srix4k, ReplyShape,
    ::testing::Values(
        ShapeCase{"select_other_chip", {{0x5B}}, [](std::int32_t h, std::uint8_t*) { return srix4k_select(h, 0x5A); },
                  TAGPORT_E_SRIX4K_SELECT, {}},
        ShapeCase{"select_empty_reply", {{}}, [](std::int32_t h, std::uint8_t*) { return srix4k_select(h, 0x00); },
                  TAGPORT_E_REPLY_TOO_SHORT, {}},
        ShapeCase{"read_short_reply_refused", {{0x11, 0x22}},
                  [](std::int32_t h, std::uint8_t* out) { return srix4k_read(h, 7, out); }, TAGPORT_E_REPLY_TOO_SHORT,
                  {}},
        ShapeCase{"read_fills_the_room", {counting(20)},
                  [](std::int32_t h, std::uint8_t* out) { return srix4k_read(h, 7, out); }, 0, counting(4)},
        ShapeCase{"read_past_the_room", {counting(21)},
                  [](std::int32_t h, std::uint8_t* out) { return srix4k_read(h, 7, out); }, TAGPORT_E_REPLY_TOO_LONG,
                  {}},
        ShapeCase{"completion_past_the_room", {counting(21)},
                  [](std::int32_t h, std::uint8_t*) { return srix4k_completion(h); }, TAGPORT_E_REPLY_TOO_LONG, {}}),
    case_name<ShapeCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    At080, ReplyShape,
    ::testing::Values(
        ShapeCase{"authen_not_echoed", {{0x74}},
                  [](std::int32_t h, std::uint8_t*) { return at080_authen(h, 1, 0, counting(8).data()); },
                  TAGPORT_E_AT080_AUTHEN, {}},
        ShapeCase{"write_not_echoed", {{0x00}},
                  [](std::int32_t h, std::uint8_t*) { return at080_write(h, 1, counting(16).data()); },
                  TAGPORT_E_AT080_WRITE, {}},
        ShapeCase{"commit_echo_past_the_room", {{0x7B, 0, 0, 0, 0, 0}},
                  [](std::int32_t h, std::uint8_t*) { return at080_commit(h); }, TAGPORT_E_REPLY_TOO_LONG, {}},
        ShapeCase{"write_key_echo_in_ten_bytes", {cat({{0x7D}, counting(9)})},
                  [](std::int32_t h, std::uint8_t*) { return at080_write_key(h, 0, counting(4).data()); }, 0, {}},
        ShapeCase{"read_seventeen_bytes", {counting(17)},
                  [](std::int32_t h, std::uint8_t* out) { return at080_read(h, 1, out); }, 0, counting(16)},
        ShapeCase{"read_eighteen_bytes", {counting(18)},
                  [](std::int32_t h, std::uint8_t* out) { return at080_read(h, 1, out); }, TAGPORT_E_REPLY_TOO_LONG,
                  {}},
        // Unlike at080_decrement, no echo is looked for.
        ShapeCase{"common_decrement_copies_without_looking", {{0x00, 0x01, 0x02, 0x03}},
                  [](std::int32_t h, std::uint8_t* out) { return at080_common_decrement(h, 1, 0, kPage.data(), out); },
                  0, {0x00, 0x01, 0x02, 0x03}},
        ShapeCase{"decrement_not_echoed", {{0x00, 0x01, 0x02, 0x03}},
                  [](std::int32_t h, std::uint8_t*) { return at080_decrement(h, 1, 0, kPage.data()); },
                  TAGPORT_E_AT080_DECREMENT, {}}),
    case_name<ShapeCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Peripherals, ReplyShape,
    ::testing::Values(
        ShapeCase{"at45db161b_read_of_the_count", {counting(8)},
                  [](std::int32_t h, std::uint8_t* out) { return AT45DB161B_Read(h, 0x1000, 8, out); }, 0,
                  counting(8)},
        ShapeCase{"at45db161b_read_short_of_the_count", {counting(5)},
                  [](std::int32_t h, std::uint8_t* out) { return AT45DB161B_Read(h, 0x1000, 8, out); },
                  TAGPORT_E_REPLY_TOO_SHORT, {}},
        ShapeCase{"at45db161b_read_past_the_count", {counting(9)},
                  [](std::int32_t h, std::uint8_t* out) { return AT45DB161B_Read(h, 0x1000, 8, out); },
                  TAGPORT_E_REPLY_TOO_LONG, {}},
        ShapeCase{"fm24c16_read_past_the_count", {counting(5)},
                  [](std::int32_t h, std::uint8_t* out) { return FM24C16_Read(h, 0, 4, out); },
                  TAGPORT_E_REPLY_TOO_LONG, {}},
        ShapeCase{"gettime_past_seven", {counting(8)},
                  [](std::int32_t h, std::uint8_t* out) { return rf_gettime(h, out); }, TAGPORT_E_REPLY_TOO_LONG, {}},
        ShapeCase{"gettimehex", {{0x24, 0x01, 0x15, 0x12, 0x30, 0x45, 0x01}},
                  [](std::int32_t h, std::uint8_t* out) { return rf_gettimehex(h, reinterpret_cast<char*>(out)); }, 0,
                  {'2', '4', '0', '1', '1', '5', '1', '2', '3', '0', '4', '5', '0', '1'}},
        ShapeCase{"gettimehex_of_a_short_reply", {{0x24, 0x01}},
                  [](std::int32_t h, std::uint8_t* out) { return rf_gettimehex(h, reinterpret_cast<char*>(out)); },
                  TAGPORT_E_REPLY_TOO_SHORT, {}},
        // The key is the first two bytes; what follows is not looked at.
        ShapeCase{"keyboard_past_two", {{0x12, 0x34, 0x56}},
                  [](std::int32_t h, std::uint8_t* out) {
                    // The key is built from the first two reply bytes, first byte high, so 0x12
                    // 0x34 gives 0x1234. Splitting it back high byte first lets the row compare
                    // bytes, and the 0xEEEE start shows a key left unwritten.
                    std::uint16_t key = 0xEEEE;
                    const std::int16_t result = Get_Keyboard(h, &key);
                    out[0] = static_cast<std::uint8_t>(key >> 8);
                    out[1] = static_cast<std::uint8_t>(key);
                    return result;
                  },
                  0, {0x12, 0x34}},
        ShapeCase{"inputs_past_one", {{0x05, 0x06}},
                  [](std::int32_t h, std::uint8_t* out) { return IO_Input_Control(h, out); }, 0, {0x05}},
        ShapeCase{"card_state_past_one", {{0x02, 0x00, 0x00}},
                  [](std::int32_t h, std::uint8_t* out) { return FNK_CheckCard(h, out); }, 0, {0x02}},
        // The second piece comes back one byte short: the first stays read.
        ShapeCase{"eeprom_piece_short", {counting(40), counting(9)},
                  [](std::int32_t h, std::uint8_t* out) {
                    // Fifty bytes are read in pieces of 40 and 10. The second reply has only 9
                    // bytes, so the export fails with TAGPORT_E_REPLY_TOO_SHORT after the first
                    // piece is already in place.
                    std::array<std::uint8_t, 50> data;
                    data.fill(0xEE);
                    const std::int16_t result = rf_srd_eeprom(h, 0, 50, data.data());
                    // Bytes 38 to 41 straddle the two pieces: the first two hold the end of the
                    // first reply, and the last two stay 0xEE.
                    std::copy_n(data.begin() + 38, 4, out);
                    return result;
                  },
                  TAGPORT_E_REPLY_TOO_SHORT, {0xC6, 0xC7, 0xEE, 0xEE}},
        ShapeCase{"eeprom_piece_long", {counting(11)},
                  [](std::int32_t h, std::uint8_t* out) { return rf_srd_eeprom(h, 0, 10, out); },
                  TAGPORT_E_REPLY_TOO_LONG, {}}),
    case_name<ShapeCase>);
// clang-format on

}  // namespace
}  // namespace tagport_test
