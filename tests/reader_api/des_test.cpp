// SPDX-License-Identifier: MIT
// Host DES against published known answers and against OpenSSL's DES-ECB,
// an implementation of its own, over many random keys and lengths.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tagport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// a_hex takes the number of hex characters and, as the C check shows, writes a zero byte after the
// decoded bytes. That zero needs the extra byte, which pop_back drops.
Bytes from_hex(const std::string& text) {
  Bytes bytes(text.size() / 2 + 1);
  EXPECT_EQ(a_hex(text.c_str(), bytes.data(), static_cast<std::uint8_t>(text.size())), 0) << text;
  bytes.pop_back();
  return bytes;
}

std::string to_hex(const Bytes& bytes) {
  // hex_a writes two uppercase characters per byte plus a terminating zero, which is why there is
  // one spare character to pop.
  std::string text(bytes.size() * 2 + 1, '\0');
  hex_a(bytes.data(), text.data(), static_cast<std::uint8_t>(bytes.size()));
  text.pop_back();
  return text;
}

struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

void PrintTo(const KnownAnswer& row, std::ostream* out) { *out << row.key << "/" << row.plain; }

// FIPS 81's example and the classic single-block validation vectors.
// clang-format off
const KnownAnswer kKnownAnswers[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
    {"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
    {"0123456789ABCDEF", "1111111111111111", "17668DFC7292532D"},
    {"1111111111111111", "0123456789ABCDEF", "8A5AE1F81AB8F2DD"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
    // The parity bits do not count: the same key with every low bit flipped.
    {"123456789BBCDEF0", "0123456789ABCDEF", "85E813540F0AB405"},
};
// clang-format on

class DesKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(DesKnownAnswer, EncryptsAndDecrypts) {
  // One eight-byte block each way: encryption must give the listed cipher and decryption must give
  // back the plain text.
  const KnownAnswer& row = GetParam();
  const Bytes key = from_hex(row.key);
  const Bytes plain = from_hex(row.plain);
  Bytes out(8);
  ASSERT_EQ(rf_encrypt(key.data(), plain.data(), 8, out.data()), 0);
  EXPECT_EQ(to_hex(out), row.cipher);
  const Bytes cipher = from_hex(row.cipher);
  ASSERT_EQ(rf_decrypt(key.data(), cipher.data(), 8, out.data()), 0);
  EXPECT_EQ(to_hex(out), row.plain);
}

INSTANTIATE_TEST_SUITE_P(Fips, DesKnownAnswer, ::testing::ValuesIn(kKnownAnswers));

// OpenSSL 3 keeps single DES in its legacy provider, which works only
// together with the default one.
class OpenSslDes {
 public:
  // Both providers load into the default library context. Either may be missing, which ready()
  // reports so the test can skip.
  OpenSslDes() : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")), default_(OSSL_PROVIDER_load(nullptr, "default")) {}
  // Only a provider that actually loaded is unloaded.
  ~OpenSslDes() {
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
  }
  // Copies are deleted because the destructor unloads the providers, and a copy would unload them
  // twice.
  OpenSslDes(const OpenSslDes&) = delete;
  OpenSslDes& operator=(const OpenSslDes&) = delete;
  bool ready() const { return legacy_ != nullptr && default_ != nullptr; }

  // ECB, no padding, over whole blocks.
  Bytes run(const Bytes& key, const Bytes& data, bool encrypt) const {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Eight spare bytes leave room for a final block even though padding is off.
    Bytes out(data.size() + 8);
    int written = 0;
    int last = 0;
    // The && chain stops at the first failing step, yet the context is freed below either way.
    const bool ok = EVP_CipherInit_ex(context, EVP_des_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                    EVP_CipherUpdate(context, out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
                    EVP_CipherFinal_ex(context, out.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    EXPECT_TRUE(ok) << "OpenSSL DES-ECB failed";
    // Trimmed to the bytes OpenSSL actually produced.
    out.resize(static_cast<std::size_t>(written + last));
    return out;
  }

 private:
  OSSL_PROVIDER* legacy_;
  OSSL_PROVIDER* default_;
};

// Rounds up to a whole number of blocks with zero bytes, for example 13 to 16. DesLength shows
// rf_encrypt pads the same way.
Bytes zero_filled(Bytes data) {
  data.resize((data.size() + 7) / 8 * 8, 0);
  return data;
}

TEST(DesAgainstOpenSsl, RandomKeysAndLengths) {
  const OpenSslDes oracle;
  if (!oracle.ready()) GTEST_SKIP() << "OpenSSL's legacy provider is not installed";
  // A fixed seed makes every failure reproducible with the same keys and lengths.
  std::mt19937 random(20240617);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(1, 8000);
  for (int round = 0; round < 300; ++round) {
    Bytes key(8);
    for (auto& b : key) b = static_cast<std::uint8_t>(byte(random));
    // Short lengths (every tail of a block) as well as long ones.
    const int n = round < 40 ? round + 1 : length(random);
    Bytes input(static_cast<std::size_t>(n));
    for (auto& b : input) b = static_cast<std::uint8_t>(byte(random));

    // Sized to the padded length, because rf_encrypt writes whole blocks.
    Bytes cipher(zero_filled(input).size());
    ASSERT_EQ(rf_encrypt(key.data(), input.data(), static_cast<std::uint16_t>(n), cipher.data()), 0);
    ASSERT_EQ(cipher, oracle.run(key, zero_filled(input), true)) << "encrypt, key " << to_hex(key) << ", n " << n;
    Bytes plain(cipher.size());
    ASSERT_EQ(rf_decrypt(key.data(), cipher.data(), static_cast<std::uint16_t>(cipher.size()), plain.data()), 0);
    ASSERT_EQ(plain, zero_filled(input)) << "decrypt, key " << to_hex(key) << ", n " << n;
    // Decrypting bytes that were never encrypted agrees too.
    ASSERT_EQ(plain.size() % 8, 0u);
    Bytes decrypted(zero_filled(input).size());
    // rf_decrypt pads a partial input with zero bytes too, so it matches OpenSSL decrypting the
    // zero-filled input.
    ASSERT_EQ(rf_decrypt(key.data(), input.data(), static_cast<std::uint16_t>(n), decrypted.data()), 0);
    ASSERT_EQ(decrypted, oracle.run(key, zero_filled(input), false)) << "decrypt, key " << to_hex(key) << ", n " << n;
  }
}

// ---- lengths, padding and buffers ------------------------------------------

const Bytes kKey = from_hex("133457799BBCDFF1");

struct LengthCase {
  std::uint16_t n;
  std::size_t written;
};

class DesLength : public ::testing::TestWithParam<LengthCase> {};

// Exactly ceil(n / 8) * 8 bytes are written; the byte after them is untouched.
TEST_P(DesLength, WritesWholeBlocksOnly) {
  // The input pattern i*7+1 wraps within a byte, so no block is all zeros.
  const LengthCase row = GetParam();
  Bytes input(row.n);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Filled with 0xA5 for 16 bytes past the expected end, so any stray write shows up.
  Bytes output(row.written + 16, 0xA5);
  ASSERT_EQ(rf_encrypt(kKey.data(), input.data(), row.n, output.data()), 0);
  EXPECT_TRUE(std::all_of(output.begin() + static_cast<std::ptrdiff_t>(row.written), output.end(),
                          [](std::uint8_t b) { return b == 0xA5; }));
  // With n = 0 nothing is written and there is no last block to check.
  if (row.written == 0) return;
  // The last block is the input's tail followed by zero bytes, encrypted.
  Bytes last(8, 0);
  // For n = 9 (written 16) the tail starts at 8, so the last block is input[8] followed by seven
  // zeros.
  const std::size_t tail_start = row.written - 8;
  std::copy(input.begin() + static_cast<std::ptrdiff_t>(tail_start), input.end(), last.begin());
  Bytes expected(8);
  ASSERT_EQ(rf_encrypt(kKey.data(), last.data(), 8, expected.data()), 0);
  EXPECT_EQ(Bytes(output.begin() + static_cast<std::ptrdiff_t>(tail_start),
                  output.begin() + static_cast<std::ptrdiff_t>(row.written)),
            expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Host, DesLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{1, 8}, LengthCase{8, 8}, LengthCase{9, 16},
                                           LengthCase{16, 16}, LengthCase{8000, 8000}, LengthCase{8001, 8008},
                                           LengthCase{65535, 65536}),
                         [](const auto& row_info) { return std::to_string(row_info.param.n); });
// clang-format on

TEST(DesRoundTrip, OtherLengthsComeBackWithZeroBytes) {
  const Bytes input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Bytes cipher(16);
  Bytes plain(16);
  ASSERT_EQ(rf_encrypt(kKey.data(), input.data(), 11, cipher.data()), 0);
  ASSERT_EQ(rf_decrypt(kKey.data(), cipher.data(), 16, plain.data()), 0);
  EXPECT_EQ(plain, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 0, 0}));
}

// The same buffer for input and output, and outputs that overlap the input
// ahead of it or behind it, give what separate buffers give, for inputs of
// one working buffer and of several.
struct OverlapCase {
  std::uint16_t n;
  std::ptrdiff_t output_offset;  // output = input + offset
};

class DesOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(DesOverlap, SameResultAsSeparateBuffers) {
  const auto [n, offset] = GetParam();
  // Rounded up to whole blocks, for example 13 to 16 and 20001 to 20008.
  const std::size_t padded = (n + 7u) / 8u * 8u;
  Bytes original(n);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 13 + 5);
  Bytes expected(padded);
  // The result from separate buffers, which each overlap must reproduce.
  ASSERT_EQ(rf_encrypt(kKey.data(), original.data(), n, expected.data()), 0);

  const std::size_t margin = 64;
  // A 64-byte margin on both sides keeps every offset in the table (at most 40 either way) inside
  // the vector.
  Bytes shared(margin + padded + margin, 0);
  std::uint8_t* input = shared.data() + margin;
  std::copy(original.begin(), original.end(), input);
  // The output starts offset bytes from the input: ahead of it when positive, behind it when
  // negative, and in place when 0.
  ASSERT_EQ(rf_encrypt(kKey.data(), input, n, input + offset), 0);
  EXPECT_EQ(Bytes(input + offset, input + offset + static_cast<std::ptrdiff_t>(padded)), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Host, DesOverlap,
                         ::testing::Values(OverlapCase{16, 0}, OverlapCase{13, 0}, OverlapCase{16, 8},
                                           OverlapCase{16, -8}, OverlapCase{20000, 0}, OverlapCase{20000, 8},
                                           OverlapCase{20000, -8}, OverlapCase{20001, 24}, OverlapCase{20001, -40}),
                         [](const auto& row_info) {
                           // Test names may not contain '-', so the sign becomes "_minus" or
                           // "_plus", giving names like 16_minus8.
                           const auto offset = row_info.param.output_offset;
                           return std::to_string(row_info.param.n) + (offset < 0 ? "_minus" : "_plus") +
                                  std::to_string(offset < 0 ? -offset : offset);
                         });
// clang-format on

TEST(DesArguments, NullPointersAreRefusedUnlessNothingIsAsked) {
  std::array<std::uint8_t, 8> block{};
  // With a nonzero length, a null key, input or output is refused with TAGPORT_E_ARGUMENT.
  EXPECT_EQ(rf_encrypt(nullptr, block.data(), 8, block.data()), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(rf_encrypt(kKey.data(), nullptr, 8, block.data()), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(rf_decrypt(kKey.data(), block.data(), 1, nullptr), TAGPORT_E_ARGUMENT);
  // With a length of 0 nothing is read or written, so all-null arguments still return 0.
  EXPECT_EQ(rf_encrypt(nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(rf_decrypt(nullptr, nullptr, 0, nullptr), 0);
}

}  // namespace
