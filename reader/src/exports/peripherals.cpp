// SPDX-License-Identifier: MIT
// The reader's own devices: buzzer, LED display, clock, reader memory, and
// the add-on LCD, keypad, I/O lines, memory chips and card transport unit.
// The reader memory keeps 16-bit addresses low byte first; the add-on
// devices (0xC0 to 0xD1) put every multi-byte number high byte first.
#include <algorithm>
#include <array>
#include <string_view>

#include "commands/command.h"
#include "encoding/display_forms.h"
#include "encoding/time_text.h"
#include "exports/reader_memory.h"
#include "exports/reader_status.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// The two payload bytes are the duration, low byte first, as rf_beep builds them with
// u16_low_first.
constexpr Command kBeep{0x36, 2, kDiscarded, "rf_beep"};
// Both display forms share command byte 0x35 and differ only in payload length: three bytes for
// the four-digit display, eight digit codes for the eight-digit one.
constexpr Command kDisplayShort{0x35, 3, kDiscarded, "display"};
constexpr Command kDisplayLong{0x35, 8, kDiscarded, "display"};
// The reader clock: 7 bytes of packed decimal.
constexpr Command kGetTime{0x3A, 0, exactly(7), "rf_gettime"};
// The payload has the same seven packed-decimal bytes that kGetTime brings back, so a time read
// with rf_gettime can be sent back unchanged.
constexpr Command kSetTime{0x39, 7, kDiscarded, "rf_settime"};

// Reader memory moves in pieces of at most 40 bytes: [address low, address
// high, n] to read, the same and n bytes to write. A read brings the n bytes.
constexpr std::size_t kMemoryPiece = 40;
// The exactly(40) reply here fits only a full piece; read_reader_memory swaps it for
// exactly(piece) on each call, so a shorter last piece is still accepted.
constexpr Command kMemoryRead{0x37, 3, exactly(kMemoryPiece), "reader memory read"};
// Three header bytes (address low, address high, n), followed by up to 40 data bytes.
constexpr Command kMemoryWrite{0x38, payload_up_to(3, kMemoryPiece), kDiscarded, "reader memory write"};

// Columns per LCD line. It bounds start plus count in lcd_line and the cursor positions on each
// line.
constexpr std::size_t kLcdWidth = 16;
constexpr Command kLcdOn{0xC0, 0, kDiscarded, "LCD_On"};
constexpr Command kLcdOff{0xC1, 0, kDiscarded, "LCD_Off"};
constexpr Command kLcdClear{0xC2, 0, kDiscarded, "LCD_Clear"};
constexpr Command kLcdMoveCursor{0xC3, 1, kDiscarded, "LCD_move_cursor"};
// Payload: start column, count, then up to 16 text bytes. The two line commands differ only in
// their command byte.
constexpr Command kLcdLine1{0xC4, payload_up_to(2, kLcdWidth), kDiscarded, "LCD_Line"};
constexpr Command kLcdLine2{0xC5, payload_up_to(2, kLcdWidth), kDiscarded, "LCD_Line"};

// The memory chips move at most 64 bytes a call; a read brings exactly the
// count asked for.
constexpr std::size_t kChipPiece = 64;
// Payload: a 16-bit address high byte first, then a one-byte count. The exactly(64) reply is
// replaced by the real count in chip_read.
constexpr Command kFm24c16Read{0xC6, 3, exactly(kChipPiece), "FM24C16_Read"};
constexpr Command kFm24c16Write{0xC7, payload_up_to(3, kChipPiece), kDiscarded, "FM24C16_Write"};
// Payload: a 32-bit address high first, then a 16-bit count high first, which makes six bytes.
constexpr Command kAt45db161bRead{0xC8, 6, exactly(kChipPiece), "AT45DB161B_Read"};
constexpr Command kAt45db161bWrite{0xC9, payload_up_to(6, kChipPiece), kDiscarded, "AT45DB161B_Write"};

