// SPDX-License-Identifier: MIT
// The firmware of the reader's own devices: display, buzzer, clock, and the
// add-on LCD, memory chips, keypad, I/O lines and card transport unit.
#include "tagsim/peripherals_family.h"

#include <algorithm>
#include <charconv>

#include "answers.h"
#include "tagsim/state_file.h"

namespace tagsim {

namespace {

using namespace std::chrono;

// The reader's own copy of its command codes.
constexpr std::uint8_t kDisplay = 0x35;
constexpr std::uint8_t kBeep = 0x36;
constexpr std::uint8_t kSetTime = 0x39;
constexpr std::uint8_t kGetTime = 0x3A;
constexpr std::uint8_t kLcdOn = 0xC0;
constexpr std::uint8_t kLcdOff = 0xC1;
constexpr std::uint8_t kLcdClear = 0xC2;
constexpr std::uint8_t kLcdMoveCursor = 0xC3;
constexpr std::uint8_t kLcdLine1 = 0xC4;
constexpr std::uint8_t kLcdLine2 = 0xC5;
constexpr std::uint8_t kFm24c16Read = 0xC6;
constexpr std::uint8_t kFm24c16Write = 0xC7;
constexpr std::uint8_t kAt45db161bRead = 0xC8;
constexpr std::uint8_t kAt45db161bWrite = 0xC9;
constexpr std::uint8_t kKeyboard = 0xCA;
constexpr std::uint8_t kInputs = 0xCB;
constexpr std::uint8_t kOutputs = 0xCC;
constexpr std::uint8_t kCardState = 0xD0;
constexpr std::uint8_t kPushCard = 0xD1;

// A status text starting with this selects the four-digit display format in display().
constexpr std::string_view kKelv = "KELV";
// Point mask plus two packed-decimal bytes.
constexpr std::size_t kShortDisplayPayload = 3;
// One code per digit of the eight-digit display.
constexpr std::size_t kLongDisplayPayload = 8;
// In a long-form code, this bit adds a decimal point after its character.
constexpr std::uint8_t kPointBit = 0x80;
// The cursor position of the second line's first character.
constexpr std::uint8_t kLcdSecondLine = 0x40;
// The flash is kept sparsely, in 256-byte chunks keyed by address / 256; a chunk exists only once
// a byte in it has been written or loaded.
constexpr std::size_t kFlashChunk = 256;
// Read from any byte of an absent chunk, and used to fill each new chunk.
constexpr std::uint8_t kErasedFlash = 0xFF;
// Row names in the state text; append_state writes them and load_state matches them, so renaming
// one leaves older state files unreadable.
constexpr std::string_view kClockOffsetName = "clock-offset";
constexpr std::string_view kFm24c16Name = "fm24c16";
constexpr std::string_view kAt45db161bName = "at45db161b";

// Values above 9 show as 'E', e.g. 0xA.
char digit_char(unsigned digit) { return digit <= 9 ? static_cast<char>('0' + digit) : 'E'; }

// One long-form code as the display shows it.
std::string long_code_text(std::uint8_t code) {
  // The low seven bits choose the character: 0x0F and 0x10 are blank, 0x11 is a dash, 0 to 9 are
  // digits and the rest 'E'. For example, 0x85 gives "5.".
  const std::uint8_t shape = code & 0x7F;
  std::string text(1, shape == 0x0F || shape == 0x10 ? ' ' : shape == 0x11 ? '-' : digit_char(shape));
  if ((code & kPointBit) != 0) text += '.';
  return text;
}

// Two BCD nibbles: 0x59 gives 59, while 0x5A gives nullopt.
std::optional<int> from_packed_decimal(std::uint8_t byte) {
  if ((byte >> 4) > 9 || (byte & 0x0F) > 9) return std::nullopt;
  return (byte >> 4) * 10 + (byte & 0x0F);
}

// Keeps only the last two decimal digits, e.g. 123 gives 0x23.
std::uint8_t packed_decimal(unsigned value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }

// Year, month, day, hour, minute, second; the weekday byte is not read (the
// clock works it out from the date).
std::optional<sys_seconds> time_point_of(const ReaderTime& time) {
  // The first six bytes of ReaderTime; the year byte counts years from 2000, so 0x24 means 2024.
  std::array<int, 6> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto value = from_packed_decimal(time[i]);
    if (!value) return std::nullopt;
    fields[i] = *value;
  }
  const year_month_day date{year{2000 + fields[0]}, month{static_cast<unsigned>(fields[1])},
                            day{static_cast<unsigned>(fields[2])}};
  // date.ok() refuses dates such as 31 February; the hour, minute and second limits are checked
  // here, because packed decimal alone allows up to 99.
  if (!date.ok() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59) return std::nullopt;
  return sys_days{date} + hours{fields[3]} + minutes{fields[4]} + seconds{fields[5]};
}

// The year is stored modulo 100, so 2100 reads back as 00, which time_point_of takes as 2000.
ReaderTime reader_time_of(sys_seconds at) {
  const sys_days date_days = floor<days>(at);
  const year_month_day date{date_days};
  const hh_mm_ss time{at - date_days};
  // The last byte is the ISO weekday, 1 for Monday to 7 for Sunday.
  return {packed_decimal(static_cast<unsigned>(static_cast<int>(date.year()) % 100)),
          packed_decimal(static_cast<unsigned>(date.month())),
          packed_decimal(static_cast<unsigned>(date.day())),
          packed_decimal(static_cast<unsigned>(time.hours().count())),
          packed_decimal(static_cast<unsigned>(time.minutes().count())),
          packed_decimal(static_cast<unsigned>(time.seconds().count())),
          packed_decimal(weekday{date_days}.iso_encoding())};
}

// Truncated to whole seconds, so clock offsets stay whole seconds.
sys_seconds host_now() { return floor<seconds>(system_clock::now()); }

}  // namespace

