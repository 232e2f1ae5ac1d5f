// SPDX-License-Identifier: MIT
// The reader's own devices against the simulated reader, on both links:
// the frames each export sends, and what the display, clock, memories, LCD,
// keypad, I/O lines and card transport unit hold afterwards.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "family_case.h"
#include "tagport.h"
#include "tagsim/peripherals_family.h"
#include "testing.h"

namespace reader_test {
namespace {

// Table-driven tests of the reader's peripheral exports, each run over both the serial and the USB
// link. Each kCases row gives a name, an optional setup on the Rig, the call made with the handle,
// the result it must return, the frames the simulated reader must receive in order, and an
// optional check of the model afterwards; check_family_case runs one row on one link. Display
// calls first send the status query kStatusQuery (0x4F, no payload), whose reply text chooses
// between the eight-code form and the four-digit KELV form. Further tests cover overlong status
// texts, a failed status query and the simulator's state file across a restart.
const SentFrame kStatusQuery{0x4F, {}};

// Gives the simulator the KELV status text, which makes display calls use the four-digit form.
void kelv(Rig& rig) { rig.model().set_status_text(tagsim::kKelvStatusText); }

// Builds an after-check on the model's display text; the text is captured by value, so the check
// outlives the argument.
std::function<void(Rig&)> display_shows(std::string text) {
  return [text](Rig& rig) { EXPECT_EQ(rig.model().peripherals().display_text(), text); };
}

// The last byte is not compared by expect_time_near, and GetTime reads 0x01 back there although
// 0x00 was set.
const tagsim::ReaderTime kSetTime = {0x24, 0x01, 0x15, 0x12, 0x30, 0x45, 0x00};

// The clock runs: the seconds may have moved on by the time it is read.
void expect_time_near(std::span<const std::uint8_t> time, const tagsim::ReaderTime& set) {
  // The first five bytes must match exactly, and the sixth may be up to 3 higher: a set value of
  // 0x45 accepts 0x45 to 0x48.
  ASSERT_EQ(time.size(), 7u);
  EXPECT_EQ(tagsim::hex(time.first(5)), tagsim::hex(std::span(set).first(5)));
  EXPECT_GE(time[5], set[5]);
  EXPECT_LE(time[5], set[5] + 3);
}

// Counting bytes from 0x20; the write pieces below continue the sequence at 0x48 and 0x70, 40
// apart.
const Bytes kHundred = sequence_bytes(100, 0x20);

// clang-format off
const FamilyCase kCases[] = {
    {"Beep", nullptr, [](std::int32_t h) { return rf_beep(h, 300); }, 0, {{0x36, {0x2C, 0x01}}},
     [](Rig& rig) {
       // The payload 0x2C 0x01 is 300, low byte first, and the simulator counts one beep of that
       // length.
       EXPECT_EQ(rig.model().peripherals().beeps(), 1);
       EXPECT_EQ(rig.model().peripherals().last_beep_duration(), 300);
     }},
    {"DispSevenOnEightDigits", nullptr, [](std::int32_t h) { return rf_disp(h, 0, 7); }, 0,
     {kStatusQuery, {0x35, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x07}}}, display_shows("       7")},
    {"DispPoint2Of1234", nullptr, [](std::int32_t h) { return rf_disp(h, 2, 1234); }, 0,
     {kStatusQuery, {0x35, {0x0F, 0x0F, 0x0F, 0x0F, 0x01, 0x02, 0x83, 0x04}}}, display_shows("    123.4")},
    {"DispKelvPoint3Of123", kelv, [](std::int32_t h) { return rf_disp(h, 3, 123); }, 0,
     {kStatusQuery, {0x35, {0x04, 0x01, 0x23}}}, display_shows("01.23")},
    {"DispKelvPoint3Of1234", kelv, [](std::int32_t h) { return rf_disp(h, 3, 1234); }, 0,
     {kStatusQuery, {0x35, {0x04, 0x12, 0x34}}}, display_shows("12.34")},
    {"DispKelvTenThousandRefused", kelv, [](std::int32_t h) { return rf_disp(h, 0, 10000); }, TAGPORT_E_ARGUMENT,
     {kStatusQuery}},
    {"DispTenThousandOnEightDigits", nullptr, [](std::int32_t h) { return rf_disp(h, 0, 10000); }, 0,
     {kStatusQuery, {0x35, {0x0F, 0x0F, 0x0F, 0x0F, 0x0A, 0x00, 0x00, 0x00}}}, display_shows("    E000")},
    {"Disp8AsGiven", nullptr,
     [](std::int32_t h) {
       // Codes 0x10 and 0x0F both show as blanks and 0x11 as a minus, and a set 0x80 bit adds a
       // point after its digit (0x82 shows "2."). The rf_disp rows above use the same codes: 1234
       // with point 2 pads with 0x0F and sets 0x80 on the third digit for "123.4", and 10000
       // becomes 0x0A then three zeros, shown as E000.
       const Bytes codes = {0x11, 0x01, 0x82, 0x03, 0x10, 0x0F, 0x09, 0x80};
       return rf_disp8(h, 8, codes.data());
     },
     0, {kStatusQuery, {0x35, {0x11, 0x01, 0x82, 0x03, 0x10, 0x0F, 0x09, 0x80}}}, display_shows("-12.3  90.")},
    {"Disp8LengthSevenRefusedOnEightDigits", nullptr,
     [](std::int32_t h) {
       // A length of 7 is refused with an argument error after the status query, and no display
       // frame is sent.
       const Bytes codes(8, 0x01);
       return rf_disp8(h, 7, codes.data());
     },
     TAGPORT_E_ARGUMENT, {kStatusQuery}},
    {"Disp8KelvFirstFourCodes", kelv,
     [](std::int32_t h) {
       // The KELV form packs two digits per byte, 0x12 0x30 here. The rows above send 123 as 0x01
       // 0x23, displayed with its leading zero as 01.23, and refuse 10000 before any display
       // frame.
       const Bytes codes = {0x81, 0x02, 0x83, 0x0B, 0x05, 0x06, 0x07, 0x08};
       return rf_disp8(h, 8, codes.data());
     },
     0, {kStatusQuery, {0x35, {0x02, 0x12, 0x30}}}, display_shows("123.0")},
    // The caller's buffer holds eight codes; the four-digit display takes
    // the first four whatever the length says.
    {"Disp8KelvLengthTwoStillFourCodes", kelv,
     [](std::int32_t h) {
       // These four codes give the same frame and text as rf_disp(h, 3, 1234) on this display.
       const Bytes codes = {0x01, 0x82, 0x03, 0x04, 0x10, 0x10, 0x10, 0x10};
       return rf_disp8(h, 2, codes.data());
     },
     0, {kStatusQuery, {0x35, {0x04, 0x12, 0x34}}}, display_shows("12.34")},
    {"DispValMinusOnePointFive", nullptr, [](std::int32_t h) { return rf_disp_val(h, 4, "-1.5"); }, 0,
     {kStatusQuery, {0x35, {0x10, 0x10, 0x10, 0x10, 0x10, 0x11, 0x81, 0x05}}}, display_shows("     -1.5")},
    {"DispValEightDigits", nullptr, [](std::int32_t h) { return rf_disp_val(h, 8, "12345678"); }, 0,
     {kStatusQuery, {0x35, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}}}, display_shows("12345678")},
    // Right-aligned in eight codes, the text lies beyond the four digits of
    // this display: refused once the status query has shown the display.
    {"DispValKelvRefused", kelv, [](std::int32_t h) { return rf_disp_val(h, 4, "12.5"); }, TAGPORT_E_ARGUMENT,
     {kStatusQuery}},
    {"DispValKelvEightDigitsRefused", kelv, [](std::int32_t h) { return rf_disp_val(h, 8, "12345678"); },
     TAGPORT_E_ARGUMENT, {kStatusQuery}},
    {"GetTime", [](Rig& rig) { rig.model().peripherals().set_clock(kSetTime); },
     [](std::int32_t h) {
       // Eight bytes prefilled with 0xEE, so a write past the seven clock bytes would show in
       // time[7].
       std::array<std::uint8_t, 8> time;
       time.fill(0xEE);
       const std::int16_t result = rf_gettime(h, time.data());
       expect_time_near(std::span(time).first(7), kSetTime);
       EXPECT_EQ(time[6], 0x01);  // a Monday
       EXPECT_EQ(time[7], 0xEE);
       return result;
     },
     0, {{0x3A, {}}}},
    {"GetTimeHex", [](Rig& rig) { rig.model().peripherals().set_clock(kSetTime); },
     [](std::int32_t h) {
       // Fifteen characters prefilled with '#': the call writes fourteen hex characters and no
       // terminator. Characters 10 and 11 are the running seconds and stay unchecked; 12 and 13
       // repeat the 01 that GetTime reads.
       std::array<char, 15> text;
       text.fill('#');
       const std::int16_t result = rf_gettimehex(h, text.data());
       EXPECT_EQ(std::string(text.data(), 10), "2401151230");
       EXPECT_EQ(std::string(text.data() + 12, 2), "01");
       EXPECT_EQ(text[14], '#');
       return result;
     },
     0, {{0x3A, {}}}},
    {"SetTime",  nullptr,
     [](std::int32_t h) {
       // rf_settime sends the seven bytes unchanged as the 0x39 payload.
       const tagsim::ReaderTime time = {0x25, 0x12, 0x31, 0x23, 0x59, 0x30, 0x00};
       return rf_settime(h, time.data());
     },
     0, {{0x39, {0x25, 0x12, 0x31, 0x23, 0x59, 0x30, 0x00}}},
     [](Rig& rig) {
       // The next rows show rf_settimehex packing fourteen characters two per byte into the seven
       // kSetTime bytes; digits the reader rejects are still sent, and the reader's kBadArgument
       // comes back as the result.
       expect_time_near(rig.model().peripherals().clock(), {0x25, 0x12, 0x31, 0x23, 0x59, 0x30, 0x00});
     }},
    {"SetTimeHex", nullptr, [](std::int32_t h) { return rf_settimehex(h, "24011512304500"); }, 0,
     {{0x39, {0x24, 0x01, 0x15, 0x12, 0x30, 0x45, 0x00}}},
     [](Rig& rig) { expect_time_near(rig.model().peripherals().clock(), kSetTime); }},
    {"SetTimeTheReaderRefuses", nullptr, [](std::int32_t h) { return rf_settimehex(h, "24133212304500"); },
     tagsim::status::kBadArgument, {{0x39, {0x24, 0x13, 0x32, 0x12, 0x30, 0x45, 0x00}}}},
    {"DispMode", nullptr, [](std::int32_t h) { return rf_disp_mode(h, 2); }, 0, {{0x38, {0x88, 0x01, 0x01, 0x02}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().memory(392, 1), Bytes{0x02}); }},
    {"SetBright", nullptr, [](std::int32_t h) { return rf_setbright(h, 7); }, 0, {{0x38, {0x89, 0x01, 0x01, 0x07}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().memory(393, 1), Bytes{0x07}); }},
    {"CtlMode", nullptr, [](std::int32_t h) { return rf_ctl_mode(h, 3); }, 0, {{0x38, {0x8A, 0x01, 0x01, 0x03}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().memory(394, 1), Bytes{0x03}); }},
    {"UserAreaWriteOfAHundredInThreePieces", nullptr,
     [](std::int32_t h) { return rf_swr_eeprom(h, 0, 100, kHundred.data()); }, 0,
     {{0x38, cat({{0x00, 0x00, 40}, sequence_bytes(40, 0x20)})},
      {0x38, cat({{0x28, 0x00, 40}, sequence_bytes(40, 0x48)})},
      {0x38, cat({{0x50, 0x00, 20}, sequence_bytes(20, 0x70)})}},
     [](Rig& rig) {
       // The 100 bytes go as three 0x38 frames of at most 40 bytes, each with a two-byte address
       // (low byte first) and a length: 0, 40 (0x28) and 80 (0x50). The rows above use the same
       // frame to write one byte at 392, 393 and 394 (0x88 0x01 to 0x8A 0x01). Byte 100 stays 0,
       // so nothing was written past the end.
       EXPECT_EQ(rig.model().memory(0, 100), kHundred);
       EXPECT_EQ(rig.model().memory(100, 1), Bytes{0x00});
     }},
    {"UserAreaReadOfAHundredInThreePieces", [](Rig& rig) { rig.model().set_memory(0, kHundred); },
     [](std::int32_t h) {
       // 101 bytes prefilled with 0xEE: the extra byte shows the 0x37 reads, split into 40-byte
       // pieces like the writes, stop at 100.
       std::array<std::uint8_t, 101> data;
       data.fill(0xEE);
       const std::int16_t result = rf_srd_eeprom(h, 0, 100, data.data());
       EXPECT_EQ(Bytes(data.begin(), data.begin() + 100), kHundred);
       EXPECT_EQ(data[100], 0xEE);
       return result;
     },
     0, {{0x37, {0x00, 0x00, 40}}, {0x37, {0x28, 0x00, 40}}, {0x37, {0x50, 0x00, 20}}}},
    {"UserAreaReadUpToItsEnd", [](Rig& rig) { rig.model().set_memory(300, sequence_bytes(84, 1)); },
     [](std::int32_t h) {
       // 84 bytes from 300 end at 384: pieces at 300 (0x2C 0x01), 340 (0x54 0x01) and 380 (0x7C
       // 0x01) of 40, 40 and 4 bytes.
       std::array<std::uint8_t, 84> data{};
       const std::int16_t result = rf_srd_eeprom(h, 300, 84, data.data());
       EXPECT_EQ(Bytes(data.begin(), data.end()), sequence_bytes(84, 1));
       return result;
     },
     0, {{0x37, {0x2C, 0x01, 40}}, {0x37, {0x54, 0x01, 40}}, {0x37, {0x7C, 0x01, 4}}}},
    {"SerialNumberWrite", nullptr,
     [](std::int32_t h) { return rf_swr_snr(h, 16, sequence_bytes(16, 0xA0).data()); }, 0,
     {{0x38, cat({{0x90, 0x01, 16}, sequence_bytes(16, 0xA0)})}},
     [](Rig& rig) { EXPECT_EQ(rig.model().memory(400, 16), sequence_bytes(16, 0xA0)); }},
    {"SerialNumberRead", [](Rig& rig) { rig.model().set_memory(400, sequence_bytes(16, 0x30)); },
     [](std::int32_t h) {
       // The serial number is 16 bytes at 400 (0x90 0x01), read in one frame.
       std::array<std::uint8_t, 16> serial{};
       const std::int16_t result = rf_srd_snr(h, 16, serial.data());
       EXPECT_EQ(Bytes(serial.begin(), serial.end()), sequence_bytes(16, 0x30));
       return result;
     },
     0, {{0x37, {0x90, 0x01, 16}}}},
    {"LcdOff", nullptr, [](std::int32_t h) { return LCD_Off(h); }, 0, {{0xC1, {}}},
     [](Rig& rig) { EXPECT_FALSE(rig.model().peripherals().lcd().on); }},
    {"LcdOn", nullptr,
     [](std::int32_t h) {
       // Turning the LCD off first gives LCD_On a change to show; both frames are expected, 0xC1
       // then 0xC0.
       EXPECT_EQ(LCD_Off(h), 0);
       return LCD_On(h);
     },
     0, {{0xC1, {}}, {0xC0, {}}}, [](Rig& rig) { EXPECT_TRUE(rig.model().peripherals().lcd().on); }},
    {"LcdLineTwo", nullptr, [](std::int32_t h) { return LCD_Line(h, 2, 3, 5, "hello"); }, 0,
     {{0xC5, {0x03, 0x05, 'h', 'e', 'l', 'l', 'o'}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().peripherals().lcd().lines[1], "   hello        "); }},
    {"LcdLineOneToTheEnd", nullptr, [](std::int32_t h) { return LCD_Line(h, 1, 10, 6, "ABCDEF"); }, 0,
     {{0xC4, {0x0A, 0x06, 'A', 'B', 'C', 'D', 'E', 'F'}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().peripherals().lcd().lines[0], "          ABCDEF"); }},
    {"LcdClear", nullptr,
     [](std::int32_t h) {
       EXPECT_EQ(LCD_Line(h, 1, 0, 2, "ab"), 0);
       return LCD_Clear(h);
     },
     0, {{0xC4, {0x00, 0x02, 'a', 'b'}}, {0xC2, {}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().peripherals().lcd().lines[0], std::string(16, ' ')); }},
    {"LcdCursorLineTwo", nullptr, [](std::int32_t h) { return LCD_move_cursor(h, 64); }, 0, {{0xC3, {0x40}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().peripherals().lcd().cursor, 0x40); }},
    {"Fm24c16WriteSixtyFour", nullptr,
     [](std::int32_t h) { return FM24C16_Write(h, 0x07C0, 64, sequence_bytes(64, 0x40).data()); }, 0,
     {{0xC7, cat({{0x07, 0xC0, 64}, sequence_bytes(64, 0x40)})}},
     [](Rig& rig) { EXPECT_EQ(rig.model().peripherals().fm24c16(0x07C0, 64), sequence_bytes(64, 0x40)); }},
    {"Fm24c16Read",
     [](Rig& rig) { ASSERT_EQ(FM24C16_Write(rig.handle(), 0x0100, 5, sequence_bytes(5, 0x61).data()), 0); },
     [](std::int32_t h) {
       // Six bytes prefilled with 0xEE: five come back and the sixth is untouched. This chip's
       // address goes high byte first (0x01 0x00), unlike the user-area frames.
       std::array<std::uint8_t, 6> data;
       data.fill(0xEE);
       const std::int16_t result = FM24C16_Read(h, 0x0100, 5, data.data());
       EXPECT_EQ(tagsim::hex(data), "61 62 63 64 65 EE");
       return result;
     },
     0, {{0xC6, {0x01, 0x00, 5}}}},
    {"Fm24c16ReadPastItsEnd", nullptr,
     [](std::int32_t h) {
       // 16 bytes from 2040 (0x07 0xF8) are sent unchecked, and the reader refuses with
       // kBadArgument.
       std::array<std::uint8_t, 16> data{};
       return FM24C16_Read(h, 2040, 16, data.data());
     },
     tagsim::status::kBadArgument, {{0xC6, {0x07, 0xF8, 16}}}},
    {"At45db161bWriteAtTheTop", nullptr,
     [](std::int32_t h) { return AT45DB161B_Write(h, 0x1FFFC0, 64, sequence_bytes(64).data()); }, 0,
     {{0xC9, cat({{0x00, 0x1F, 0xFF, 0xC0, 0x00, 64}, sequence_bytes(64)})}},
     [](Rig& rig) {
       // Address in four bytes and length in two, high bytes first; 0x1FFFC0 plus 64 reaches
       // 0x200000. The byte just below stays 0xFF, this chip's blank value.
       EXPECT_EQ(rig.model().peripherals().at45db161b(0x1FFFC0, 64), sequence_bytes(64));
       EXPECT_EQ(rig.model().peripherals().at45db161b(0x1FFFBF, 1), Bytes{0xFF});
     }},
    {"At45db161bReadPastItsEnd", nullptr,
     [](std::int32_t h) {
       // An address far out of range is still sent unchanged, and the reader's refusal is the
       // result.
       std::array<std::uint8_t, 64> data{};
       const std::int16_t result = AT45DB161B_Read(h, 0x12345678, 64, data.data());
       return result;
     },
     tagsim::status::kBadArgument, {{0xC8, {0x12, 0x34, 0x56, 0x78, 0x00, 64}}}},
    {"At45db161bRead",
     [](Rig& rig) { ASSERT_EQ(AT45DB161B_Write(rig.handle(), 0x000102, 2, Bytes{0xAB, 0xCD}.data()), 0); },
     [](std::int32_t h) {
       // Four bytes from 0x000101 around the two written at 0x000102 show blank 0xFF on both
       // sides.
       std::array<std::uint8_t, 4> data{};
       const std::int16_t result = AT45DB161B_Read(h, 0x000101, 4, data.data());
       EXPECT_EQ(tagsim::hex(data), "FF AB CD FF");
       return result;
     },
     0, {{0xC8, {0x00, 0x00, 0x01, 0x01, 0x00, 0x04}}}},
    {"Keyboard", [](Rig& rig) { rig.model().peripherals().press_key(0x0131); },
     [](std::int32_t h) {
       // The key pressed in setup comes back as 16 bits, and the after-check shows that the read
       // took it off the queue.
       std::uint16_t key = 0;
       const std::int16_t result = Get_Keyboard(h, &key);
       EXPECT_EQ(key, 0x0131);
       return result;
     },
     0, {{0xCA, {}}}, [](Rig& rig) { EXPECT_EQ(rig.model().peripherals().keys_waiting(), 0u); }},
    {"KeyboardWithoutKey", nullptr,
     [](std::int32_t h) {
       // With no key waiting, the 0xEEEE prefill is replaced by 0 and the call still succeeds.
       std::uint16_t key = 0xEEEE;
       const std::int16_t result = Get_Keyboard(h, &key);
       EXPECT_EQ(key, 0);
       return result;
     },
     0, {{0xCA, {}}}},
    {"Inputs", [](Rig& rig) { rig.model().peripherals().set_inputs(0xA5); },
     [](std::int32_t h) {
       // The input byte comes back as set, so a mix of set and clear bits (0xA5) is checked.
       std::uint8_t inputs = 0;
       const std::int16_t result = IO_Input_Control(h, &inputs);
       EXPECT_EQ(inputs, 0xA5);
       return result;
     },
     0, {{0xCB, {}}}},
    {"Outputs", nullptr, [](std::int32_t h) { return IO_Output_Control(h, 0x3C); }, 0, {{0xCC, {0x3C}}},
     [](Rig& rig) { EXPECT_EQ(rig.model().peripherals().outputs(), 0x3C); }},
    {"CardState", nullptr,
     [](std::int32_t h) {
       // The 0xEE prefill proves that the state byte was written; a fresh simulator reports cards
       // in the stack.
       std::uint8_t state = 0xEE;
       const std::int16_t result = FNK_CheckCard(h, &state);
       EXPECT_EQ(state, tagsim::kCardsInStack);
       return result;
     },
     0, {{0xD0, {}}}},
    {"PushCard", nullptr, [](std::int32_t h) { return FNK_PushCard(h); }, 0, {{0xD1, {}}},
     [](Rig& rig) {
       // After one push, a card waits at the exit and 9 stay stacked. The next row shows that a
       // second push while a card waits is denied.
       EXPECT_EQ(rig.model().peripherals().card_state(), tagsim::kCardsInStack | tagsim::kCardAtExit);
       EXPECT_EQ(rig.model().peripherals().stacked_cards(), 9);
     }},
    {"PushCardWhileOneWaits", [](Rig& rig) { ASSERT_EQ(FNK_PushCard(rig.handle()), 0); },
     [](std::int32_t h) { return FNK_PushCard(h); }, tagsim::status::kAccessDenied, {{0xD1, {}}}},
};
// clang-format on

