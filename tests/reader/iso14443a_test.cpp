// SPDX-License-Identifier: MIT
// The card commands against the simulated reader and its demo card, on both
// links: what each export sends, what comes back into the caller's buffer,
// and what the reader refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "keyload_tables.h"
#include "rig.h"
#include "tagport.h"
#include "testing.h"

namespace reader_test {
namespace {

// The same six bytes as kDemoKey, written as lowercase hex text for rf_load_key_hex. prepare and
// the desk sequence load key (0, 1) from this text.
constexpr char kDemoKeyText[] = "1f8e2d7c6b5a";
const Bytes kDemoKey = {0x1f, 0x8e, 0x2d, 0x7c, 0x6b, 0x5a};
// The UID in the byte order that Select puts in its payload and that rf_anticoll_level copies out.
// demo_serial() is the 32-bit form that rf_select and rf_anticoll use.
const Bytes kDemoUidBytes = {0x3A, 0x5C, 0x71, 0x9E};

// The session state that prepare builds before a row's call. Each later value adds steps on top of
// finding the card, except Halted, which selects and then halts.
enum class Setup { None, Card, KeyAndCard, Authenticated, Halted };

// Builds the state through the library's own exports, so a broken export also breaks the setup.
// ASSERT_EQ in a void helper only returns from prepare on failure; the test body still runs and
// reports what follows.
void prepare(std::int32_t handle, Setup setup) {
  std::uint32_t serial = 0;
  switch (setup) {
    case Setup::None: return;
    // Mode 1 makes rf_card request, anticollide and select. The serial is discarded because the
    // rows only need the card's state.
    case Setup::Card: ASSERT_EQ(rf_card(handle, 1, &serial), 0); return;
    case Setup::KeyAndCard:
      ASSERT_EQ(rf_load_key_hex(handle, 0, 1, kDemoKeyText), 0);
      ASSERT_EQ(rf_card(handle, 1, &serial), 0);
      return;
    // Order matters: the key for (0, 1) must be loaded and the card selected before
    // rf_authentication can succeed.
    case Setup::Authenticated:
      ASSERT_EQ(rf_load_key_hex(handle, 0, 1, kDemoKeyText), 0);
      ASSERT_EQ(rf_card(handle, 1, &serial), 0);
      ASSERT_EQ(rf_authentication(handle, 0, 1), 0);
      return;
    // The card is selected first because rf_halt with nothing selected returns kNoCard, as
    // HaltNothingSelected shows.
    case Setup::Halted:
      ASSERT_EQ(rf_card(handle, 1, &serial), 0);
      ASSERT_EQ(rf_halt(handle), 0);
      return;
  }
}

// Concatenates byte vectors in order. The tables use it to build expected payloads from fixed
// bytes, a key-table row and the key.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Copies the load-key table row of the given reader mode and sector. The load-key payload carries
// this row, so the expectations follow the table instead of spelling out its bytes.
Bytes row_of(std::uint32_t reader_mode, int sector) {
  const auto& row = tagport::key_load_table(reader_mode)[static_cast<std::size_t>(sector)];
  return {row.begin(), row.end()};
}

// Builds a 16-byte block with the text at its start and zeros after it. std::copy does no bounds
// check, so callers keep the text to 16 characters or fewer.
Bytes block_text(std::string_view text) {
  Bytes block(16, 0);
  std::copy(text.begin(), text.end(), block.begin());
  return block;
}

// One row: the state to build, and a call that also checks its outputs. It then gives the status
// that call must return and the command byte and payload of the last frame sent. after, when set,
// inspects the simulated model once the call is done.
struct CommandCase {
  std::string name;
  Setup setup;
  std::function<std::int16_t(std::int32_t)> call;  // also checks what it got back
  std::int16_t status;
  std::uint8_t command;
  Bytes payload;
  std::function<void(Rig&)> after = nullptr;
};

// gtest calls this to print a row, so failure messages show the row's name rather than its raw
// bytes.
void PrintTo(const CommandCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const CommandCase kCommands[] = {
    {"GetStatus", Setup::None,
     [](std::int32_t h) {
       // Every byte is pre-filled with 0xA5 to show which bytes the call writes. The 11 characters
       // and their terminator fill indexes 0 to 11, so index 12 must still hold 0xA5.
       std::array<std::uint8_t, 20> status;
       status.fill(0xA5);
       const auto result = rf_get_status(h, status.data());
       // The std::string constructor stops at the first zero, so this also checks that the
       // terminator follows the eleventh character.
       EXPECT_EQ(std::string(reinterpret_cast<const char*>(status.data())), "TAGSIM V1.0");
       EXPECT_EQ(status[12], 0xA5);
       return result;
     },
     0, 0x4F, {}},
    {"Reset300", Setup::None, [](std::int32_t h) { return rf_reset(h, 300); }, 0, 0x4E, {0x2C, 0x01},
     [](Rig& rig) { EXPECT_EQ(rig.model().last_reset_time(), (std::array<std::uint8_t, 2>{0x2C, 0x01})); }},
    {"Config", Setup::None, [](std::int32_t h) { return rf_config(h, 0x12, 0x34); }, 0, 0x52, {0x12, 0x34},
     [](Rig& rig) { EXPECT_EQ(rig.model().config(), (std::array<std::uint8_t, 2>{0x12, 0x34})); }},
    {"RequestIdle", Setup::None,
     [](std::int32_t h) {
       // The demo card answers the request with 04 00. The table expects mode 0x26 to reach the
       // frame as payload byte 0x00.
       std::uint8_t answer[2] = {};
       const auto result = rf_request(h, 0x26, answer);
       EXPECT_EQ(answer[0], 0x04);
       EXPECT_EQ(answer[1], 0x00);
       return result;
     },
     0, 0x41, {0x00}},
    {"RequestStd", Setup::None,
     [](std::int32_t h) {
       // Only the frame is checked here: command 0x2F with payload 0x01. The answer bytes are not
       // looked at.
       std::uint8_t answer[2] = {};
       return rf_request_std(h, 0x53, answer);
     },
     0, 0x2F, {0x01}},
    {"RequestIdleSkipsHaltedCard", Setup::Halted,
     [](std::int32_t h) {
       // A halted card ignores this request: the call returns 1 and answer[0] keeps 0xEE, so
       // nothing was copied.
       std::uint8_t answer[2] = {0xEE, 0xEE};
       const auto result = rf_request(h, 0, answer);
       EXPECT_EQ(answer[0], 0xEE);
       return result;
     },
     1, 0x41, {0x00}},
    {"RequestAllWakesHaltedCard", Setup::Halted,
     [](std::int32_t h) {
       // Mode 1 goes out as payload 0x01 and reaches the halted card too, so the call returns 0.
       std::uint8_t answer[2] = {};
       return rf_request(h, 1, answer);
     },
     0, 0x41, {0x01}},
    {"Anticoll", Setup::None,
     [](std::int32_t h) {
       // Anticollision runs after a request, as rf_card does. Its frame is 0x42 with five zero
       // bytes, and the serial that comes back equals demo_serial().
       std::uint8_t answer[2];
       EXPECT_EQ(rf_request(h, 0, answer), 0);
       std::uint32_t serial = 0;
       const auto result = rf_anticoll(h, 0, &serial);
       EXPECT_EQ(serial, demo_serial());
       return result;
     },
     0, 0x42, {0, 0, 0, 0, 0}},
    {"AnticollLevel", Setup::None,
     [](std::int32_t h) {
       // Level 1 fills four bytes, which must match kDemoUidBytes byte for byte.
       std::uint8_t answer[2];
       EXPECT_EQ(rf_request(h, 0, answer), 0);
       std::uint8_t part[4] = {};
       const auto result = rf_anticoll_level(h, 1, part);
       EXPECT_EQ(Bytes(part, part + 4), kDemoUidBytes);
       return result;
     },
     0, 0x58, {0x01}},
    {"Select", Setup::None,
     [](std::int32_t h) {
       // The 32-bit serial goes out as the four bytes of kDemoUidBytes, and size comes back as
       // 0x08.
       std::uint8_t answer[2];
       EXPECT_EQ(rf_request(h, 0, answer), 0);
       std::uint8_t size = 0;
       const auto result = rf_select(h, demo_serial(), &size);
       EXPECT_EQ(size, 0x08);
       return result;
     },
     0, 0x43, kDemoUidBytes},
    {"Select2", Setup::None,
     [](std::int32_t h) {
       // Takes the UID as a byte pointer instead of a serial and sends the same four bytes under
       // command 0x59. size is not checked.
       std::uint8_t answer[2];
       EXPECT_EQ(rf_request(h, 0, answer), 0);
       std::uint8_t size = 0;
       return rf_select_2(h, kDemoUidBytes.data(), &size);
     },
     0, 0x59, kDemoUidBytes},
    {"SelectWithoutRequest", Setup::None,
     [](std::int32_t h) {
       // With no request first, select returns 1 and size keeps its 0xEE marker. The frame is
       // still sent, as the expected payload shows.
       std::uint8_t size = 0xEE;
       const auto result = rf_select(h, demo_serial(), &size);
       EXPECT_EQ(size, 0xEE);
       return result;
     },
     1, 0x43, kDemoUidBytes},
    {"LoadKey", Setup::None, [](std::int32_t h) { return rf_load_key(h, 0, 1, kDemoKey.data()); }, 0, 0x4C,
     cat({{0x00, 0x01}, row_of(0, 1), {0, 0}, kDemoKey, {0, 0}}),
     [](Rig& rig) { EXPECT_EQ(rig.model().loaded_key(0, 1), tagsim::kDemoKeyA); }},
    {"LoadKeyReaderMode1", Setup::None,
     [](std::int32_t h) {
       // Set_Reader_Mode takes no handle and returns 1 here. The load-key frame then carries key
       // type 4, sector 15 and the mode-1 table row for sector 15.
       EXPECT_EQ(Set_Reader_Mode(1), 1);
       return rf_load_key(h, 4, 15, kDemoKey.data());
     },
     0, 0x4C, cat({{0x04, 0x0F}, row_of(1, 15), {0, 0}, kDemoKey, {0, 0}})},
    {"LoadKeyHexUpperCase", Setup::None, [](std::int32_t h) { return rf_load_key_hex(h, 0, 1, "1F8E2D7C6B5A"); },
     0, 0x4C, cat({{0x00, 0x01}, row_of(0, 1), {0, 0}, kDemoKey, {0, 0}})},
    {"LoadKeyHexLowerCase", Setup::None, [](std::int32_t h) { return rf_load_key_hex(h, 0, 1, "1f8e2d7c6b5a"); },
     0, 0x4C, cat({{0x00, 0x01}, row_of(0, 1), {0, 0}, kDemoKey, {0, 0}})},
    {"Authentication", Setup::KeyAndCard, [](std::int32_t h) { return rf_authentication(h, 0, 1); }, 0, 0x44,
     {0x00, 0x01}},
    {"AuthenticationModeSevenIsSent", Setup::Card, [](std::int32_t h) { return rf_authentication(h, 7, 1); },
     tagsim::status::kBadArgument, 0x44, {0x07, 0x01}},
    {"AuthenticationWrongKey", Setup::Card,
     [](std::int32_t h) {
       // An all-FF key is loaded into slot (0, 1), so authenticating with it against the demo card
       // returns kAuthFailed.
       EXPECT_EQ(rf_load_key_hex(h, 0, 1, "FFFFFFFFFFFF"), 0);
       return rf_authentication(h, 0, 1);
     },
     tagsim::status::kAuthFailed, 0x44, {0x00, 0x01}},
    {"AuthenticationNoCard", Setup::None, [](std::int32_t h) { return rf_authentication(h, 0, 1); },
     tagsim::status::kNoCard, 0x44, {0x00, 0x01}},
    {"Authentication2", Setup::KeyAndCard, [](std::int32_t h) { return rf_authentication_2(h, 0, 1, 1); }, 0,
     0x56, {0x00, 0x01, 0x01}},
    {"AuthenticationKey", Setup::Card,
     [](std::int32_t h) { return rf_authentication_key(h, 0, 1, kDemoKey.data()); }, 0, 0x5F,
     cat({{0x00, 0x01}, kDemoKey})},
    {"Read", Setup::Authenticated,
     [](std::int32_t h) {
       // Block 4 of the demo card holds this text. The desk sequence reads the same block.
       std::uint8_t data[16] = {};
       const auto result = rf_read(h, 4, data);
       EXPECT_EQ(Bytes(data, data + 16), block_text("  20240617 "));
       return result;
     },
     0, 0x46, {0x04}},
    {"ReadTrailerHidesKeyA", Setup::Authenticated,
     [](std::int32_t h) {
       // Reading the trailer gives zeros in the six key A positions. Bytes 6 to 9 come through and
       // the last six bytes are zero.
       std::uint8_t data[16];
       const auto result = rf_read(h, 7, data);
       EXPECT_EQ(tagsim::hex(std::span(data, 16)), "00 00 00 00 00 00 FF 07 80 69 00 00 00 00 00 00");
       return result;
     },
     0, 0x46, {0x07}},
    {"ReadWithoutAuthentication", Setup::Card,
     [](std::int32_t h) {
       // The card is selected but not authenticated, so rf_read returns kNotAuthenticated.
       std::uint8_t data[16];
       return rf_read(h, 4, data);
     },
     tagsim::status::kNotAuthenticated, 0x46, {0x04}},
    {"ReadOtherSector", Setup::Authenticated,
     [](std::int32_t h) {
       // Authenticating sector 1 covers blocks 4 to 7 in these rows. Block 8 lies outside it and
       // is refused the same way as an unauthenticated read.
       std::uint8_t data[16];
       return rf_read(h, 8, data);
     },
     tagsim::status::kNotAuthenticated, 0x46, {0x08}},
    {"Write", Setup::Authenticated,
     [](std::int32_t h) {
       // The frame is the block number followed by the 16 data bytes.
       const Bytes data = block_text("written");
       return rf_write(h, 6, data.data());
     },
     0, 0x47, cat({{0x06}, block_text("written")}),
     [](Rig& rig) {
       // std::equal reads 16 bytes from block(6), so the simulated block must hold at least that
       // many.
       const Bytes expected = block_text("written");
       const auto block = rig.model().card(tagsim::kDemoUid)->block(6);
       EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin()));
     }},
    {"WriteHex", Setup::Authenticated,
     [](std::int32_t h) { return rf_write_hex(h, 5, "00112233445566778899aabbccddeeff"); }, 0, 0x47,
     {0x05, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
    {"Halt", Setup::Card, [](std::int32_t h) { return rf_halt(h); }, 0, 0x45, {},
     [](Rig& rig) { EXPECT_EQ(rig.model().card(tagsim::kDemoUid)->state(), tagsim::Card::State::Halted); }},
    {"HaltNothingSelected", Setup::None, [](std::int32_t h) { return rf_halt(h); }, tagsim::status::kNoCard,
     0x45, {}},
    {"SetControlBit", Setup::None, [](std::int32_t h) { return rf_set_control_bit(h, 3); }, 0, 0x50, {0x03},
     [](Rig& rig) { EXPECT_EQ(rig.model().control_bits(), 0x08); }},
    {"ClrControlBit", Setup::None,
     [](std::int32_t h) {
       // The bit is set first so that clearing it visibly brings control_bits back to 0. Setting
       // bit 3 alone gives 0x08 (1 << 3).
       EXPECT_EQ(rf_set_control_bit(h, 3), 0);
       return rf_clr_control_bit(h, 3);
     },
     0, 0x51, {0x03}, [](Rig& rig) { EXPECT_EQ(rig.model().control_bits(), 0x00); }},
    {"Set485", Setup::None, [](std::int32_t h) { return rf_set_485(h, 1); }, 0, 0x38, {0x8C, 0x01, 0x01, 0x01},
     [](Rig& rig) { EXPECT_EQ(rig.model().memory(0x18C, 1), Bytes{0x01}); }},
    {"SetPort", Setup::None, [](std::int32_t h) { return rf_setport(h, 0x5A); }, 0, 0x54, {0x5A},
     [](Rig& rig) { EXPECT_EQ(rig.model().port(), 0x5A); }},
    {"GetPort", Setup::None,
     [](std::int32_t h) {
       // The port set first is the value rf_getport must read back into value.
       EXPECT_EQ(rf_setport(h, 0x5A), 0);
       std::uint8_t value = 0;
       const auto result = rf_getport(h, &value);
       EXPECT_EQ(value, 0x5A);
       return result;
     },
     0, 0x55, {}},
};
// clang-format on

class Commands : public ::testing::TestWithParam<std::tuple<Link, CommandCase>> {};

// Runs one row on one link. prepare builds the state, and the row's call runs on the rig's handle.
// Then the status, the last frame's command and payload, and any after check are compared.
TEST_P(Commands, SentAndAnswered) {
  const auto& [link, row] = GetParam();
  Rig rig(link);
  prepare(rig.handle(), row.setup);
  rig.forget();
  EXPECT_EQ(row.call(rig.handle()), row.status);
  rig.expect_last(row.command, row.payload);
  if (row.after) row.after(rig);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, Commands,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Hid),
                                            ::testing::ValuesIn(kCommands)),
                         [](const auto& row_info) {
                           // Test names join the link name and the row name, so each row appears
                           // once per link.
                           return link_name(std::get<0>(row_info.param)) + std::get<1>(row_info.param).name;
                         });
// clang-format on

class CardReading : public ::testing::TestWithParam<Link> {};

// What the desk program does with a member card, frame by frame.
TEST_P(CardReading, MemberCardAsTheDeskReadsIt) {
  // Walks the order a desk reader uses: load key, find card, authenticate, read blocks 4 and 5,
  // halt, reset. The values are checked at the end together with the command bytes of every frame.
  Rig rig(GetParam());
  const std::int32_t h = rig.handle();
  std::uint32_t serial = 0;
  std::uint8_t number[16] = {};
  std::uint8_t password[16] = {};
  ASSERT_EQ(rf_load_key_hex(h, 0, 1, kDemoKeyText), 0);
  ASSERT_EQ(rf_card(h, 1, &serial), 0);
  ASSERT_EQ(rf_authentication(h, 0, 1), 0);
  ASSERT_EQ(rf_read(h, 4, number), 0);
  ASSERT_EQ(rf_read(h, 5, password), 0);
  // After a block read, last_reply_length counts the 16 data bytes.
  EXPECT_EQ(tagport::testing::state().last_reply_length, 16);
  EXPECT_EQ(rf_halt(h), 0);
  EXPECT_EQ(rf_reset(h, 10), 0);

  EXPECT_EQ(serial, demo_serial());
  EXPECT_EQ(Bytes(number, number + 16), block_text("  20240617 "));
  EXPECT_EQ(Bytes(password, password + 16), block_text("8812"));
  EXPECT_EQ(tagport::testing::state().last_reply_length, 0);  // halt and reset answer no data

  // rf_card accounts for three frames (41 request, 42 anticollision, 43 select). That gives nine
  // frames for the seven calls.
  std::string commands;
  for (const auto& frame : rig.exchanges()) commands += tagsim::hex(std::span(&frame.command, 1)) + " ";
  EXPECT_EQ(commands, "4C 41 42 43 44 46 46 45 4E ");
  // The reset time goes out as two bytes, low byte first: 10 gives 0A 00, as 300 gives 2C 01 in
  // Reset300.
  EXPECT_EQ(tagsim::hex(rig.last().payload), "0A 00");
}

TEST_P(CardReading, NoCardGivesTheRequestStatusAndLeavesTheSerial) {
  // With no cards in the field, rf_card stops after its request frame. It returns kNoCard and
  // leaves the caller's serial as it was.
  Rig rig(GetParam(), {.cards = {}});
  std::uint32_t serial = 0xDEADBEEF;
  EXPECT_EQ(rf_card(rig.handle(), 1, &serial), tagsim::status::kNoCard);
  EXPECT_EQ(serial, 0xDEADBEEFu);
  const auto frames = rig.exchanges();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].command, 0x41);
}

