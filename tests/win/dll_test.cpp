// SPDX-License-Identifier: MIT
// tagport.dll as a Windows program meets it: loaded with LoadLibrary, each
// export looked up with GetProcAddress under its plain name, and called
// through the pointer it gives. Nothing here links the library.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tagport.h"

namespace {

// Every name tagport.def lists, taken from it when the test is built.
constexpr std::string_view kExportNames[] = {
#include "export_names.inc"
};

bool Listed(std::string_view name) {
  return std::find(std::begin(kExportNames), std::end(kExportNames), name) != std::end(kExportNames);
}

HMODULE Library() {
  static const HMODULE module = LoadLibraryA("tagport.dll");
  return module;
}

// The export `name` as a pointer of type Function. FARPROC is the generic
// function pointer; the cast through void (*)() says so to the compiler.
template <typename Function>
Function* Export(const char* name) {
  if (Library() == nullptr) throw std::runtime_error("LoadLibrary(\"tagport.dll\") failed");
  const FARPROC address = GetProcAddress(Library(), name);
  if (address == nullptr) throw std::runtime_error(std::string("tagport.dll does not export ") + name);
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(address));
}

// The export of the header's function `name`, with the header's type (and
// with it the calling convention).
#define DLL(name) Export<decltype(name)>(#name)

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

TEST(Library, LoadsWithLoadLibrary) { ASSERT_NE(Library(), nullptr) << "GetLastError " << GetLastError(); }

// ---- every export by its plain name --------------------------------------

struct ExportName {
  std::string name;
};

class Exports : public ::testing::TestWithParam<ExportName> {};

TEST_P(Exports, ResolveByPlainName) {
  ASSERT_NE(Library(), nullptr);
  EXPECT_NE(GetProcAddress(Library(), GetParam().name.c_str()), nullptr);
}

