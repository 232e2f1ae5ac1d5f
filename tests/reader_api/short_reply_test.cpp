// SPDX-License-Identifier: MIT
// Every export that passes reply data back, against a reader that answers
// one byte short, and with no data at all: the call is refused
// (TAGPORT_E_REPLY_TOO_SHORT, or the status the export gives a failed read),
// the caller's buffer stays as it was and no further command is sent. The
// shortest reply that is good still passes, also for the families whose
// replies vary in length. A scripted USB reader serves each row's replies.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "card_layout.h"
#include "case_name.h"
#include "scripted_reader.h"
#include "tagport.h"

namespace tagport_test {
namespace {

// A reply of the script: the reader's status and the data.
struct Step {
  // Implicit on purpose, so that a plain Bytes inside a braced row list, such as {kAtqa, kSerial},
  // becomes a Step with reader status 0 without spelling out Step for every reply.
  Step(Bytes reply_data) : data(std::move(reply_data)) {}  // NOLINT: most steps are data with status 0
  // Used where a step needs a reader status other than 0. For example, Step{1, {}} in the
  // rf_decrement_ml row answers one command with status 1 and no data.
  Step(std::uint8_t reader_status, Bytes reply_data) : status(reader_status), data(std::move(reply_data)) {}
  // Passed to reply_report together with the data. Every reply the fixture itself builds,
  // including the judged one in expect_refused, carries status 0.
  std::uint8_t status = 0;
  Bytes data;
};

// The output buffer every call gets: room for the largest area of the API.
constexpr std::size_t kBufferSize = 300;
// Before each call, every byte of the buffer is set to this value. After a refused call, each byte
// is compared against it, so any byte the export wrote shows up as a mismatch.
constexpr std::uint8_t kUntouched = 0xEE;
using Buffer = std::array<std::uint8_t, kBufferSize>;

// One row of the table. Its replies are queued in a fixed order: the before steps, then the judged
// step, then the after steps. So a good run reads before.size() + 1 + after.size() replies. Only
// the judged reply is ever cut short.
struct ShortCase {
  const char* name;
  // Each entry stands for one command and its reply. expect_refused therefore expects exactly this
  // many commands plus one to have been sent when the call gives up.
  std::vector<Step> before;  // the good replies of the steps before the one judged
  // OneByteShort drops the last byte of this. It must be non-empty in ShortReply rows. AnyLength
  // rows leave it empty, so their judged reply has no data.
  Bytes good;                // the shortest good reply of the judged step
  // These are queued even in the refused case. A call that went on after the refusal would find
  // replies waiting instead of timing out, and only the count of sent commands catches it.
  std::vector<Step> after;   // the good replies of the steps after it
  // Gets the reader handle and the 300-byte buffer. Rows without output ignore the pointer. Others
  // cast it to uint32_t*, uint16_t* or char*, which is why the buffers are declared alignas(8).
  std::function<std::int16_t(std::int32_t, std::uint8_t*)> call;
  // Compared in shortest_passes. One row expects 1 here: rf_inventory_sixteen_slots, which reports
  // that no card answered.
  std::int16_t passes = TAGPORT_OK;                  // what the call gives with the good replies
  // Compared in expect_refused. The value rows override it with TAGPORT_E_VALUE_READ.
  std::int16_t refused = TAGPORT_E_REPLY_TOO_SHORT;  // what it gives when the judged reply is short
};
TAGPORT_PRINT_ROW_AS_NAME(ShortCase)

class ShortReply : public HidReply, public ::testing::WithParamInterface<ShortCase> {
 protected:
  // Wraps each step with reply_report, using the step's status and data, and appends it to the
  // script's reply queue in row order.
  void queue(const std::vector<Step>& steps) {
    for (const Step& step : steps) script_->replies.push_back(reply_report(step.status, step.data));
  }