// The reader's clock starts at 2000-01-01 00:00:00 when constructed. It is kept as an offset from
// host time, so it runs on with the host clock. Handlers reached through execute take no lock; the
// public accessors below take lock_.
PeripheralsFamily::PeripheralsFamily(std::mutex& lock, const std::string& status_text)
    : Family(lock), status_text_(status_text), clock_offset_(sys_days{year{2000} / 1 / 1} - host_now()) {}

std::optional<Response> PeripheralsFamily::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  // Maps each command code to its handler; the static table is built once.
  static constexpr CommandRow<PeripheralsFamily> kCommands[] = {
      {kDisplay, &PeripheralsFamily::display},
      {kBeep, &PeripheralsFamily::beep},
      {kSetTime, &PeripheralsFamily::set_time},
      {kGetTime, &PeripheralsFamily::get_time},
      {kLcdOn, &PeripheralsFamily::lcd_on},
      {kLcdOff, &PeripheralsFamily::lcd_off},
      {kLcdClear, &PeripheralsFamily::lcd_clear},
      {kLcdMoveCursor, &PeripheralsFamily::lcd_move_cursor},
      {kLcdLine1, &PeripheralsFamily::lcd_line_1},
      {kLcdLine2, &PeripheralsFamily::lcd_line_2},
      {kFm24c16Read, &PeripheralsFamily::fm24c16_read},
      {kFm24c16Write, &PeripheralsFamily::fm24c16_write},
      {kAt45db161bRead, &PeripheralsFamily::at45db161b_read},
      {kAt45db161bWrite, &PeripheralsFamily::at45db161b_write},
      {kKeyboard, &PeripheralsFamily::keyboard},
      {kInputs, &PeripheralsFamily::read_inputs},
      {kOutputs, &PeripheralsFamily::set_outputs},
      {kCardState, &PeripheralsFamily::card_state_command},
      {kPushCard, &PeripheralsFamily::push_card},
  };
  return dispatch(*this, kCommands, command, payload);
}

// The duration travels low byte first.
std::optional<Response> PeripheralsFamily::beep(std::span<const std::uint8_t> payload) {
  if (payload.size() != 2) return answer(status::kBadArgument);
  ++beeps_;
  // Low byte first, e.g. E8 03 gives 1000. Every valid beep counts, even with zero duration.
  last_beep_duration_ = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
  return answer(status::kOk);
}

std::optional<Response> PeripheralsFamily::lcd_on(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  lcd_.on = true;
  return answer(status::kOk);
}

std::optional<Response> PeripheralsFamily::lcd_off(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  lcd_.on = false;
  return answer(status::kOk);
}

// Both lines blank and the cursor home; the display stays on or off.
std::optional<Response> PeripheralsFamily::lcd_clear(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  // Default Lcd lines and cursor 0 at the first character of line one; only the on flag survives.
  lcd_ = Lcd{lcd_.on, Lcd{}.lines, 0};
  return answer(status::kOk);
}

