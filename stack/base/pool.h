#pragma once
// A named memory pool: allocations come from growing blocks and are released all at once
// when the pool is destroyed. Nothing is given back before that.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tvx::base {

class Pool {
 public:
  Pool(std::string name, size_t initial_size, size_t increment);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Zero-filled memory of at least size bytes, aligned for any scalar type.
  void* alloc(size_t size);

  // Constructs an object inside the pool; its destructor runs when the pool is released.
  template <typename T, typename... Args>
  T* make(Args&&... args) {
    auto holder = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
    T* object = &holder->value;
    objects_.push_back(std::move(holder));
    return object;
  }

  const std::string& name() const { return name_; }
  size_t capacity() const { return capacity_; }
  size_t used() const { return used_; }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <typename T>
  struct Holder : HolderBase {
    template <typename... Args>
    explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
  };
  struct Block {
    std::unique_ptr<std::byte[]> data;
    size_t size = 0;
    size_t offset = 0;
  };

  std::string name_;
  size_t increment_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::vector<Block> blocks_;
  std::vector<std::unique_ptr<HolderBase>> objects_;
};

}  // namespace tvx::base
