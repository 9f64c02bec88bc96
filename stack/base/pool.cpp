/*
 * A bump allocator. alloc rounds each request up to max_align_t alignment and takes it from the
 * newest block. When the rest of that block is too small, it opens a new block of at least the
 * increment. Space left in older blocks is never used again.
 */
#include "stack/base/pool.h"

#include <algorithm>

namespace tvx::base {

Pool::Pool(std::string name, size_t initial_size, size_t increment)
    : name_(std::move(name)), increment_(increment == 0 ? 1 : increment) {
  if (initial_size > 0) {
    blocks_.push_back(Block{std::make_unique<std::byte[]>(initial_size), initial_size, 0});
    capacity_ = initial_size;
  }
}

void* Pool::alloc(size_t size) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  // With 16-byte alignment, a request of 20 rounds up to 32 and 32 stays 32.
  size = (size + kAlign - 1) / kAlign * kAlign;
  if (blocks_.empty() || blocks_.back().size - blocks_.back().offset < size) {
    const size_t block_size = std::max(size, increment_);
    blocks_.push_back(Block{std::make_unique<std::byte[]>(block_size), block_size, 0});
    capacity_ += block_size;
  }
  Block& block = blocks_.back();
  void* p = block.data.get() + block.offset;
  block.offset += size;
  used_ += size;
  return p;
}

}  // namespace tvx::base