  // The judged step answers with `reply`: refused, nothing written, nothing more sent.
  void expect_refused(const Bytes& reply) {
    // The row this instantiation of the suite was created with.
    const ShortCase& row = GetParam();
    // Opens the scripted reader with a report length of 300 instead of the fixture's default of
    // 64. open_reader also sets the short timeouts that make a read past the queued replies fail
    // quickly.
    const std::int32_t handle = open_reader(300);
    // The before replies are all good, so the call must get past each of them and reach the judged
    // step.
    queue(row.before);
    // The judged reply always goes out with reader status 0. The refusal can then only come from
    // the length of the data, never from a status the reader reported.
    script_->replies.push_back(reply_report(0, reply));
    // Queued so that a call which ignored the short reply and went on would succeed in reading
    // further. The sent-command count below then exposes it.
    queue(row.after);
    alignas(8) Buffer buffer;
    // Reset on every run, so a byte seen unchanged afterwards was really left alone by this call.
    buffer.fill(kUntouched);
    EXPECT_EQ(row.call(handle, buffer.data()), row.refused);
    // ASSERT stops at the first changed byte and names its index, so a row that writes part of a
    // reply fails with one message rather than up to 300.
    for (std::size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << "byte " << i;
    // Counts the commands that reached the reader. For rf_card_select, before holds {kAtqa,
    // kSerial}, so exactly 3 commands may go out: request, anticollision and the select whose
    // reply was short.
    EXPECT_EQ(script_->sent.size(), row.before.size() + 1) << "commands sent after the refusal";
  }

  // With the good replies the call does what it is there for.
  void shortest_passes() {
    // Same setup as expect_refused, except that the judged step gets the row's good reply in full.
    const ShortCase& row = GetParam();
    const std::int32_t handle = open_reader(300);
    queue(row.before);
    // The inner braces build a vector of one Step from the good bytes through the implicit
    // constructor, so this reply also carries status 0.
    queue({row.good});
    queue(row.after);
    alignas(8) Buffer buffer;
    buffer.fill(kUntouched);
    // Only the return value is checked here. The buffer's contents are not compared with the
    // replies.
    EXPECT_EQ(row.call(handle, buffer.data()), row.passes);
    // Every queued reply, the after steps included, must have been read. This shows the good reply
    // really let the call run through to its end.
    EXPECT_TRUE(script_->replies.empty()) << "replies left unread";
  }
};

// Runs for every ShortReply row. It does not run for AnyLength rows, because a TEST_P belongs only
// to the suite class it names.
TEST_P(ShortReply, OneByteShortIsRefused) {
  const Bytes& good = GetParam().good;
  // Guards the end() - 1 below, which would be undefined on an empty vector. It also keeps rows
  // with an empty good reply out of this suite.
  ASSERT_FALSE(good.empty());
  // For example, rf_request's good reply kAtqa is {0x04, 0x00}, so the judged reply becomes
  // {0x04}.
  expect_refused(Bytes(good.begin(), good.end() - 1));
}

// The judged reply has status 0 and no data bytes at all.
TEST_P(ShortReply, NoDataIsRefused) { expect_refused({}); }

TEST_P(ShortReply, TheShortestGoodReplyPasses) { shortest_passes(); }

// Rows whose reply may be of any length, down to none (status texts, answers
// to reset, APDU answers).
class AnyLength : public ShortReply {};

// The only test the AnyLength suite runs. Each of its rows has an empty good reply, so
// shortest_passes queues a status-0 reply with no data and expects TAGPORT_OK.
TEST_P(AnyLength, NoDataPasses) { shortest_passes(); }

// ---- Arguments and replies the rows share ------------------------------------

const Bytes kAtqa = {0x04, 0x00};
// Four bytes. Used as the anticollision reply and, in the rf_select_2 row, as the serial number
// passed in, so a reply of three bytes is one short.
const Bytes kSerial = {0x88, 0x04, 0xA1, 0xB2};
const Bytes kSak = {0x08};
// Stands for a command whose reply data the call does not use. As a step it still accounts for one
// command and one reply.
const Bytes kNothing = {};  // a discarded reply
// counting(16) gives 0xA0 + i for i = 0..15, that is A0 through AF. This is the same block the hex
// strings of the writehex rows spell out.
const Bytes kBlock = counting(16);
// Eight bytes, used wherever a row needs a key, a data block or a short command body to pass in.
const Bytes kKey = {1, 2, 3, 4, 5, 6, 7, 8};

// Converts the layout's composed value block into Bytes so it can serve as a reply. The increment
// and decrement rows queue it with the value before the change and then after it, for example 7
// and then 8 for an increment by 1.
Bytes value_block(std::uint32_t value, std::uint8_t block) {
  const auto composed = tagport::layout::compose_value_block(value, block);
  return Bytes(composed.begin(), composed.end());
}

// The same conversion for the short value format that rf_readval_ml and rf_decrement_ml read back.
Bytes short_value_block(std::uint16_t value) {
  const auto composed = tagport::layout::compose_short_value(value);
  return Bytes(composed.begin(), composed.end());
}

// Eight bytes, used as the UID inside the inventory and system-information replies.
const Bytes kUid = {0x21, 0x43, 0x65, 0x87, 0x01, 0x50, 0x04, 0xE0};
const Bytes kHead = {0, 0};             // the reader's two status bytes
// kHead followed by one more byte, three zero bytes in all. Vicinity replies that carry data put
// it after these.
const Bytes kDone = {0, 0, 0};          // and the card's flags
// A good reply in its own right: one byte per slot, all sixteen the same, for the inventory rows
// that ask over sixteen slots.
const Bytes kNoTags = Bytes(16, 0x20);  // sixteen slots without a card

// ---- Reader link and ISO 14443-A cards ---------------------------------------------

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cards, ShortReply,
    ::testing::Values(
        ShortCase{"rf_getport", {}, {0x5A}, {}, [](std::int32_t h, std::uint8_t* out) { return rf_getport(h, out); }},
        ShortCase{"rf_request", {}, kAtqa, {}, [](std::int32_t h, std::uint8_t* out) { return rf_request(h, 1, out); }},
        ShortCase{"rf_request_std", {}, kAtqa, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_request_std(h, 1, out); }},
        ShortCase{"rf_anticoll", {}, kSerial, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_anticoll(h, 0, reinterpret_cast<std::uint32_t*>(out)); }},
        ShortCase{"rf_anticoll_level", {}, kSerial, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_anticoll_level(h, 1, out); }},
        ShortCase{"rf_select", {}, kSak, {}, [](std::int32_t h, std::uint8_t* out) { return rf_select(h, 1, out); }},
        ShortCase{"rf_select_2", {}, kSak, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_select_2(h, kSerial.data(), out); }},
        ShortCase{"rf_read", {}, kBlock, {}, [](std::int32_t h, std::uint8_t* out) { return rf_read(h, 4, out); }},
        ShortCase{"rf_read_hex", {}, kBlock, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_read_hex(h, 4, reinterpret_cast<char*>(out)); }},
        ShortCase{"rf_card_request", {}, kAtqa, {kSerial, kSak},
                  [](std::int32_t h, std::uint8_t* out) { return rf_card(h, 1, reinterpret_cast<std::uint32_t*>(out)); }},
        ShortCase{"rf_card_anticoll", {kAtqa}, kSerial, {kSak},
                  [](std::int32_t h, std::uint8_t* out) { return rf_card(h, 1, reinterpret_cast<std::uint32_t*>(out)); }},
        ShortCase{"rf_card_select", {kAtqa, kSerial}, kSak, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_card(h, 1, reinterpret_cast<std::uint32_t*>(out)); }},
        ShortCase{"rf_check_write_read", {kAtqa, kSak, kNothing}, kBlock, {},
                  [](std::int32_t h, std::uint8_t*) { return rf_check_write(h, 1, 0, 4, kBlock.data()); }},
        ShortCase{"rf_check_writehex_select", {kAtqa}, kSak, {kNothing, kBlock},
                  [](std::int32_t h, std::uint8_t*) {
                    // The text is the hex of kBlock, and the after steps answer the read-back with
                    // kBlock. When the select reply is good, the comparison of written and read
                    // data can match.
                    return rf_check_writehex(h, 1, 0, 4, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
                  }}),
    case_name<ShortCase>);