// Two cards in the field: anticollision settles on the lowest UID.
TEST_P(CardReading, TwoCardsTheLowestUidIsSelected) {
  // This UID sorts below the demo card's. After rf_card it is Active and the demo card stays
  // Ready.
  tagsim::Card low({0x01, 0x00, 0x00, 0x07});
  Rig rig(GetParam(), {.cards = {tagsim::demo_card(), low}});
  std::uint32_t serial = 0;
  EXPECT_EQ(rf_card(rig.handle(), 1, &serial), 0);
  std::uint32_t expected = 0;
  // The expected serial is the four UID bytes read in host byte order through memcpy, matching how
  // the serial is compared.
  std::memcpy(&expected, low.uid().data(), 4);
  EXPECT_EQ(serial, expected);
  EXPECT_EQ(rig.model().card(low.uid())->state(), tagsim::Card::State::Active);
  EXPECT_EQ(rig.model().card(tagsim::kDemoUid)->state(), tagsim::Card::State::Ready);
}

TEST_P(CardReading, ReadHexGivesUpperCaseText) {
  Rig rig(GetParam());
  // The lowercase source bytes 0x3c and 0xde show that rf_read_hex writes upper-case digits.
  const tagsim::Block block = {0x00, 0xAB, 0x10, 0x3c, 0xFF, 0x01, 0x02, 0x03,
                               0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xde, 0x7f};
  rig.model().update_card(tagsim::kDemoUid, [&](tagsim::Card& card) { card.set_block(4, block); });
  prepare(rig.handle(), Setup::Authenticated);
  // 32 hex digits plus a terminator fill indexes 0 to 32, so index 33 must keep its '#'.
  std::array<char, 40> text;
  text.fill('#');
  ASSERT_EQ(rf_read_hex(rig.handle(), 4, text.data()), 0);
  EXPECT_STREQ(text.data(), "00AB103CFF010203040506070809DE7F");
  EXPECT_EQ(text[33], '#');
}

