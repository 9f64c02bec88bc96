#include "stack/base/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tvx::base {

void secure_random_bytes(void* buffer, size_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const ssize_t got = getrandom(out, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Identifiers a peer could predict are worse than no program at all.
      std::perror("getrandom");
      std::abort();
    }
    out += got;
    length -= static_cast<size_t>(got);
  }
}

uint32_t secure_random_u32() {
  uint32_t value = 0;
  secure_random_bytes(&value, sizeof value);
  return value;
}

uint64_t secure_random_u64() {
  uint64_t value = 0;
  secure_random_bytes(&value, sizeof value);
  return value;
}

std::string secure_random_token(size_t length) {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
  // Bytes at or above the largest multiple of the alphabet size are drawn again, so that
  // every character is equally likely.
  constexpr unsigned kLimit = 256 / kAlphabetSize * kAlphabetSize;
  std::string token;
  token.reserve(length);
  unsigned char pool[64];
  while (token.size() < length) {
    secure_random_bytes(pool, sizeof pool);
    for (unsigned char byte : pool) {
      if (byte >= kLimit) continue;
      token.push_back(kAlphabet[byte % kAlphabetSize]);
      if (token.size() == length) break;
    }
  }
  return token;
}

}  // namespace tvx::base