// clang-format on

// ---- Value blocks and one-call operations -------------------------------------------
// A value function reports a block it could not read as TAGPORT_E_VALUE_READ.

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, ShortReply,
    ::testing::Values(
        ShortCase{"rf_readval", {}, value_block(100, 5), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_readval(h, 5, reinterpret_cast<std::uint32_t*>(out)); },
                  TAGPORT_OK, TAGPORT_E_VALUE_READ},
        ShortCase{"rf_increment", {}, value_block(100, 5), {kNothing, kNothing},
                  [](std::int32_t h, std::uint8_t*) { return rf_increment(h, 5, 1); }, TAGPORT_OK, TAGPORT_E_VALUE_READ},
        ShortCase{"rf_decrement", {}, value_block(100, 5), {kNothing, kNothing},
                  [](std::int32_t h, std::uint8_t*) { return rf_decrement(h, 5, 1); }, TAGPORT_OK, TAGPORT_E_VALUE_READ},
        ShortCase{"rf_readval_ml", {}, short_value_block(300), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_readval_ml(h, reinterpret_cast<std::uint16_t*>(out)); },
                  TAGPORT_OK, TAGPORT_E_VALUE_READ},
        // A reader that refuses the port query is told the slot: block 4 is read first.
        ShortCase{"rf_decrement_ml", {Step{1, {}}}, short_value_block(300), {kNothing},
                  [](std::int32_t h, std::uint8_t*) { return rf_decrement_ml(h, 1); }, TAGPORT_OK, TAGPORT_E_VALUE_READ},
        ShortCase{"rf_HL_authentication_anticoll", {kAtqa}, kSerial, {kSak, kNothing},
                  [](std::int32_t h, std::uint8_t*) { return rf_HL_authentication(h, 0, 0, 0, 1); }},
        ShortCase{"rf_HL_read_anticoll", {kAtqa}, kSerial, {kSak, kNothing, kBlock, kBlock, kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // The block data lands at the start of the buffer and the serial output at
                    // offset 24. The 8-aligned buffer keeps that uint32_t aligned.
                    return rf_HL_read(h, 0, 4, 0, out, reinterpret_cast<std::uint32_t*>(out + 24));
                  }},
        ShortCase{"rf_HL_read_second_read", {kAtqa, kSerial, kSak, kNothing, kBlock}, kBlock, {kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // Here the second block read is judged. When it is short, only the six
                    // commands for the before steps and this read may have gone out, and the
                    // trailing kNothing reply stays queued.
                    return rf_HL_read(h, 0, 4, 0, out, reinterpret_cast<std::uint32_t*>(out + 24));
                  }},
        ShortCase{"rf_HL_readhex_select", {kAtqa, kSerial}, kSak, {kNothing, kBlock, kBlock, kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // The hex text is written from the start of the buffer and the serial output
                    // at offset 40. Any write into either area after the refusal is caught by the
                    // byte check.
                    return rf_HL_readhex(h, 0, 4, 0, reinterpret_cast<char*>(out), reinterpret_cast<std::uint32_t*>(out + 40));
                  }},
        // A three-byte serial number stops the write before the card is selected.
        ShortCase{"rf_HL_write_anticoll", {kAtqa}, kSerial, {kSak, kNothing, kNothing, kBlock, kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // The serial output points into the buffer itself, so a serial number copied
                    // out of the short anticollision reply would change bytes the test checks.
                    return rf_HL_write(h, 0, 4, reinterpret_cast<std::uint32_t*>(out), kBlock.data());
                  }},
        ShortCase{"rf_HL_write_read_back", {kAtqa, kSerial, kSak, kNothing, kNothing}, kBlock, {kNothing},
                  [](std::int32_t h, std::uint8_t*) {
                    // A local serial keeps this row's output out of the checked buffer. The judged
                    // step is the read-back that follows the write.
                    std::uint32_t serial = 0;
                    // The read-back reply is kBlock, the same bytes that are written here.
                    return rf_HL_write(h, 0, 4, &serial, kBlock.data());
                  }},
        ShortCase{"rf_HL_writehex_anticoll", {kAtqa}, kSerial, {kSak, kNothing, kNothing, kBlock, kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // As in the rf_HL_write row, with the block given as the hex text of kBlock.
                    return rf_HL_writehex(h, 0, 4, reinterpret_cast<std::uint32_t*>(out), "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
                  }},
        ShortCase{"rf_HL_initval_anticoll", {kAtqa}, kSerial,
                  {kSak, kNothing, kNothing, kNothing, value_block(7, 5), value_block(7, 6), kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // After the anticollision come the select, three discarded replies, then value
                    // blocks with 7 at blocks 5 and 6, matching the value 7 passed here.
                    return rf_HL_initval(h, 0, 1, 7, reinterpret_cast<std::uint32_t*>(out));
                  }},
        ShortCase{"rf_HL_increment_anticoll", {kAtqa}, kSerial,
                  {kSak, kNothing, value_block(7, 5), value_block(7, 6), value_block(7, 5), kNothing, kNothing,
                   kNothing, kNothing, value_block(8, 5), value_block(8, 6), kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // Two uint32_t outputs, at offsets 0 and 8 of the buffer. The script's value
                    // reads move from 7 to 8, an increment by 1.
                    return rf_HL_increment(h, 0, 1, 1, 0, reinterpret_cast<std::uint32_t*>(out),
                                           reinterpret_cast<std::uint32_t*>(out + 8));
                  }},
        ShortCase{"rf_HL_decrement_primary", {kAtqa, kSerial, kSak, kNothing}, value_block(7, 5),
                  {value_block(7, 6), value_block(7, 5), kNothing, kNothing, kNothing, kNothing, value_block(6, 5),
                   value_block(6, 6), kNothing},
                  [](std::int32_t h, std::uint8_t* out) {
                    // The judged reply is the first value block read, after the card is selected
                    // and the discarded step. A short one makes the call give
                    // TAGPORT_E_VALUE_READ.
                    return rf_HL_decrement(h, 0, 1, 1, 0, reinterpret_cast<std::uint32_t*>(out),
                                           reinterpret_cast<std::uint32_t*>(out + 8));
                  },
                  TAGPORT_OK, TAGPORT_E_VALUE_READ}),
    case_name<ShortCase>);