// The caller gets the named first bytes; the rest of a reply is not looked at.
constexpr Command kKeyboard{0xCA, 0, at_least(2), "Get_Keyboard"};
constexpr Command kInputs{0xCB, 0, at_least(1), "IO_Input_Control"};
constexpr Command kOutputs{0xCC, 1, kDiscarded, "IO_Output_Control"};
constexpr Command kCardState{0xD0, 0, at_least(1), "FNK_CheckCard"};
constexpr Command kPushCard{0xD1, 0, kDiscarded, "FNK_PushCard"};

// The reader memory map.
constexpr std::uint16_t kReaderMemorySize = 512;
// Bytes 0..383 are the user area, the only part rf_srd_eeprom and rf_swr_eeprom may touch.
constexpr std::uint16_t kUserAreaSize = 384;
// The settings bytes sit just past the user area, one byte each, and are written by rf_disp_mode,
// rf_setbright and rf_ctl_mode.
constexpr std::uint16_t kDisplayModeAddress = 392;
constexpr std::uint16_t kBrightnessAddress = 393;
constexpr std::uint16_t kControlModeAddress = 394;
// The serial number fills addresses 400..415 and is always moved as a whole.
constexpr std::uint16_t kSerialNumberAddress = 400;
constexpr std::uint16_t kSerialNumberSize = 16;

// Cursor positions on the second LCD line start at 0x40, so the valid positions are 0x00..0x0F and
// 0x40..0x4F.
constexpr std::uint8_t kLcdLine2Start = 0x40;

// A count of 0 is refused here. Without this check the piece loops would send nothing and still
// report kOk.
bool transfer_allowed(std::uint16_t address, std::uint16_t count) {
  return address < kReaderMemorySize && count >= 1 && count <= kReaderMemorySize;
}

bool user_area_range(std::uint16_t address, std::uint16_t count) {
  // The whole range must lie inside 0..383. The sum is done in int, so it cannot wrap. Example:
  // address 380 with count 4 ends at 384 and passes; count 5 is refused.
  return address < kUserAreaSize && count >= 1 && address + count <= kUserAreaSize;
}

// Which display the reader has; a reader whose status cannot be read is
// taken for the eight-digit kind.
DisplayForm display_form(std::int32_t handle) {
  Reply status_data;
  if (query_reader_status(handle, status_data) != status::kOk) return DisplayForm::Long;
  return display_form_of(status_data.view());
}

std::int16_t show_short(std::int32_t handle, std::uint8_t point, std::uint16_t value) {
  // A point or value that the four-digit display cannot show gives kArgument, and nothing is sent.
  const std::optional<ShortDisplayPayload> payload = short_display_payload(point, value);
  if (!payload) return status::kArgument;
  return run(handle, kDisplayShort, *payload);
}

// Digit codes on whichever display the reader has. The four-digit one shows
// what the first four codes say, whatever the length given (the caller's
// buffer holds eight codes); the eight-digit one takes exactly eight.
std::int16_t show_codes(std::int32_t handle, DisplayForm form, std::uint16_t length, const std::uint8_t* codes) {
  if (form == DisplayForm::Short) {
    const ShortDisplayValue shown = short_display_of_codes(std::span<const std::uint8_t, 4>(codes, 4));
    return show_short(handle, shown.point, shown.value);
  }
  // The eight-digit display needs exactly as many codes as DisplayCodes holds. Example: a length
  // of 4 is refused before anything is sent.
  if (length != DisplayCodes{}.size()) return status::kArgument;
  return run(handle, kDisplayLong, std::span(codes, length));
}

std::int16_t lcd_line(std::int32_t handle, std::uint8_t line, std::uint8_t start, std::uint8_t count,
                      const char* text) {
  // Line must be 1 or 2, and start plus count must stay within 16 columns. Example: start 10 with
  // count 6 passes; count 7 is refused.
  if ((line != 1 && line != 2) || start + count > static_cast<int>(kLcdWidth)) return status::kArgument;
  PayloadBuilder payload;
  payload.byte(start).byte(count).bytes(reinterpret_cast<const std::uint8_t*>(text), count);
  if (!payload.ok()) return status::kArgument;
  // Start is the column within the chosen line. The line itself is chosen only by the command
  // byte.
  return run(handle, line == 1 ? kLcdLine1 : kLcdLine2, payload.view());
}

