// SPDX-License-Identifier: MIT
// The simulator's reader options as both simulator programs read them:
// repeatable options keep every value in order, the others their last, and a
// value out of range is a wrong command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "tagsim/command_line.h"

namespace reader_test {
namespace {

// Reads `words` (after the program's name) as the programs do: empty when
// they were read, otherwise the exit code of a wrong command line.
std::optional<int> read_reader_options(std::vector<std::string> words, tagsim::ReaderSetup& setup) {
  CLI::App app{"", "tagsim"};
  toolcli::set_conventions(app);
  tagsim::add_reader_options(app, setup);
  words.insert(words.begin(), "tagsim");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return toolcli::parse(app, static_cast<int>(argv.size()), argv.data(), 2);
}

TEST(ReaderOptions, RepeatedOptionsKeepEveryValueInOrder) {
  tagsim::ReaderSetup setup;
  ASSERT_EQ(read_reader_options({"--fault", "bad-check", "--fault", "tag-wrong-echo", "--fault", "noise=3", "--key",
                                 "0x0131", "--key", "7", "--tag", "srix4k", "--tag", "at080"},
                                setup),
            std::nullopt);
  EXPECT_EQ(setup.faults, (std::vector<std::string>{"bad-check", "noise=3"}));
  EXPECT_EQ(setup.tag_faults, (std::vector<std::string>{"tag-wrong-echo"}));
  EXPECT_EQ(setup.keys, (std::vector<std::uint16_t>{0x0131, 7}));
  EXPECT_EQ(setup.tags, (std::vector<std::string>{"srix4k", "at080"}));
}

TEST(ReaderOptions, OtherOptionsTakeTheirLastValue) {
  tagsim::ReaderSetup setup;
  ASSERT_EQ(
      read_reader_options({"--state", "first", "--state", "second", "--display", "4", "--display", "8", "--inputs",
                           "0x80", "--inputs", "3", "--variant", "sam-slots", "--vicinity-tags", "2", "--tear", "5"},
                          setup),
      std::nullopt);
  EXPECT_EQ(setup.state_file, "second");
  EXPECT_FALSE(setup.four_digits);
  EXPECT_EQ(setup.inputs, 3);
  EXPECT_EQ(setup.variant, tagsim::ReaderVariant::SamSlots);
  EXPECT_EQ(setup.vicinity_tags, 2u);
  EXPECT_EQ(setup.tear, 5);
}

TEST(ReaderOptions, AnEmptyValueAfterTheEqualsSignIsAValue) {
  tagsim::ReaderSetup setup;
  ASSERT_EQ(read_reader_options({"--state", "kept", "--state=", "--no-card"}, setup), std::nullopt);
  EXPECT_EQ(setup.state_file, "");
  EXPECT_TRUE(setup.no_card);
}

TEST(ReaderOptions, WrongCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--vicinity-tags", "4"},
      {"--variant", "box"},
      {"--display", "6"},
      {"--tear", "0"},
      {"--key", "0x10000"},
      {"--inputs", "256"},
      {"--key", "1", "extra"},
      {"--fault", "noise", "extra"},
      {"--tag"},
      {"--bogus"},
      {"--inputs", "-1"},
      {"--tear", "1x"},
  };
  for (const std::vector<std::string>& words : wrong) {
    tagsim::ReaderSetup setup;
    EXPECT_EQ(read_reader_options(words, setup), 2) << words.front() << " " << words.back();
  }
}

}  // namespace
}  // namespace reader_test
