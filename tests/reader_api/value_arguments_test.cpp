// SPDX-License-Identifier: MIT
// Argument checks of the value, one-call and DES exports: refused before
// anything reaches the reader.
#include <array>
#include <cstdint>

#include "refusals.h"
#include "tagport.h"

namespace tagport_test {
namespace {

// Six 0xFF bytes. They serve as a non-null key for whichever rf_changeb3 key argument a row does
// not set to null, and for both keys in the handle-zero row.
const std::array<std::uint8_t, 6> kKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Sixteen zero bytes of block data for rf_HL_write.
const std::array<std::uint8_t, 16> kBlock{};
// Eight zero bytes of input for des_op.
const std::array<std::uint8_t, 8> kDesBlock{};
// A writable area for the HL read and DES outputs.
std::array<std::uint8_t, 20> out_area;
// Room for 32 hex digits and a closing zero, which is the length the writehex rows spell out.
// Those rows are refused for a G among the digits, for only four digits, and for a null text.
std::array<char, 33> text_area;
// The out value for the HL increment and decrement rows whose serial pointer is the null one.
std::uint32_t out_value;
// The out serial for the HL rows whose data, text or value pointer is the null one.
std::uint32_t out_serial;
// A non-null serial passed in to the HL write, writehex and initval calls.
std::uint32_t in_serial = 0x9E715C3A;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Value, ArgumentRefused,
    ::testing::Values(
        Refusal{"readval_null", [](std::int32_t h) { return rf_readval(h, 5, nullptr); }},
        Refusal{"readval_ml_null", [](std::int32_t h) { return rf_readval_ml(h, nullptr); }},
        Refusal{"changeb3_null_key_a",
                [](std::int32_t h) { return rf_changeb3(h, 1, nullptr, 0, 0, 0, 1, 0x69, kKey.data()); }},
        Refusal{"changeb3_null_key_b",
                [](std::int32_t h) { return rf_changeb3(h, 1, kKey.data(), 0, 0, 0, 1, 0x69, nullptr); }},
        Refusal{"HL_authentication_mode_8", [](std::int32_t h) { return rf_HL_authentication(h, 0, 0, 8, 1); }},
        Refusal{"HL_read_null_data", [](std::int32_t h) { return rf_HL_read(h, 0, 4, 0, nullptr, &out_serial); }},
        Refusal{"HL_read_null_serial", [](std::int32_t h) { return rf_HL_read(h, 0, 4, 0, out_area.data(), nullptr); }},
        Refusal{"HL_readhex_null_text", [](std::int32_t h) { return rf_HL_readhex(h, 0, 4, 0, nullptr, &out_serial); }},
        Refusal{"HL_readhex_null_serial",
                [](std::int32_t h) { return rf_HL_readhex(h, 0, 4, 0, text_area.data(), nullptr); }},
        Refusal{"HL_write_null_serial", [](std::int32_t h) { return rf_HL_write(h, 0, 4, nullptr, kBlock.data()); }},
        Refusal{"HL_write_null_data", [](std::int32_t h) { return rf_HL_write(h, 0, 4, &in_serial, nullptr); }},
        Refusal{"HL_writehex_bad_text",
                [](std::int32_t h) { return rf_HL_writehex(h, 0, 4, &in_serial, "00112233445566778899AABBCCDDEEG0"); }},
        Refusal{"HL_writehex_short_text", [](std::int32_t h) { return rf_HL_writehex(h, 0, 4, &in_serial, "0011"); }},
        Refusal{"HL_writehex_null_text", [](std::int32_t h) { return rf_HL_writehex(h, 0, 4, &in_serial, nullptr); }},
        Refusal{"HL_writehex_null_serial",
                [](std::int32_t h) { return rf_HL_writehex(h, 0, 4, nullptr, "00112233445566778899AABBCCDDEEFF"); }},
        Refusal{"HL_initval_null_serial", [](std::int32_t h) { return rf_HL_initval(h, 0, 1, 5, nullptr); }},
        Refusal{"HL_increment_null_value",
                [](std::int32_t h) { return rf_HL_increment(h, 0, 1, 5, 0, nullptr, &out_serial); }},
        Refusal{"HL_increment_null_serial",
                [](std::int32_t h) { return rf_HL_increment(h, 0, 1, 5, 0, &out_value, nullptr); }},
        Refusal{"HL_decrement_null_value",
                [](std::int32_t h) { return rf_HL_decrement(h, 0, 1, 5, 0, nullptr, &out_serial); }},
        Refusal{"HL_decrement_null_serial",
                [](std::int32_t h) { return rf_HL_decrement(h, 0, 1, 5, 0, &out_value, nullptr); }},
        Refusal{"des_op_null_input", [](std::int32_t h) { return des_op(h, 0, nullptr, out_area.data()); }},
        Refusal{"des_op_null_output", [](std::int32_t h) { return des_op(h, 0, kDesBlock.data(), nullptr); }}),
    case_name<Refusal>);
// clang-format on

// The value 0xFFFFFFFF is never written: refused before anything is sent.
class ValueNeverStored : public NothingSent {};

// Both initval calls would store 0xFFFFFFFF, and both must return TAGPORT_E_VALUE_FORMAT. handle_
// and record_ come from NothingSent. An empty written record shows the value was refused before
// any byte went to the reader.
TEST_P(ValueNeverStored, WithMinus49AndNothingSent) {
  EXPECT_EQ(GetParam().call(handle_), TAGPORT_E_VALUE_FORMAT);
  EXPECT_TRUE(record_->written.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Value, ValueNeverStored,
    ::testing::Values(Refusal{"initval", [](std::int32_t h) { return rf_initval(h, 5, 0xFFFFFFFF); }},
                      Refusal{"HL_initval",
                              [](std::int32_t h) { return rf_HL_initval(h, 0, 1, 0xFFFFFFFF, &in_serial); }}),
    case_name<Refusal>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Value, HandleZeroRefused,
    ::testing::Values(
        Refusal{"restore", [](std::int32_t h) { return rf_restore(h, 5); }},
        Refusal{"transfer", [](std::int32_t h) { return rf_transfer(h, 5); }},
        Refusal{"decrement_transfer", [](std::int32_t h) { return rf_decrement_transfer(h, 5, 1); }},
        Refusal{"initval", [](std::int32_t h) { return rf_initval(h, 5, 1); }},
        Refusal{"initval_ml", [](std::int32_t h) { return rf_initval_ml(h, 1); }},
        Refusal{"changeb3",
                [](std::int32_t h) { return rf_changeb3(h, 1, kKey.data(), 0, 0, 0, 1, 0x69, kKey.data()); }},
        Refusal{"HL_authentication", [](std::int32_t h) { return rf_HL_authentication(h, 0, 0, 0, 1); }},
        Refusal{"HL_write", [](std::int32_t h) { return rf_HL_write(h, 0, 4, &in_serial, kBlock.data()); }},
        Refusal{"des_op", [](std::int32_t h) { return des_op(h, 0, kDesBlock.data(), out_area.data()); }}),
    case_name<Refusal>);
// clang-format on

}  // namespace
}  // namespace tagport_test
