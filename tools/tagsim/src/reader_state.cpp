// SPDX-License-Identifier: MIT
// ReaderModel's side of the state file: the reader memory, the families' own
// lines, loading and writing.
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "tagsim/reader_model.h"
#include "tagsim/state_file.h"

namespace tagsim {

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
