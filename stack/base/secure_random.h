#pragma once
// Unpredictable values from the operating system's secure random source (getrandom), for
// everything a peer must not be able to guess: tags, branches, Call-IDs, cnonces, SSRCs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tvx::base {

// Fills the buffer; blocks only while the kernel's pool is not yet initialised at boot.
void secure_random_bytes(void* buffer, size_t length);

uint32_t secure_random_u32();
uint64_t secure_random_u64();

// length characters of [0-9a-z], each drawn uniformly (about 5.17 bits a character).
std::string secure_random_token(size_t length);

}  // namespace tvx::base
