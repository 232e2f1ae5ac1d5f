// SPDX-License-Identifier: MIT
// Run: build/<dir>/bench/reader/bench_des
// The library's host DES (rf_encrypt, rf_decrypt) on 8000 bytes beside
// OpenSSL's DES-ECB on the same data; compare bytes_per_second.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tagport.h"

namespace {

// Times the library's host DES encrypt and decrypt beside OpenSSL's DES-ECB, all on the same
// 8000-byte buffer and key, each reported as bytes per second. The host runs are one template
// instantiated per library function. The OpenSSL run repeats its cipher setup inside the loop, so
// both sides pay for key setup on every pass.
constexpr std::uint16_t kLength = 8000;
constexpr std::array<std::uint8_t, 8> kKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

std::vector<std::uint8_t> sample() {
  std::vector<std::uint8_t> data(kLength);
  // Each byte is i*31+7 kept to its low eight bits; for example, i=9 gives 286, stored as 30.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return data;
}

template <auto Function>
void BM_Host(benchmark::State& state) {
  const std::vector<std::uint8_t> input = sample();
  std::vector<std::uint8_t> output(kLength);
  for (auto _ : state) {
    Function(kKey.data(), input.data(), kLength, output.data());
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
}
BENCHMARK(BM_Host<rf_encrypt>)->Name("rf_encrypt/8000");
BENCHMARK(BM_Host<rf_decrypt>)->Name("rf_decrypt/8000");

// A fresh key setup per call, as rf_encrypt does its key schedule per call.
void BM_OpenSsl(benchmark::State& state) {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading a provider explicitly stops OpenSSL 3 from loading the default one on its own, so both
  // are loaded: legacy holds DES.
  OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
  if (legacy == nullptr || standard == nullptr) {
    state.SkipWithError("OpenSSL's legacy provider is not installed");
    return;
  }
  // The argument set at registration chooses the direction: 1 encrypts, 0 decrypts.
  const bool encrypt = state.range(0) == 1;
  const std::vector<std::uint8_t> input = sample();
  // One spare block of room beyond the 8000 bytes the update writes.
  std::vector<std::uint8_t> output(kLength + 8);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int written = 0;
    EVP_CipherInit_ex(context, cipher, nullptr, kKey.data(), nullptr, encrypt ? 1 : 0);
    // With padding off, 8000 bytes make exactly 1000 eight-byte blocks, so no final call is
    // needed.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, output.data(), &written, input.data(), kLength);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  OSSL_PROVIDER_unload(legacy);
  OSSL_PROVIDER_unload(standard);
}
BENCHMARK(BM_OpenSsl)->Arg(1)->Name("openssl_des_ecb_encrypt/8000");
BENCHMARK(BM_OpenSsl)->Arg(0)->Name("openssl_des_ecb_decrypt/8000");

}  // namespace