class PeripheralCommands : public ::testing::TestWithParam<std::tuple<Link, FamilyCase>> {};

TEST_P(PeripheralCommands, SentAndTheReaderChanged) {
  // Every row runs once per link; family_case_name builds the test names.
  check_family_case(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Links, PeripheralCommands,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Hid), ::testing::ValuesIn(kCases)),
                         family_case_name);

class StatusText : public ::testing::TestWithParam<Link> {};

// The library's own status queries take a status text of any length; only
// rf_get_status keeps its caller's 20-byte room.
TEST_P(StatusText, LongerThanTwentyStillOpensAndChoosesTheDisplay) {
  // The rig has already opened the port. Closing and reopening makes the library's open-time
  // status query meet the long text.
  Rig rig(GetParam(), family_rig_options());
  const std::string long_kelv = "KELV " + std::string(40, 'x');
  rig.model().set_status_text(long_kelv);
  ASSERT_EQ(rf_exit(rig.handle()), 0);
  const std::int32_t handle = rf_init(0, 115200);
  ASSERT_GT(handle, 0);

  // Prefilled with 0xEE, so the check below can tell which bytes the call touched.
  std::array<std::uint8_t, 20> status;
  status.fill(0xEE);
  EXPECT_EQ(rf_get_status(handle, status.data()), TAGPORT_E_REPLY_TOO_LONG);
  EXPECT_EQ(status[0], 0x00);   // the first 11 bytes are cleared before the query
  EXPECT_EQ(status[11], 0xEE);  // and nothing of the reply is written

  // Drops the earlier frames, so last() is the display frame.
  rig.forget();
  // A status text longer than 20 bytes still selects the KELV form: 1234 with point 3 goes as 04
  // 12 34.
  EXPECT_EQ(rf_disp(handle, 3, 1234), 0);
  EXPECT_EQ(rig.last().command, 0x35);
  EXPECT_EQ(tagsim::hex(rig.last().payload), "04 12 34");
  EXPECT_EQ(rig.model().peripherals().display_text(), "12.34");

  // A text that does not start with KELV makes the next display call use the eight-code form,
  // because each display call queries the status again.
  rig.model().set_status_text(std::string(60, 'y'));
  EXPECT_EQ(rf_disp_val(handle, 3, "7.5"), 0);
  EXPECT_EQ(rig.model().peripherals().display_text(), "      7.5");
  rf_exit(handle);
}