// A chip read brings exactly the count asked for.
std::int16_t chip_read(std::int32_t handle, const Command& command, const PayloadBuilder& payload, std::size_t count,
                       std::uint8_t* data) {
  if (count > kChipPiece) return status::kArgument;
  // The expected reply is set to exactly count bytes. Example: a count of 10 makes any reply other
  // than 10 bytes fail inside run.
  return run(handle, with_reply(command, exactly(count)), payload.view(), data);
}

std::int16_t chip_write(std::int32_t handle, const Command& command, PayloadBuilder& payload, std::size_t count,
                        const std::uint8_t* data) {
  if (count > kChipPiece) return status::kArgument;
  // The data goes after the address and count that the caller already put into the builder.
  payload.bytes(data, count);
  if (!payload.ok()) return status::kArgument;
  return run(handle, command, payload.view());
}

}  // namespace

std::int16_t read_reader_memory(std::int32_t handle, std::uint16_t address, std::uint16_t count, std::uint8_t* data) {
  if (data == nullptr || !transfer_allowed(address, count)) return status::kArgument;
  // Pieces are 40 bytes each. Example: address 100 with count 90 reads 40 at 100, 40 at 140, then
  // 10 at 180, each landing at data plus its offset.
  for (std::size_t offset = 0; offset < count; offset += kMemoryPiece) {
    const auto piece = static_cast<std::uint8_t>(std::min(kMemoryPiece, count - offset));
    PayloadBuilder payload;
    payload.u16_low_first(static_cast<std::uint16_t>(address + offset)).byte(piece);
    // The reply length follows the piece size, so the last short piece is checked against its own
    // size and not against 40.
    if (const std::int16_t s = run(handle, with_reply(kMemoryRead, exactly(piece)), payload.view(), data + offset);
        s != status::kOk) {
      return s;
    }
  }
  return status::kOk;
}

std::int16_t write_reader_memory(std::int32_t handle, std::uint16_t address, std::uint16_t count,
                                 const std::uint8_t* data) {
  if (data == nullptr || !transfer_allowed(address, count)) return status::kArgument;
  for (std::size_t offset = 0; offset < count; offset += kMemoryPiece) {
    const auto piece = static_cast<std::uint8_t>(std::min(kMemoryPiece, count - offset));
    PayloadBuilder payload;
    // Each piece carries its own address, low byte first, and its length, then that many bytes
    // taken from data at the same offset.
    payload.u16_low_first(static_cast<std::uint16_t>(address + offset)).byte(piece).bytes(data + offset, piece);
    if (const std::int16_t s = run(handle, kMemoryWrite, payload.view()); s != status::kOk) return s;
  }
  return status::kOk;
}

}  // namespace tagport

using namespace tagport;