// clang-format on

// ---- DES on the reader and the reader's peripherals -----------------------------------

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Peripherals, ShortReply,
    ::testing::Values(
        ShortCase{"des_op", {}, counting(8), {},
                  [](std::int32_t h, std::uint8_t* out) { return des_op(h, 0, kKey.data(), out); }},
        ShortCase{"rf_gettime", {}, counting(7), {}, [](std::int32_t h, std::uint8_t* out) { return rf_gettime(h, out); }},
        ShortCase{"rf_gettimehex", {}, counting(7), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_gettimehex(h, reinterpret_cast<char*>(out)); }},
        ShortCase{"rf_srd_eeprom", {}, counting(10), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_srd_eeprom(h, 100, 10, out); }},
        ShortCase{"rf_srd_snr", {}, counting(16), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_srd_snr(h, 16, out); }},
        ShortCase{"FM24C16_Read", {}, counting(4), {},
                  [](std::int32_t h, std::uint8_t* out) { return FM24C16_Read(h, 0x10, 4, out); }},
        ShortCase{"AT45DB161B_Read", {}, counting(8), {},
                  [](std::int32_t h, std::uint8_t* out) { return AT45DB161B_Read(h, 0x1000, 8, out); }},
        ShortCase{"Get_Keyboard", {}, {0x12, 0x34}, {},
                  [](std::int32_t h, std::uint8_t* out) { return Get_Keyboard(h, reinterpret_cast<std::uint16_t*>(out)); }},
        ShortCase{"IO_Input_Control", {}, {0x05}, {},
                  [](std::int32_t h, std::uint8_t* out) { return IO_Input_Control(h, out); }},
        ShortCase{"FNK_CheckCard", {}, {0x02}, {},
                  [](std::int32_t h, std::uint8_t* out) { return FNK_CheckCard(h, out); }}),
    case_name<ShortCase>);
