#pragma once

#include <atomic>

namespace kestran {

// A value that another thread may read or write while the user-interface thread works on it.
// Copyable like a plain field (copies take a snapshot); every access is one relaxed atomic
// load or store, which is all the device threads need: each field is read or written whole.
template <typename T>
class Shared {
 public:
  constexpr Shared(T value = T{}) noexcept : value_(value) {}
  Shared(const Shared& other) noexcept : value_(other.load()) {}
  Shared& operator=(const Shared& other) noexcept {
    store(other.load());
    return *this;
  }
  Shared& operator=(T value) noexcept {
    store(value);
    return *this;
  }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

}  // namespace kestran