std::vector<ExportName> AllExports() {
  std::vector<ExportName> rows;
  for (const std::string_view name : kExportNames) rows.push_back({std::string(name)});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(TagportDef, Exports, ::testing::ValuesIn(AllExports()), RowName<ExportName>);

// ---- calls that need no reader --------------------------------------------

TEST(LibVer, WritesTheVersionAndItsZeroByteOnly) {
  std::array<char, 24> text;
  text.fill('#');
  ASSERT_EQ(DLL(lib_ver)(text.data()), TAGPORT_OK);
  EXPECT_STREQ(text.data(), "NTX##DRVSFT-V2.0.0");
  EXPECT_TRUE(std::all_of(text.begin() + 19, text.end(), [](char c) { return c == '#'; }));
  EXPECT_EQ(DLL(lib_ver)(nullptr), TAGPORT_E_ARGUMENT);
}

TEST(HexA, WritesUpperCaseDigitsAndAZeroByte) {
  const std::array<std::uint8_t, 4> bytes = {0x00, 0xAB, 0x1F, 0xFF};
  std::array<char, 12> text;
  text.fill('#');
  ASSERT_EQ(DLL(hex_a)(bytes.data(), text.data(), 4), TAGPORT_OK);
  EXPECT_STREQ(text.data(), "00AB1FFF");
  EXPECT_EQ(text[9], '#');
  EXPECT_EQ(DLL(hex_a)(nullptr, text.data(), 4), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(DLL(hex_a)(bytes.data(), nullptr, 4), TAGPORT_E_ARGUMENT);
}

// The library's own addition beside the reader's exports, through its
// stdcall pointer: constant texts in words, the reader's statuses by number.
TEST(StatusText, NamesLibraryAndReaderStatuses) {
  EXPECT_STREQ(DLL(tagport_status_text)(TAGPORT_E_REPLY_TOO_SHORT),
               "the reader's reply was shorter than the command's reply");
  EXPECT_STREQ(DLL(tagport_status_text)(7), "reader status 7");
  EXPECT_STREQ(DLL(tagport_status_text)(-999), "not a status of this library");
}

struct AHexRow {
  std::string name;
  const char* text;
  std::uint8_t count;
  std::int16_t status;
  std::vector<std::uint8_t> written;  // the bytes from the start of the buffer; the rest stays 0xEE
};

class AHex : public ::testing::TestWithParam<AHexRow> {};

TEST_P(AHex, ConvertsPairsAndStopsAtTheFirstBadDigit) {
  const AHexRow& row = GetParam();
  std::array<std::uint8_t, 12> bytes;
  bytes.fill(0xEE);
  ASSERT_EQ(DLL(a_hex)(row.text, bytes.data(), row.count), row.status);
  std::vector<std::uint8_t> expected(bytes.size(), 0xEE);
  std::copy(row.written.begin(), row.written.end(), expected.begin());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, AHex,
    ::testing::Values(AHexRow{"mixed_case", "00ab1FfF", 8, TAGPORT_OK, {0x00, 0xAB, 0x1F, 0xFF, 0x00}},
                      AHexRow{"odd_count_ignores_the_last_digit", "1f8e2", 5, TAGPORT_OK, {0x1F, 0x8E, 0x00}},
                      AHexRow{"bad_digit_keeps_what_went_before", "1f8eZZ00", 8, -1, {0x1F, 0x8E}},
                      AHexRow{"zero_count", "", 0, TAGPORT_OK, {0x00}}),
    RowName<AHexRow>);
// clang-format on

TEST(AHexArguments, NullPointersAreRefused) {
  std::array<std::uint8_t, 4> bytes{};
  EXPECT_EQ(DLL(a_hex)(nullptr, bytes.data(), 2), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(DLL(a_hex)("00", nullptr, 2), TAGPORT_E_ARGUMENT);
}

// ---- argument checks before anything is sent ---------------------------------

// A handle that rf_init never gave: a command that got as far as the link
// would fail with TAGPORT_E_NO_ANSWER, as a closed port does, so -48 and -37
// show that the call stopped before sending.
constexpr std::int32_t kUnopenedHandle = 7777;
const std::array<std::uint8_t, 6> kKey = {0x1F, 0x8E, 0x2D, 0x7C, 0x6B, 0x5A};
const std::array<std::uint8_t, 16> kBlock{};

struct CallRow {
  std::string name;
  std::function<std::int16_t(std::int32_t handle)> call;
};

class UnopenedHandle : public ::testing::Test {};

TEST_F(UnopenedHandle, FailsLikeAClosedPortOnceArgumentsAreGood) {
  EXPECT_EQ(DLL(rf_halt)(kUnopenedHandle), TAGPORT_E_NO_ANSWER);
  std::array<std::uint8_t, 16> data{};
  EXPECT_EQ(DLL(rf_read)(kUnopenedHandle, 4, data.data()), TAGPORT_E_NO_ANSWER);
}

class ArgumentRefused : public ::testing::TestWithParam<CallRow> {};

TEST_P(ArgumentRefused, WithMinus48BeforeSending) { EXPECT_EQ(GetParam().call(kUnopenedHandle), TAGPORT_E_ARGUMENT); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentRefused,
    ::testing::Values(
        CallRow{"comm_check_mode_2", [](std::int32_t h) { return DLL(rf_comm_check)(h, 2); }},
        CallRow{"set_host_check_mode_2", [](std::int32_t) { return DLL(set_host_check)(2); }},
        CallRow{"get_status_null", [](std::int32_t h) { return DLL(rf_get_status)(h, nullptr); }},
        CallRow{"card_null", [](std::int32_t h) { return DLL(rf_card)(h, 1, nullptr); }},
        CallRow{"load_key_sector_16", [](std::int32_t h) { return DLL(rf_load_key)(h, 0, 16, kKey.data()); }},
        CallRow{"load_key_hex_bad_digit",
                [](std::int32_t h) { return DLL(rf_load_key_hex)(h, 0, 1, "1f8e2d7c6bG5"); }},
        CallRow{"authentication_mode_8", [](std::int32_t h) { return DLL(rf_authentication)(h, 8, 1); }},
        CallRow{"authentication_key_null",
                [](std::int32_t h) { return DLL(rf_authentication_key)(h, 0, 1, nullptr); }},
        CallRow{"read_null", [](std::int32_t h) { return DLL(rf_read)(h, 4, nullptr); }},
        CallRow{"write_hex_bad_digit",
                [](std::int32_t h) { return DLL(rf_write_hex)(h, 4, "00112233445566778899AABBCCDDEEx0"); }},
        CallRow{"select_2_null_size",
                [](std::int32_t h) {
                  const std::array<std::uint8_t, 4> serial = {1, 2, 3, 4};
                  return DLL(rf_select_2)(h, serial.data(), nullptr);
                }},
        CallRow{"check_write_mode_8",
                [](std::int32_t h) { return DLL(rf_check_write)(h, 0x04030201, 8, 4, kBlock.data()); }}),
    RowName<CallRow>);
// clang-format on

class HandleZeroRefused : public ::testing::TestWithParam<CallRow> {};

TEST_P(HandleZeroRefused, WithMinus37BeforeSending) { EXPECT_EQ(GetParam().call(0), TAGPORT_E_HANDLE_ZERO); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, HandleZeroRefused,
    ::testing::Values(CallRow{"halt", [](std::int32_t h) { return DLL(rf_halt)(h); }},
                      CallRow{"reset", [](std::int32_t h) { return DLL(rf_reset)(h, 10); }},
                      CallRow{"get_status",
                              [](std::int32_t h) {
                                std::array<std::uint8_t, 20> status{};
                                return DLL(rf_get_status)(h, status.data());
                              }},
                      CallRow{"card",
                              [](std::int32_t h) {
                                std::uint32_t serial = 0;
                                return DLL(rf_card)(h, 1, &serial);
                              }},
                      CallRow{"load_key_hex",
                              [](std::int32_t h) { return DLL(rf_load_key_hex)(h, 0, 1, "1f8e2d7c6b5a"); }},
                      CallRow{"write", [](std::int32_t h) { return DLL(rf_write)(h, 4, kBlock.data()); }},
                      CallRow{"read_hex",
                              [](std::int32_t h) {
                                std::array<char, 33> text{};
                                return DLL(rf_read_hex)(h, 4, text.data());
                              }}),
    RowName<CallRow>);
// clang-format on

// ---- opening a port that is not there ----------------------------------------

TEST(RfInit, PortThatDoesNotExistFailsWithoutHanging) {
  // COM200: no such device under Windows or wine. A wait without bound
  // would show as a test that never ends; the limit only names the hang.
  const ULONGLONG started = GetTickCount64();
  EXPECT_EQ(DLL(rf_init)(199, 115200), TAGPORT_E_OPEN);
  EXPECT_LT(GetTickCount64() - started, 20000u);
}

// ---- host DES, once the library exports it --------------------------------------

// rf_encrypt / rf_decrypt: key, input, length, output; ECB over 8-byte blocks.
using HostDes = std::int16_t TAGPORT_CALL(const std::uint8_t* key, const std::uint8_t* input, std::uint16_t length,
                                          std::uint8_t* output);

TEST(HostDes, MatchesTheFips81ExampleBothWays) {
  if (!Listed("rf_encrypt") || !Listed("rf_decrypt")) GTEST_SKIP() << "tagport.def lists no rf_encrypt/rf_decrypt";
  // FIPS 81's ECB example: "Now is the time for all " under 0123456789ABCDEF.
  const std::array<std::uint8_t, 8> key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const std::string plain = "Now is the time for all ";
  const std::vector<std::uint8_t> cipher = {0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15, 0x6A, 0x27, 0x17, 0x87,
                                            0xAB, 0x88, 0x83, 0xF9, 0x89, 0x3D, 0x51, 0xEC, 0x4B, 0x56, 0x3B, 0x53};
  std::vector<std::uint8_t> out(24, 0xEE);
  ASSERT_EQ(
      Export<HostDes>("rf_encrypt")(key.data(), reinterpret_cast<const std::uint8_t*>(plain.data()), 24, out.data()),
      0);
  EXPECT_EQ(out, cipher);
  std::vector<std::uint8_t> back(24, 0xEE);
  ASSERT_EQ(Export<HostDes>("rf_decrypt")(key.data(), cipher.data(), 24, back.data()), 0);
  EXPECT_EQ(std::string(back.begin(), back.end()), plain);
}

// ---- the serial link, with the reader simulator behind a COM port --------------

// TAGPORT_TEST_SIM_PORT names the port (0 = COM1) where the reader simulator
// answers with the demo member card on it; without it the test is skipped.
TEST(SerialLink, ReadsTheDemoMemberCard) {
  const char* port_text = std::getenv("TAGPORT_TEST_SIM_PORT");
  if (port_text == nullptr) GTEST_SKIP() << "TAGPORT_TEST_SIM_PORT is not set";
  const std::int32_t handle = DLL(rf_init)(static_cast<std::int16_t>(std::atoi(port_text)), 115200);
  ASSERT_GT(handle, 0);
  std::array<std::uint8_t, 20> status{};
  EXPECT_EQ(DLL(rf_get_status)(handle, status.data()), TAGPORT_OK);
  EXPECT_NE(status[0], 0);

  // The front desk's read: key of sector 1, card, authentication, block 4.
  std::uint32_t serial = 0;
  std::array<char, 33> number{};
  EXPECT_EQ(DLL(rf_load_key_hex)(handle, 0, 1, "1f8e2d7c6b5a"), TAGPORT_OK);
  EXPECT_EQ(DLL(rf_card)(handle, 1, &serial), TAGPORT_OK);
  EXPECT_EQ(DLL(rf_authentication)(handle, 0, 1), TAGPORT_OK);
  EXPECT_EQ(DLL(rf_read_hex)(handle, 4, number.data()), TAGPORT_OK);
  // "  20240617 " in ASCII, then zero bytes.
  EXPECT_STREQ(number.data(),
               "2020323032343036313720"
               "0000000000");
  EXPECT_EQ(DLL(rf_halt)(handle), TAGPORT_OK);
  EXPECT_EQ(DLL(rf_exit)(handle), TAGPORT_OK);
}

}  // namespace