// clang-format on

// ---- Processor cards: answers of any length, and the bytes read from them ---------------

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Processor, ShortReply,
    ::testing::Values(
        ShortCase{"rf_desfile_pps", {}, {0xD0}, {}, [](std::int32_t h, std::uint8_t*) { return rf_desfile_pps(h, 1); }},
        ShortCase{"TCL_Command_PPS", {}, {0xD0}, {}, [](std::int32_t h, std::uint8_t*) { return TCL_Command_PPS(h, 1); }},
        // The block header alone: an answer without data.
        ShortCase{"rf_desfile_trn_header_only", {}, {0x02}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_desfile_trn(h, 0x02, kKey.data(), 2, out, out + 260); }},
        ShortCase{"rf_sam_sel_trans", {}, counting(4), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_sam_sel_trans(h, 0, 2, kKey.data(), 4, out); }},
        ShortCase{"rf_haltb", {}, {0, 0, 0, 1, 0}, {}, [](std::int32_t h, std::uint8_t*) { return rf_haltb(h, 1); }},
        ShortCase{"rf_get_snr_block_0", {kAtqa, kSerial, kSak}, kBlock, {kBlock},
                  [](std::int32_t h, std::uint8_t* out) { return rf_get_snr(h, out); }},
        ShortCase{"SeekCard", {}, counting(4), {}, [](std::int32_t h, std::uint8_t* out) { return SeekCard(h, out); }},
        ShortCase{"open_card", {}, counting(5), {},
                  [](std::int32_t h, std::uint8_t* out) { return open_card(h, out, out + 8); }}),
    case_name<ShortCase>);