// A failed status query is not reported: the eight-digit form is used.
TEST_P(StatusText, FailedQueryMeansTheEightDigitForm) {
  // The rig opens before the fault is set, so only the display call's status query meets the
  // garbled replies.
  Rig rig(GetParam(), family_rig_options());
  kelv(rig);
  // Every send of the status reply is garbled (the serial link asks three times).
  rig.faults().set(tagsim::Fault::BadCheck, GetParam() == Link::Serial ? 3 : 1);
  EXPECT_EQ(rf_disp(rig.handle(), 0, 7), tagsim::status::kBadArgument);  // the KELV reader refuses 8 codes
  // The display frame is still sent, with eight codes.
  EXPECT_EQ(rig.last().command, 0x35);
  EXPECT_EQ(rig.last().payload.size(), 8u);
}

// Names each test by its link.
INSTANTIATE_TEST_SUITE_P(Links, StatusText, ::testing::Values(Link::Serial, Link::Hid),
                         [](const auto& row_info) { return link_name(row_info.param); });

// Reader memory, clock and memory chips survive a restart of the simulator.
TEST(StateFile, KeepsTheReaderMemoryClockAndChipsAcrossARestart) {
  // A per-process path, removed first so that a file left by an earlier run is not loaded.
  const std::string path = std::filesystem::temp_directory_path() / ("tagsim-state-" + std::to_string(::getpid()));
  std::filesystem::remove(path);
  {
    // Inner scope: the rig and its simulator end before the restarted model reads the file.
    Rig rig(Link::Serial, family_rig_options());
    rig.model().keep_state_in(path);
    const std::int32_t h = rig.handle();
    ASSERT_EQ(rf_swr_eeprom(h, 0, 100, kHundred.data()), 0);
    ASSERT_EQ(rf_swr_snr(h, 16, sequence_bytes(16, 0xA0).data()), 0);
    ASSERT_EQ(rf_settimehex(h, "24011512304500"), 0);
    ASSERT_EQ(FM24C16_Write(h, 0x0700, 3, Bytes{1, 2, 3}.data()), 0);
    ASSERT_EQ(AT45DB161B_Write(h, 0x100000, 2, Bytes{0x00, 0x7F}.data()), 0);
  }
  // A fresh model given the same path loads what the first one kept.
  tagsim::ReaderModel restarted;
  restarted.keep_state_in(path);
  EXPECT_EQ(restarted.memory(0, 100), kHundred);
  EXPECT_EQ(restarted.memory(400, 16), sequence_bytes(16, 0xA0));
  // The clock kept running after it was set, so only the seconds may have moved.
  expect_time_near(restarted.peripherals().clock(), kSetTime);
  // The neighbouring bytes show each chip's blank value: 0x00 for FM24C16 and 0xFF for AT45DB161B.
  EXPECT_EQ(restarted.peripherals().fm24c16(0x06FF, 5), (Bytes{0, 1, 2, 3, 0}));
  EXPECT_EQ(restarted.peripherals().at45db161b(0x0FFFFF, 4), (Bytes{0xFF, 0x00, 0x7F, 0xFF}));
  std::filesystem::remove(path);
}

TEST(StateFile, ALineItDoesNotUnderstandIsRefused) {
  const std::string path = std::filesystem::temp_directory_path() / ("tagsim-bad-state-" + std::to_string(::getpid()));
  {
    // Writes one line that the model cannot accept, so keep_state_in throws std::runtime_error.
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("reader 1f0 00112233445566778899AABBCCDDEEFF00112233\n", file);  // runs past 512 bytes
    std::fclose(file);
  }
  tagsim::ReaderModel model;
  EXPECT_THROW(model.keep_state_in(path), std::runtime_error);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace reader_test
