// The state file's rows, and ReaderModel's side of the file: the reader
// memory, the families' own lines, loading and writing.
#include "tagsim/state_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tagsim/reader_model.h"
#include "tagsim/tagsim.h"

namespace tagsim {

namespace state_file {

namespace {

constexpr std::size_t kRowBytes = 32;

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

void append_rows(std::string& text, std::string_view name, std::span<const std::uint8_t> memory,
                 std::uint8_t fresh, std::size_t base) {
  for (std::size_t at = 0; at < memory.size(); at += kRowBytes) {
    const auto row = memory.subspan(at, std::min(kRowBytes, memory.size() - at));
    if (std::all_of(row.begin(), row.end(), [fresh](std::uint8_t b) { return b == fresh; })) continue;
    char offset[24];
    std::snprintf(offset, sizeof offset, "%zx", base + at);
    std::string bytes = hex(row);
    std::erase(bytes, ' ');
    text.append(name).append(" ").append(offset).append(" ").append(bytes).append("\n");
  }
}

std::optional<MemoryRow> memory_row(std::string_view value) {
  const auto space = value.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view offset_text = value.substr(0, space);
  const std::string_view bytes_text = value.substr(space + 1);
  MemoryRow row{};
  const auto [end, error] =
      std::from_chars(offset_text.data(), offset_text.data() + offset_text.size(), row.offset, 16);
  if (error != std::errc{} || end != offset_text.data() + offset_text.size()) return std::nullopt;
  if (bytes_text.empty() || bytes_text.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < bytes_text.size(); i += 2) {
    const auto high = hex_digit(bytes_text[i]);
    const auto low = hex_digit(bytes_text[i + 1]);
    if (!high || !low) return std::nullopt;
    row.bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return row;
}

bool load_row(const MemoryRow& row, std::span<std::uint8_t> memory) {
  if (row.offset > memory.size() || row.bytes.size() > memory.size() - row.offset) return false;
  std::copy(row.bytes.begin(), row.bytes.end(), memory.begin() + static_cast<std::ptrdiff_t>(row.offset));
  return true;
}

}  // namespace state_file

namespace {

constexpr std::string_view kHeader = "# tagsim state: reader memory, reader clock and memory chips\n";
constexpr std::string_view kReaderMemoryName = "reader";

}  // namespace

std::string ReaderModel::state_text() const {
  std::string text(kHeader);
  state_file::append_rows(text, kReaderMemoryName, memory_, 0);
  for (const std::unique_ptr<Family>& family : families_) family->append_state(text);
  return text;
}

void ReaderModel::load_state_line(std::string_view line) {
  if (line.empty() || line.front() == '#') return;
  const auto space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  const std::string_view value = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
  if (name == kReaderMemoryName) {
    const auto row = state_file::memory_row(value);
    if (row && state_file::load_row(*row, memory_)) return;
  } else {
    for (const std::unique_ptr<Family>& family : families_) {
      if (family->load_state(name, value)) return;
    }
  }
  throw std::runtime_error("tagsim: a line of the state file is not understood: " + std::string(line));
}

void ReaderModel::keep_state_in(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (std::ifstream file(path); file) {
    std::string line;
    while (std::getline(file, line)) load_state_line(line);
  }
  state_path_ = path;
  saved_state_.clear();
  save_state_if_changed();
}

// Written through a temporary file and a rename, so a reader stopped in the
// middle leaves the old state whole.
void ReaderModel::save_state_if_changed() {
  if (state_path_.empty()) return;
  std::string text = state_text();
  if (text == saved_state_) return;
  const std::string temporary = state_path_ + ".new";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << text;
    if (!file.flush()) return;
  }
  if (std::rename(temporary.c_str(), state_path_.c_str()) == 0) saved_state_ = std::move(text);
}

}  // namespace tagsim