// clang-format on

// ---- Vicinity cards: lengths the request chose, and the older time-slot set -------------

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Vicinity, ShortReply,
    ::testing::Values(
        ShortCase{"rf_read_mulblock", {}, cat({kHead, counting(8)}), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_read_mulblock(h, 0, 3, 2, nullptr, out); }},
        ShortCase{"rf_read_mulblock_with_security", {}, cat({kHead, counting(10)}), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_read_mulblock(h, 4, 3, 2, nullptr, out); }},
        ShortCase{"rf_read_mulblock_no_blocks", {}, kHead, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_read_mulblock(h, 0, 3, 0, nullptr, out); }},
        ShortCase{"rf_get_mulblock_security", {}, cat({kHead, {0, 1, 0}}), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_get_mulblock_security(h, 0, 3, 3, nullptr, out); }},
        ShortCase{"rf_write_single_block_read_back", {kDone}, cat({kHead, {0}, counting(4)}), {},
                  [](std::int32_t h, std::uint8_t*) {
                    // Built inside the lambda so the data stays alive for the call. It matches the
                    // counting(4) that the judged read-back reply returns after kHead and one
                    // byte.
                    const Bytes data = counting(4);
                    // The before step kDone answers the write itself. The judged step is the
                    // read-back that follows it.
                    return rf_write_single_block(h, 0, 3, nullptr, data.data());
                  }},
        ShortCase{"rf_alarm_EAS", {}, cat({kDone, counting(32)}), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_alarm_EAS(h, 0, out); }},
        ShortCase{"rf_inventory_one_slot", {}, cat({kDone, {0x11}, kUid}), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_inventory(h, 2, 0, out); }},
        // Sixteen slots without a card: status 1, nothing written.
        ShortCase{"rf_inventory_sixteen_slots", {}, kNoTags, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_inventory(h, 0, 0, out); }, 1},
        ShortCase{"rf_inventory_read_one_slot", {}, cat({kDone, counting(4)}), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_inventory_read(h, 2, 0, 0, 1, out); }},
        ShortCase{"rf_fast_inventory_read_sixteen_slots", {}, kNoTags, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_fast_inventory_read(h, 0, 0, 0, 1, out); }},
        ShortCase{"rf_get_sysinfo", {}, cat({kHead, {0x00}, kUid}), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_get_sysinfo(h, 0, nullptr, out); }},
        ShortCase{"rf_icode_config", {}, {0}, {}, [](std::int32_t h, std::uint8_t*) { return rf_icode_config(h, 1, 2); }},
        ShortCase{"rf_config_mode", {}, {0}, {}, [](std::int32_t h, std::uint8_t*) { return rf_config_mode(h, 0, 2); }},
        ShortCase{"rf_icode_get_info", {}, {0x12, 0, 1}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_icode_get_info(h, out); }},
        ShortCase{"rf_icode_set_port", {}, {5}, {}, [](std::int32_t h, std::uint8_t*) { return rf_icode_set_port(h, 5); }},
        ShortCase{"rf_icode_get_port", {}, {5}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_icode_get_port(h, out); }},
        ShortCase{"rf_icode_read_unselected", {}, counting(9), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_icode_read_unselected(h, 0, 0, 0, 2, out); }},
        ShortCase{"rf_icode_anticoll", {}, counting(8), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_icode_anticoll(h, 0, 0, out); }},
        ShortCase{"rf_icode_read", {}, counting(5), {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_icode_read(h, 0, 1, out); }},
        ShortCase{"rf_icode_write", {}, {0}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_icode_write(h, 0, 1, kKey.data(), kKey.data(), out); }},
        ShortCase{"rf_icode_halt", {}, {0}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_icode_halt(h, 0, kKey.data(), out); }},
        ShortCase{"rf_reset_quiet_bit", {}, {0}, {}, [](std::int32_t h, std::uint8_t*) { return rf_reset_quiet_bit(h); }},
        ShortCase{"rf_eas", {}, {0x01}, {}, [](std::int32_t h, std::uint8_t* out) { return rf_eas(h, out); }}),
    case_name<ShortCase>);