std::optional<Response> PeripheralsFamily::lcd_move_cursor(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  const std::uint8_t position = payload[0];
  // Cursor positions run 0 to kLcdWidth-1 on line one and 0x40 to 0x40+kLcdWidth-1 on line two;
  // anything between or beyond is refused and the cursor is left as it was.
  if (position >= kLcdWidth && (position < kLcdSecondLine || position >= kLcdSecondLine + kLcdWidth)) {
    return answer(status::kBadArgument);
  }
  // The cursor is only stored; lcd_line writes at its own start and never moves it.
  lcd_.cursor = payload[0];
  return answer(status::kOk);
}

std::optional<Response> PeripheralsFamily::lcd_line_1(std::span<const std::uint8_t> payload) {
  return lcd_line(0, payload);
}

std::optional<Response> PeripheralsFamily::lcd_line_2(std::span<const std::uint8_t> payload) {
  return lcd_line(1, payload);
}

// The first key waiting, high byte first; 0 when none waits.
std::optional<Response> PeripheralsFamily::keyboard(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  std::uint16_t key = 0;
  if (!keys_.empty()) {
    key = keys_.front();
    keys_.pop_front();
  }
  // Reading removes the key, so each press is answered once; for example, key 0x1234 answers 12
  // 34.
  return answer_data({static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)});
}

std::optional<Response> PeripheralsFamily::read_inputs(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  return answer_data({inputs_});
}

std::optional<Response> PeripheralsFamily::set_outputs(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  outputs_ = payload[0];
  return answer(status::kOk);
}

std::optional<Response> PeripheralsFamily::card_state_command(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  // Combines the kCardsInStack and kCardAtExit bits.
  return answer_data({card_state_now()});
}

// The four-digit display takes [point mask, packed thousands and hundreds,
// packed tens and units]; the eight-digit one eight codes.
std::optional<Response> PeripheralsFamily::display(std::span<const std::uint8_t> payload) {
  // The format is chosen on each call from the status text.
  const bool four_digits = status_text_.starts_with(kKelv);
  if (four_digits) {
    // Only the low four mask bits are allowed, one for each digit.
    if (payload.size() != kShortDisplayPayload || payload[0] > 0x0F) return answer(status::kBadArgument);
    const unsigned high = payload[1];
    const unsigned low = payload[2];
    // Thousands to units; for example, 12 34 with mask 0x02 shows "123.4", since bit 3-i marks
    // digit i.
    const std::array<unsigned, 4> digits = {high >> 4, high & 0x0F, low >> 4, low & 0x0F};
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      text += digit_char(digits[i]);
      if ((payload[0] >> (3 - i) & 1) != 0) text += '.';
    }
    display_text_ = text;
    return answer(status::kOk);
  }
  if (payload.size() != kLongDisplayPayload) return answer(status::kBadArgument);
  std::string text;
  // Points add characters, so the text can run past eight characters.
  for (std::uint8_t code : payload) text += long_code_text(code);
  display_text_ = text;
  return answer(status::kOk);
}

std::optional<Response> PeripheralsFamily::set_time(std::span<const std::uint8_t> payload) {
  // The whole ReaderTime, weekday byte included, although time_point_of ignores the weekday.
  if (payload.size() != ReaderTime{}.size()) return answer(status::kBadArgument);
  ReaderTime time{};
  std::copy(payload.begin(), payload.end(), time.begin());
  // An invalid date or time is refused and leaves the clock as it was.
  return answer(set_clock_now(time) ? status::kOk : status::kBadArgument);
}

std::optional<Response> PeripheralsFamily::get_time(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  const ReaderTime time = clock_now();
  return answer_data({time.begin(), time.end()});
}

ReaderTime PeripheralsFamily::clock_now() const { return reader_time_of(host_now() + clock_offset_); }

bool PeripheralsFamily::set_clock_now(const ReaderTime& time) {
  const std::optional<sys_seconds> at = time_point_of(time);
  if (!at) return false;
  // Can be negative; for example, setting a time in 2000 gives a large negative offset.
  clock_offset_ = *at - host_now();
  return true;
}

