// Argument checks of the processor-card and type B exports.
#include <array>
#include <cstdint>

#include "refusals.h"
#include "tagport.h"

namespace tagport_test {
namespace {

const std::array<std::uint8_t, 252> kData{};
std::array<std::uint8_t, TAGPORT_MAX_REPLY> reply_area;

INSTANTIATE_TEST_SUITE_P(
    Iso14443_4, ArgumentRefused,
    ::testing::Values(
        Refusal{"apdu_trn_n_252", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 252, kData.data(), reply_area.data()); }},
        Refusal{"apdu_trn_null_data", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 1, nullptr, reply_area.data()); }},
        Refusal{"apdu_trn_null_reply", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 1, kData.data(), nullptr); }}),
    case_name<Refusal>);

INSTANTIATE_TEST_SUITE_P(
    Iso14443_4, HandleZeroRefused,
    ::testing::Values(
        Refusal{"apdu_trn", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 251, kData.data(), reply_area.data()); }}),
    case_name<Refusal>);

}  // namespace
}  // namespace tagport_test