// clang-format on

// ---- Other tag families --------------------------------------------------------------

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tags, ShortReply,
    ::testing::Values(
        ShortCase{"at88rf020_read", {}, tag_reply(cat({{0x34, 0x01}, counting(8)})), {},
                  [](std::int32_t h, std::uint8_t* out) { return at88rf020_read(h, 3, 1, out); }},
        ShortCase{"at88rf020_write", {}, tag_reply({0x33, 0x00}), {},
                  [](std::int32_t h, std::uint8_t*) { return at88rf020_write(h, 3, 1, kKey.data()); }},
        ShortCase{"srix4k_poll", {}, {0x5A}, {}, [](std::int32_t h, std::uint8_t* out) { return srix4k_poll(h, out); }},
        ShortCase{"srix4k_select", {}, {0x5A}, {}, [](std::int32_t h, std::uint8_t*) { return srix4k_select(h, 0x5A); }},
        ShortCase{"srix4k_read", {}, counting(4), {},
                  [](std::int32_t h, std::uint8_t* out) { return srix4k_read(h, 7, out); }},
        ShortCase{"srix4k_getuid", {}, counting(8), {},
                  [](std::int32_t h, std::uint8_t* out) { return srix4k_getuid(h, out); }},
        ShortCase{"at080_request", {}, counting(4), {},
                  [](std::int32_t h, std::uint8_t* out) { return at080_request(h, out); }},
        ShortCase{"at080_authen", {}, {0x73}, {},
                  [](std::int32_t h, std::uint8_t*) { return at080_authen(h, 1, 0, kKey.data()); }},
        ShortCase{"at080_read", {}, counting(16), {},
                  [](std::int32_t h, std::uint8_t* out) { return at080_read(h, 1, out); }},
        ShortCase{"at080_write", {}, {0x75}, {},
                  [](std::int32_t h, std::uint8_t*) { return at080_write(h, 1, counting(16).data()); }},
        ShortCase{"at080_write_val", {}, {0x76}, {},
                  [](std::int32_t h, std::uint8_t*) { return at080_write_val(h, 1, 0, kKey.data()); }},
        ShortCase{"at080_read_val", {}, counting(4), {},
                  [](std::int32_t h, std::uint8_t* out) { return at080_read_val(h, 1, 0, out); }},
        ShortCase{"at080_decrement", {}, {0x78}, {},
                  [](std::int32_t h, std::uint8_t*) { return at080_decrement(h, 1, 0, kKey.data()); }},
        ShortCase{"at080_increment", {}, {0x79}, {},
                  [](std::int32_t h, std::uint8_t*) { return at080_increment(h, 1, 0, kKey.data()); }},
        ShortCase{"at080_common_decrement", {}, counting(4), {},
                  [](std::int32_t h, std::uint8_t* out) { return at080_common_decrement(h, 1, 0, kKey.data(), out); }},
        ShortCase{"at080_commit", {}, {0x7B}, {}, [](std::int32_t h, std::uint8_t*) { return at080_commit(h); }},
        ShortCase{"at080_halt", {}, {0x7C}, {}, [](std::int32_t h, std::uint8_t*) { return at080_halt(h); }},
        ShortCase{"at080_write_key", {}, {0x7D}, {},
                  [](std::int32_t h, std::uint8_t*) { return at080_write_key(h, 0, kKey.data()); }},
        ShortCase{"at080_write_afi", {}, {0x7E}, {},
                  [](std::int32_t h, std::uint8_t*) { return at080_write_afi(h, 1, 2, 3); }}),
    case_name<ShortCase>);