// [start, count, count characters]
std::optional<Response> PeripheralsFamily::lcd_line(int line, std::span<const std::uint8_t> payload) {
  // For example, 03 02 'O' 'K' writes "OK" at columns 3 and 4. A start plus count past kLcdWidth
  // is refused; the characters are copied unchecked, and the cursor and on flag are left alone.
  if (payload.size() < 2) return answer(status::kBadArgument);
  const std::size_t start = payload[0];
  const std::size_t count = payload[1];
  if (payload.size() != 2 + count || start + count > kLcdWidth) return answer(status::kBadArgument);
  std::copy(payload.begin() + 2, payload.end(),
            lcd_.lines[static_cast<std::size_t>(line)].begin() + static_cast<std::ptrdiff_t>(start));
  return answer(status::kOk);
}

// [address high, address low, count], and the count bytes to write.
constexpr MemoryRequests kFm24c16Requests{true, 0, kChipTransferLargest};

std::optional<Response> PeripheralsFamily::fm24c16_read(std::span<const std::uint8_t> payload) {
  return read_memory(fm24c16_, kFm24c16Requests, payload);
}

std::optional<Response> PeripheralsFamily::fm24c16_write(std::span<const std::uint8_t> payload) {
  return write_memory(fm24c16_, kFm24c16Requests, payload);
}

// Reads go through find and never create chunks, so reading never grows the map.
std::uint8_t PeripheralsFamily::at45_byte(std::size_t address) const {
  const auto chunk = at45db161b_.find(address / kFlashChunk);
  return chunk == at45db161b_.end() ? kErasedFlash : chunk->second[address % kFlashChunk];
}

// [address, 4 bytes high first; count, 2 bytes high first]
std::optional<Response> PeripheralsFamily::at45db161b_read(std::span<const std::uint8_t> payload) {
  if (payload.size() != 6) return answer(status::kBadArgument);
  const std::size_t address = high_first(payload.first(4));
  const std::size_t count = high_first(payload.subspan(4, 2));
  // The count may be at most kChipTransferLargest and the range must fit the chip; a zero count
  // answers with no data.
  if (count > kChipTransferLargest || address + count > kAt45db161bSize) return answer(status::kBadArgument);
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < count; ++i) data.push_back(at45_byte(address + i));
  return answer_data(std::move(data));
}

// [address, 4 bytes; count, 2 bytes; count bytes]
std::optional<Response> PeripheralsFamily::at45db161b_write(std::span<const std::uint8_t> payload) {
  if (payload.size() < 6) return answer(status::kBadArgument);
  const std::size_t address = high_first(payload.first(4));
  const std::size_t count = high_first(payload.subspan(4, 2));
  // The payload must hold exactly count bytes after the six header bytes.
  if (payload.size() != 6 + count || count > kChipTransferLargest || address + count > kAt45db161bSize) {
    return answer(status::kBadArgument);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = address + i;
    // A chunk is created and erased only on its first write, so the rest of it reads 0xFF.
    auto [chunk, fresh] = at45db161b_.try_emplace(at / kFlashChunk);
    if (fresh) chunk->second.fill(kErasedFlash);
    chunk->second[at % kFlashChunk] = payload[6 + i];
  }
  return answer(status::kOk);
}

// A card waiting at the exit blocks the next one.
std::optional<Response> PeripheralsFamily::push_card(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  // An empty stack answers kNoCard even when a card also waits at the exit.
  if (stacked_cards_ == 0) return answer(status::kNoCard);
  if (card_at_exit_) return answer(status::kAccessDenied);
  // Moves one card from the stack to the exit; take_card clears it from there.
  --stacked_cards_;
  card_at_exit_ = true;
  return answer(status::kOk);
}

// Writes the clock offset in seconds, then the fm24c16 rows, then each flash chunk at its base
// address, index * 256. The offset is relative to host time, so after a reload the clock has moved
// on by the host time that passed.
void PeripheralsFamily::append_state(std::string& text) const {
  text.append(kClockOffsetName).append(" ").append(std::to_string(clock_offset_.count())).append("\n");
  state_file::append_rows(text, kFm24c16Name, fm24c16_, 0);
  for (const auto& [index, chunk] : at45db161b_) {
    state_file::append_rows(text, kAt45db161bName, chunk, kErasedFlash, index * kFlashChunk);
  }
}