TEST_P(CardReading, ReadHexLeavesTheTextOnFailure) {
  Rig rig(GetParam());
  // The card is only selected, so the read is refused. The text gets no digits and no terminator.
  prepare(rig.handle(), Setup::Card);
  std::array<char, 40> text;
  text.fill('#');
  EXPECT_EQ(rf_read_hex(rig.handle(), 4, text.data()), tagsim::status::kNotAuthenticated);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '#'; }));
}

TEST_P(CardReading, CheckWriteComparesTheBlock) {
  Rig rig(GetParam());
  // rf_check_write does its own request, select, authenticate and read, so only the key has to be
  // loaded beforehand.
  ASSERT_EQ(rf_load_key_hex(rig.handle(), 0, 1, kDemoKeyText), 0);
  Bytes expected = block_text("8812");
  // Block 5 holds "8812" followed by zeros. Setting the last byte to 0x01 makes the comparison
  // fail with -82.
  EXPECT_EQ(rf_check_write(rig.handle(), demo_serial(), 0, 5, expected.data()), 0);
  expected[15] = 0x01;
  EXPECT_EQ(rf_check_write(rig.handle(), demo_serial(), 0, 5, expected.data()), -82);
  // The same 16 bytes written as hex text: 38 38 31 32 are the characters of "8812", followed by
  // twelve zero bytes.
  EXPECT_EQ(rf_check_writehex(rig.handle(), demo_serial(), 0, 5, "38383132000000000000000000000000"), 0);
  // request (mode 1), select, authenticate, read: no anticollision.
  std::string commands;
  // Frame 0 is the key load, and frames 1 to 4 are the first rf_check_write's steps.
  const auto frames = rig.exchanges();
  ASSERT_GE(frames.size(), 5u);
  for (std::size_t i = 1; i < 5; ++i) commands += tagsim::hex(std::span(&frames[i].command, 1)) + " ";
  EXPECT_EQ(commands, "41 43 44 46 ");
  // The request carries mode 01, and the authentication carries key type 0 and sector 1.
  EXPECT_EQ(tagsim::hex(frames[1].payload), "01");
  EXPECT_EQ(tagsim::hex(frames[3].payload), "00 01");
}