// clang-format on

// ---- Replies of any length ------------------------------------------------------------

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Whole, AnyLength,
    ::testing::Values(
        ShortCase{"rf_get_status", {}, {}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_get_status(h, out); }},
        ShortCase{"rf_pro_rst", {}, {}, {}, [](std::int32_t h, std::uint8_t* out) { return rf_pro_rst(h, out); }},
        ShortCase{"rf_pro_trn", {}, {}, {},
                  [](std::int32_t h, std::uint8_t* out) {
                    // Built inside the lambda so the bytes stay alive for the duration of the
                    // call. The reply is empty in this suite, so only the status is judged.
                    const Bytes apdu = {0, 0, 0, 2, 0x90, 0x00};
                    return rf_pro_trn(h, apdu.data(), out);
                  }},
        ShortCase{"rf_desfile_ats", {}, {}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_desfile_ats(h, 1, out); }},
        ShortCase{"rf_cpu_rst", {}, {}, {}, [](std::int32_t h, std::uint8_t* out) { return rf_cpu_rst(h, 0, out); }},
        ShortCase{"rf_sam_rst", {}, {}, {}, [](std::int32_t h, std::uint8_t* out) { return rf_sam_rst(h, 0, out); }},
        ShortCase{"rf_sam_sel_rst", {}, {}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_sam_sel_rst(h, 1, 0, out); }},
        ShortCase{"ARM_sam_sel_trn", {}, {}, {},
                  [](std::int32_t h, std::uint8_t* out) { return ARM_sam_sel_trn(h, 1, 2, kKey.data(), out); }},
        ShortCase{"rf_requestb", {}, {}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_requestb(h, 0, 0, 0, out); }},
        ShortCase{"rf_apdu_trn", {}, {}, {},
                  [](std::int32_t h, std::uint8_t* out) { return rf_apdu_trn(h, 0, 0, 0, 2, kKey.data(), out); }},
        ShortCase{"srix4k_completion", {}, {}, {},
                  [](std::int32_t h, std::uint8_t*) { return srix4k_completion(h); }}),
    case_name<ShortCase>);
// clang-format on

}  // namespace
}  // namespace tagport_test