// Returns false for an unknown name or a malformed value. Flash rows are merged chunk by chunk,
// the same way at45db161b_write merges them.
bool PeripheralsFamily::load_state(std::string_view name, std::string_view value) {
  if (name == kClockOffsetName) {
    long long offset = 0;
    // The whole value must parse: "-3600" is taken, "12s" refused.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), offset);
    if (error != std::errc{} || end != value.data() + value.size()) return false;
    clock_offset_ = seconds{offset};
    return true;
  }
  const auto row = state_file::memory_row(value);
  if (!row) return false;
  if (name == kFm24c16Name) return state_file::load_row(*row, fm24c16_);
  // A flash row reaching past the chip's end is refused before any of its bytes are stored.
  if (name != kAt45db161bName || row->offset + row->bytes.size() > kAt45db161bSize) return false;
  for (std::size_t i = 0; i < row->bytes.size(); ++i) {
    const std::size_t at = row->offset + i;
    auto [chunk, fresh] = at45db161b_.try_emplace(at / kFlashChunk);
    if (fresh) chunk->second.fill(kErasedFlash);
    chunk->second[at % kFlashChunk] = row->bytes[i];
  }
  return true;
}

// The accessors from here on take lock_. clock and set_clock wrap the lock-free helpers that the
// handlers use.
std::string PeripheralsFamily::display_text() const {
  std::lock_guard lock(lock_);
  return display_text_;
}

PeripheralsFamily::Lcd PeripheralsFamily::lcd() const {
  std::lock_guard lock(lock_);
  return lcd_;
}

int PeripheralsFamily::beeps() const {
  std::lock_guard lock(lock_);
  return beeps_;
}

std::uint16_t PeripheralsFamily::last_beep_duration() const {
  std::lock_guard lock(lock_);
  return last_beep_duration_;
}

ReaderTime PeripheralsFamily::clock() const {
  std::lock_guard lock(lock_);
  return clock_now();
}

bool PeripheralsFamily::set_clock(const ReaderTime& time) {
  std::lock_guard lock(lock_);
  return set_clock_now(time);
}

std::uint8_t PeripheralsFamily::outputs() const {
  std::lock_guard lock(lock_);
  return outputs_;
}

void PeripheralsFamily::set_inputs(std::uint8_t bits) {
  std::lock_guard lock(lock_);
  inputs_ = bits;
}

void PeripheralsFamily::press_key(std::uint16_t key) {
  std::lock_guard lock(lock_);
  keys_.push_back(key);
}

std::size_t PeripheralsFamily::keys_waiting() const {
  std::lock_guard lock(lock_);
  return keys_.size();
}

// Clamped to the chip: an address past the end gives no bytes, and the count is cut at the end.
std::vector<std::uint8_t> PeripheralsFamily::fm24c16(std::size_t address, std::size_t count) const {
  std::lock_guard lock(lock_);
  if (address >= fm24c16_.size()) return {};
  count = std::min(count, fm24c16_.size() - address);
  return {fm24c16_.begin() + static_cast<std::ptrdiff_t>(address),
          fm24c16_.begin() + static_cast<std::ptrdiff_t>(address + count)};
}

// Bytes past the chip's end are left out, and absent chunks read 0xFF.
std::vector<std::uint8_t> PeripheralsFamily::at45db161b(std::size_t address, std::size_t count) const {
  std::lock_guard lock(lock_);
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = address; at < address + count && at < kAt45db161bSize; ++at) bytes.push_back(at45_byte(at));
  return bytes;
}

std::uint8_t PeripheralsFamily::card_state() const {
  std::lock_guard lock(lock_);
  return card_state_now();
}

std::uint8_t PeripheralsFamily::card_state_now() const {
  // For example, two stacked cards plus one at the exit set both bits.
  return static_cast<std::uint8_t>((stacked_cards_ > 0 ? kCardsInStack : 0) | (card_at_exit_ ? kCardAtExit : 0));
}

void PeripheralsFamily::set_stacked_cards(int count) {
  std::lock_guard lock(lock_);
  // A negative count becomes 0.
  stacked_cards_ = std::max(count, 0);
}

int PeripheralsFamily::stacked_cards() const {
  std::lock_guard lock(lock_);
  return stacked_cards_;
}

// Reports whether a card waited at the exit and removes it, which lets the next push_card succeed.
bool PeripheralsFamily::take_card() {
  std::lock_guard lock(lock_);
  const bool taken = card_at_exit_;
  card_at_exit_ = false;
  return taken;
}

}  // namespace tagsim