TEST_P(CardReading, CheckWriteReturnsTheFailingStep) {
  Rig rig(GetParam());
  const Bytes expected = block_text("8812");
  // No key loaded for (0, 1): the authentication step fails.
  EXPECT_EQ(rf_check_write(rig.handle(), demo_serial(), 0, 5, expected.data()), tagsim::status::kAuthFailed);
}

// A refusal copies nothing and keeps the last reply length.
TEST_P(CardReading, RefusalLeavesBufferAndReplyLength) {
  Rig rig(GetParam());
  // The status text plus its terminator is 12 bytes, which sets last_reply_length to 12.
  std::uint8_t status[20];
  ASSERT_EQ(rf_get_status(rig.handle(), status), 0);
  EXPECT_EQ(tagport::testing::state().last_reply_length, 12);
  // prepare(Card) ends with the select, whose one-byte answer replaces the 12.
  prepare(rig.handle(), Setup::Card);
  std::array<std::uint8_t, 16> data;
  data.fill(0xA5);
  EXPECT_EQ(rf_read(rig.handle(), 4, data.data()), tagsim::status::kNotAuthenticated);
  EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0xA5; }));
  // rf_card's select answered 1 byte; the refused read changed nothing.
  EXPECT_EQ(tagport::testing::state().last_reply_length, 1);
}

TEST_P(CardReading, GetStatusZeroedWhenTheExchangeFails) {
  Rig rig(GetParam());
  // The fault depends on the link: serial loses its handshake and HID reports busy. Both make
  // rf_get_status return -17.
  usb_set_timeouts(30);
  rig.faults().set(GetParam() == Link::Serial ? tagsim::Fault::NoHandshake : tagsim::Fault::HidBusy);
  std::array<std::uint8_t, 24> status;
  status.fill(0xA5);
  EXPECT_EQ(rf_get_status(rig.handle(), status.data()), -17);
  // On failure the first 11 bytes, the length of the status text, are zeroed, and every byte from
  // index 11 on keeps 0xA5.
  for (std::size_t i = 0; i < status.size(); ++i) EXPECT_EQ(status[i], i < 11 ? 0x00 : 0xA5) << "byte " << i;
}

// Runs every CardReading test on both links, named by link.
INSTANTIATE_TEST_SUITE_P(Links, CardReading, ::testing::Values(Link::Serial, Link::Hid),
                         [](const auto& row_info) { return link_name(row_info.param); });

}  // namespace
}  // namespace reader_test