extern "C" {

std::int16_t TAGPORT_CALL rf_beep(std::int32_t handle, std::uint16_t duration) {
  PayloadBuilder payload;
  payload.u16_low_first(duration);
  return run(handle, kBeep, payload.view());
}

std::int16_t TAGPORT_CALL rf_disp(std::int32_t handle, std::uint8_t point, std::uint16_t value) {
  // Both displays refuse such a point: no need to ask which one this is.
  if (point > kMaxPointPosition) return status::kArgument;
  // The display form comes from a fresh status query on every call, so each rf_disp sends that
  // query before the display command.
  if (display_form(handle) == DisplayForm::Short) return show_short(handle, point, value);
  return run(handle, kDisplayLong, *long_display_codes(point, value));
}

std::int16_t TAGPORT_CALL rf_disp8(std::int32_t handle, std::uint16_t length, const std::uint8_t* codes) {
  if (codes == nullptr) return status::kArgument;
  // The form is looked up on each call. show_codes then applies the length rule for that form.
  return show_codes(handle, display_form(handle), length, codes);
}

std::int16_t TAGPORT_CALL rf_disp_val(std::int32_t handle, std::int16_t length, const char* text) {
  // A null text is accepted only with length 0, which gives an empty view.
  if (length < 0 || (text == nullptr && length > 0)) return status::kArgument;
  const std::optional<DisplayCodes> codes = number_text_codes(std::string_view(text, static_cast<std::size_t>(length)));
  if (!codes) return status::kArgument;
  // The text stands right-aligned in eight codes, of which the four-digit
  // display would show the first four: another number than the text.
  const DisplayForm form = display_form(handle);
  if (form == DisplayForm::Short && !short_display_shows(*codes)) return status::kArgument;
  // The full eight codes are passed on. On the four-digit display, show_codes uses only the first
  // four.
  return show_codes(handle, form, DisplayCodes{}.size(), codes->data());
}

std::int16_t TAGPORT_CALL rf_gettime(std::int32_t handle, std::uint8_t* time) {
  return run(handle, kGetTime, {}, time);
}

std::int16_t TAGPORT_CALL rf_gettimehex(std::int32_t handle, char* text) {
  if (text == nullptr) return status::kArgument;
  ReaderTime time{};
  // This keeps the buffer the same size as kGetTime's exactly(7) reply, so run's copy fits.
  static_assert(ReaderTime{}.size() == 7);
  const std::int16_t result = run(handle, kGetTime, {}, time.data());
  if (result != status::kOk) return result;
  const ReaderTimeText digits = reader_time_text(time);
  // Every character of ReaderTimeText is copied into text, so the caller's buffer must hold that
  // many.
  std::copy(digits.begin(), digits.end(), text);
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_settime(std::int32_t handle, const std::uint8_t* time) {
  if (time == nullptr) return status::kArgument;
  // Exactly seven bytes are sent from the caller's pointer, unchanged.
  return run(handle, kSetTime, std::span(time, ReaderTime{}.size()));
}

std::int16_t TAGPORT_CALL rf_settimehex(std::int32_t handle, const char* text) {
  if (text == nullptr) return status::kArgument;
  const std::optional<ReaderTime> time = reader_time_of_text(text);
  // Text that reader_time_of_text cannot parse gives kArgument, and nothing is sent.
  if (!time) return status::kArgument;
  return run(handle, kSetTime, *time);
}

std::int16_t TAGPORT_CALL rf_disp_mode(std::int32_t handle, std::uint8_t mode) {
  // Each setting is a one-byte write to reader memory, which means a single piece of length 1.
  return write_reader_memory(handle, kDisplayModeAddress, 1, &mode);
}

std::int16_t TAGPORT_CALL rf_setbright(std::int32_t handle, std::uint8_t brightness) {
  return write_reader_memory(handle, kBrightnessAddress, 1, &brightness);
}

std::int16_t TAGPORT_CALL rf_ctl_mode(std::int32_t handle, std::uint8_t mode) {
  return write_reader_memory(handle, kControlModeAddress, 1, &mode);
}

std::int16_t TAGPORT_CALL rf_srd_eeprom(std::int32_t handle, std::uint16_t address, std::uint16_t count,
                                        std::uint8_t* data) {
  // The user-area check comes before the general one. Example: address 384 is refused here, even
  // though reader memory goes up to 511.
  if (!user_area_range(address, count)) return status::kArgument;
  return read_reader_memory(handle, address, count, data);
}

std::int16_t TAGPORT_CALL rf_swr_eeprom(std::int32_t handle, std::uint16_t address, std::uint16_t count,
                                        const std::uint8_t* data) {
  if (!user_area_range(address, count)) return status::kArgument;
  return write_reader_memory(handle, address, count, data);
}

std::int16_t TAGPORT_CALL rf_srd_snr(std::int32_t handle, std::uint16_t count, std::uint8_t* serial) {
  // Any count other than 16 is refused, so a partial serial number is never read or written.
  if (count != kSerialNumberSize) return status::kArgument;
  return read_reader_memory(handle, kSerialNumberAddress, kSerialNumberSize, serial);
}

std::int16_t TAGPORT_CALL rf_swr_snr(std::int32_t handle, std::uint16_t count, const std::uint8_t* serial) {
  if (count != kSerialNumberSize) return status::kArgument;
  return write_reader_memory(handle, kSerialNumberAddress, kSerialNumberSize, serial);
}

std::int16_t TAGPORT_CALL LCD_On(std::int32_t handle) { return run(handle, kLcdOn, {}); }

std::int16_t TAGPORT_CALL LCD_Off(std::int32_t handle) { return run(handle, kLcdOff, {}); }

std::int16_t TAGPORT_CALL LCD_Clear(std::int32_t handle) { return run(handle, kLcdClear, {}); }

std::int16_t TAGPORT_CALL LCD_move_cursor(std::int32_t handle, std::uint8_t position) {
  const bool on_line_1 = position < kLcdWidth;
  const bool on_line_2 = position >= kLcdLine2Start && position < kLcdLine2Start + kLcdWidth;
  if (!on_line_1 && !on_line_2) return status::kArgument;
  const std::array<std::uint8_t, 1> payload = {position};
  return run(handle, kLcdMoveCursor, payload);
}

std::int16_t TAGPORT_CALL LCD_Line(std::int32_t handle, std::uint8_t line, std::uint8_t start, std::uint8_t count,
                                   const char* text) {
  return lcd_line(handle, line, start, count, text);
}

std::int16_t TAGPORT_CALL FM24C16_Read(std::int32_t handle, std::uint16_t address, std::uint8_t count,
                                       std::uint8_t* data) {
  PayloadBuilder payload;
  // The count byte can go up to 255, but chip_read refuses anything above 64 before sending.
  payload.u16_high_first(address).byte(count);
  return chip_read(handle, kFm24c16Read, payload, count, data);
}

std::int16_t TAGPORT_CALL FM24C16_Write(std::int32_t handle, std::uint16_t address, std::uint8_t count,
                                        const std::uint8_t* data) {
  PayloadBuilder payload;
  payload.u16_high_first(address).byte(count);
  return chip_write(handle, kFm24c16Write, payload, count, data);
}

std::int16_t TAGPORT_CALL AT45DB161B_Read(std::int32_t handle, std::uint32_t address, std::uint16_t count,
                                          std::uint8_t* data) {
  PayloadBuilder payload;
  // The address and count together make the six payload bytes kAt45db161bRead expects.
  payload.u32_high_first(address).u16_high_first(count);
  return chip_read(handle, kAt45db161bRead, payload, count, data);
}

std::int16_t TAGPORT_CALL AT45DB161B_Write(std::int32_t handle, std::uint32_t address, std::uint16_t count,
                                           const std::uint8_t* data) {
  PayloadBuilder payload;
  payload.u32_high_first(address).u16_high_first(count);
  return chip_write(handle, kAt45db161bWrite, payload, count, data);
}

std::int16_t TAGPORT_CALL Get_Keyboard(std::int32_t handle, std::uint16_t* key) {
  if (key == nullptr) return status::kArgument;
  std::array<std::uint8_t, 2> bytes{};
  // Only the first two bytes of a reply at least two long are taken, and they are taken only on
  // success. Example: 0x01, 0x23 gives key 0x0123.
  const std::int16_t result = run_front(handle, kKeyboard, {}, bytes.data(), bytes.size());
  if (result == status::kOk) *key = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  return result;
}

std::int16_t TAGPORT_CALL IO_Input_Control(std::int32_t handle, std::uint8_t* inputs) {
  // Only the first byte of the reply is stored in inputs.
  return run_front(handle, kInputs, {}, inputs, 1);
}

std::int16_t TAGPORT_CALL IO_Output_Control(std::int32_t handle, std::uint8_t outputs) {
  const std::array<std::uint8_t, 1> payload = {outputs};
  return run(handle, kOutputs, payload);
}

std::int16_t TAGPORT_CALL FNK_CheckCard(std::int32_t handle, std::uint8_t* state) {
  return run_front(handle, kCardState, {}, state, 1);
}

std::int16_t TAGPORT_CALL FNK_PushCard(std::int32_t handle) { return run(handle, kPushCard, {}); }

}  // extern "C"
