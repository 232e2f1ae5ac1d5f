// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backends/hid_descriptor.h"
#include "case_name.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in the order given into one descriptor.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Vendor page, one collection around the given items.
Bytes vendor_collection(const Bytes& items) {
  // Wraps the items in a HID Usage Page (vendor, 0xFF00), a Usage, an Application Collection and
  // its End Collection, so every table case parses inside one collection.
  return concat({{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01}, items, {0xC0}});
}

// A Report Size item of 8 bits per field. It stays in force as a global until it is changed or
// restored by a Pop.
const Bytes kSize8 = {0x75, 0x08};
// A Usage followed by a Feature main item. Each one adds report size times report count bits to
// the feature report of the current report ID.
const Bytes kFeature = {0x09, 0x01, 0xB1, 0x02};
// A Report Count with a one-byte value, so n is at most 255; larger counts in the table are
// written out as two- or four-byte items.
Bytes count(std::uint8_t n) { return {0x95, n}; }
Bytes report_id(std::uint8_t id) { return {0x85, id}; }

struct DescriptorCase {
  const char* name;
  Bytes descriptor;
  // std::nullopt means the descriptor is refused, while 0 means it parsed but holds no feature
  // report.
  std::optional<std::size_t> length;
};
TAGPORT_PRINT_ROW_AS_NAME(DescriptorCase)

class FeatureReportLength : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(FeatureReportLength, MatchesWhatWindowsReports) {
  // The expected length is the longest feature report in whole bytes, plus one byte for the report
  // ID. "no_ids_64_bytes" is 64 x 8 bits = 64 bytes, plus 1 = 65. "bits_round_up_to_bytes" is 9
  // bits, rounded up to 2 bytes, plus 1 = 3. In "pop_restores_globals" the Push saves count 16,
  // the 100-byte field is counted, and the Pop brings 16 back, so 100 + 16 + 1 = 117.
  EXPECT_EQ(tagport::feature_report_length(GetParam().descriptor), GetParam().length);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, FeatureReportLength,
    ::testing::Values(
        DescriptorCase{"no_ids_64_bytes", vendor_collection(concat({kSize8, count(64), kFeature})), 65},
        DescriptorCase{"several_ids_longest_wins",
                       vendor_collection(concat({kSize8, report_id(1), count(8), kFeature, report_id(6), count(63),
                                                 kFeature, report_id(2), count(32), kFeature})),
                       64},
        DescriptorCase{"items_of_one_id_add_up",
                       vendor_collection(concat({report_id(6), kSize8, count(10), kFeature, {0x75, 0x01}, count(4),
                                                 kFeature, count(4), kFeature})),
                       12},
        DescriptorCase{"bits_round_up_to_bytes", vendor_collection(concat({{0x75, 0x01}, count(9), kFeature})), 3},
        DescriptorCase{"input_and_output_do_not_count",
                       vendor_collection(concat({kSize8, {0x96, 0xC8, 0x00}, {0x09, 0x01, 0x81, 0x02}, count(20),
                                                 kFeature, {0x96, 0xC8, 0x00}, {0x09, 0x01, 0x91, 0x02}})),
                       21},
        DescriptorCase{"no_feature_report",
                       vendor_collection(concat({kSize8, count(8), {0x09, 0x01, 0x81, 0x02}})), 0},
        DescriptorCase{"empty", {}, 0},
        DescriptorCase{"pop_restores_globals",
                       vendor_collection(concat({kSize8, count(16), {0xA4}, count(100), kFeature, {0xB4}, kFeature})),
                       117},
        DescriptorCase{"long_item_skipped",
                       vendor_collection(concat({{0xFE, 0x02, 0x10, 0x95, 0x7F}, kSize8, count(8), kFeature})), 9},
        DescriptorCase{"four_byte_count",
                       vendor_collection(concat({kSize8, {0x97, 0x20, 0x00, 0x00, 0x00}, kFeature})), 33},
        DescriptorCase{"two_byte_count_300", vendor_collection(concat({kSize8, {0x96, 0x2C, 0x01}, kFeature})), 301},
        DescriptorCase{"truncated_item", {0x75}, std::nullopt},
        DescriptorCase{"truncated_two_byte_item", {0x96, 0x01}, std::nullopt},
        DescriptorCase{"truncated_four_byte_item", {0x97, 0x01, 0x00, 0x00}, std::nullopt},
        DescriptorCase{"pop_without_push", vendor_collection({0xB4}), std::nullopt},
        DescriptorCase{"push_too_deep", Bytes(17, 0xA4), std::nullopt},
        DescriptorCase{"report_id_zero", vendor_collection(concat({report_id(0), kSize8, count(8), kFeature})),
                       std::nullopt},
        DescriptorCase{"long_item_truncated", {0xFE, 0x05, 0x10, 0x01}, std::nullopt},
        DescriptorCase{"long_item_header_truncated", {0xFE, 0x01}, std::nullopt},
        DescriptorCase{"report_too_long",
                       vendor_collection(concat({{0x77, 0xFF, 0xFF, 0xFF, 0xFF}, {0x97, 0xFF, 0xFF, 0xFF, 0xFF},
                                                 kFeature})),
                       std::nullopt}),
    tagport_test::case_name<DescriptorCase>);
// clang-format on

}  // namespace
