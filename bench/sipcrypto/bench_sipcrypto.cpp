// In-place encipher and decipher of a 1985-byte SIP message (the largest the stack sends),
// with the built-in c0 entry and with a c1 entry of a 32-character key. Logging is below
// the cipher's level, as in normal operation.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "sipcrypto/sip_crypto.h"
#include "stack/base/log.h"
#include "tests/sipcrypto/config_text.h"
#include "tests/sipcrypto/sample_message.h"

namespace {

constexpr size_t kMessageSize = 1985;
constexpr int32_t kC0Index = 0;
constexpr int32_t kC1Index = 5;

void initialise_once() {
  static const bool done = [] {
    tvx::base::log::set_level(2);
    tvx::sipcrypto::testing::init_from_config_text("5 c1 0123456789abcdefFEDCBA9876543210\n");
    return true;
  }();
  (void)done;
}

// The stack's 2000-byte send buffer holding the printed message.
std::vector<char> send_buffer() {
  const std::string text = tvx::sipcrypto::testing::sample_sip_message(kMessageSize);
  std::vector<char> buffer(2000, '\0');
  std::copy(text.begin(), text.end(), buffer.begin());
  return buffer;
}

// Every round starts from the same bytes: the 2000-byte reset is part of each timed round
// (PauseTiming would cost more than the work measured); BM_BufferReset shows its share.
void BM_BufferReset(benchmark::State& state) {
  const std::vector<char> original = send_buffer();
  std::vector<char> buffer(original.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), original.data(), original.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMessageSize));
}

void BM_Encipher(benchmark::State& state) {
  initialise_once();
  const auto index = static_cast<int32_t>(state.range(0));
  const std::vector<char> original = send_buffer();
  std::vector<char> buffer(original.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), original.data(), original.size());
    auto length = static_cast<int32_t>(kMessageSize);
    if (tvx::sipcrypto::sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, index) != 0) {
      state.SkipWithError("encipher failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMessageSize));
}

void BM_Decipher(benchmark::State& state) {
  initialise_once();
  const auto index = static_cast<int32_t>(state.range(0));
  std::vector<char> wire = send_buffer();
  auto wire_length = static_cast<int32_t>(kMessageSize);
  tvx::sipcrypto::sip_crypto_encrypt(nullptr, nullptr, wire.data(), wire_length, index);
  std::vector<char> buffer(wire.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), wire.data(), wire.size());
    int32_t length = wire_length;
    if (tvx::sipcrypto::sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length) != 0) {
      state.SkipWithError("decipher failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMessageSize));
}

}  // namespace

BENCHMARK(BM_BufferReset);
BENCHMARK(BM_Encipher)->ArgName("index")->Arg(kC0Index)->Arg(kC1Index);
BENCHMARK(BM_Decipher)->ArgName("index")->Arg(kC0Index)->Arg(kC1Index);
BENCHMARK_MAIN();
