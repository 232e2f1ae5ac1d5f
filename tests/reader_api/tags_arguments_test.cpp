// SPDX-License-Identifier: MIT
// Argument checks of the AT88RF020, SRIX4K and AT080 exports.
#include <array>
#include <cstdint>

#include "refusals.h"
#include "tagport.h"

namespace tagport_test {
namespace {

// This is a non-null 16-byte input, used where a row's name points at the other pointer. That way
// each ArgumentRefused row has exactly one null argument, and the case name tells which one it is.
// Each Refusal pairs a row name with a lambda that makes one library call, using the handle the
// fixture passes in. The lambdas are free of captures and reach only these file-level arrays.
const std::array<std::uint8_t, 16> kData{};
// A writable 16-byte area, passed wherever a call fills one. It serves as the result pointer of
// at080_common_decrement in the null-amount row and as the output of every HandleZeroRefused row
// that reads. A non-null area is always passed there, so a null output cannot be what those rows
// show; only the handle the fixture supplies is in question.
std::array<std::uint8_t, 16> out_area;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tags, ArgumentRefused,
    ::testing::Values(
        Refusal{"at88rf020_read_null", [](std::int32_t h) { return at88rf020_read(h, 3, 1, nullptr); }},
        Refusal{"at88rf020_write_null", [](std::int32_t h) { return at88rf020_write(h, 3, 1, nullptr); }},
        Refusal{"at88rf020_lock_null", [](std::int32_t h) { return at88rf020_lock(h, 3, nullptr); }},
        Refusal{"at88rf020_check_null", [](std::int32_t h) { return at88rf020_check(h, 3, nullptr); }},
        Refusal{"at88rf020_count_null", [](std::int32_t h) { return at88rf020_count(h, 3, nullptr); }},
        Refusal{"srix4k_poll_null", [](std::int32_t h) { return srix4k_poll(h, nullptr); }},
        Refusal{"srix4k_read_null", [](std::int32_t h) { return srix4k_read(h, 7, nullptr); }},
        Refusal{"srix4k_write_null", [](std::int32_t h) { return srix4k_write(h, 7, nullptr); }},
        Refusal{"srix4k_getuid_null", [](std::int32_t h) { return srix4k_getuid(h, nullptr); }},
        Refusal{"at080_request_null", [](std::int32_t h) { return at080_request(h, nullptr); }},
        Refusal{"at080_authen_null", [](std::int32_t h) { return at080_authen(h, 1, 0, nullptr); }},
        Refusal{"at080_read_null", [](std::int32_t h) { return at080_read(h, 1, nullptr); }},
        Refusal{"at080_write_null", [](std::int32_t h) { return at080_write(h, 1, nullptr); }},
        Refusal{"at080_write_val_null", [](std::int32_t h) { return at080_write_val(h, 1, 0, nullptr); }},
        Refusal{"at080_read_val_null", [](std::int32_t h) { return at080_read_val(h, 1, 0, nullptr); }},
        Refusal{"at080_decrement_null", [](std::int32_t h) { return at080_decrement(h, 1, 0, nullptr); }},
        Refusal{"at080_increment_null", [](std::int32_t h) { return at080_increment(h, 1, 0, nullptr); }},
        Refusal{"at080_common_decrement_null_amount",
                [](std::int32_t h) { return at080_common_decrement(h, 1, 0, nullptr, out_area.data()); }},
        Refusal{"at080_common_decrement_null_result",
                [](std::int32_t h) { return at080_common_decrement(h, 1, 0, kData.data(), nullptr); }},
        Refusal{"at080_write_key_null", [](std::int32_t h) { return at080_write_key(h, 0, nullptr); }}),
    case_name<Refusal>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tags, HandleZeroRefused,
    ::testing::Values(
        Refusal{"at88rf020_read", [](std::int32_t h) { return at88rf020_read(h, 3, 1, out_area.data()); }},
        Refusal{"at88rf020_deselect", [](std::int32_t h) { return at88rf020_deselect(h, 3); }},
        Refusal{"srix4k_select", [](std::int32_t h) { return srix4k_select(h, 0x5A); }},
        Refusal{"srix4k_completion", [](std::int32_t h) { return srix4k_completion(h); }},
        Refusal{"at080_commit", [](std::int32_t h) { return at080_commit(h); }},
        Refusal{"at080_read", [](std::int32_t h) { return at080_read(h, 1, out_area.data()); }}),
    case_name<Refusal>);
// clang-format on

}  // namespace
}  // namespace tagport_test
