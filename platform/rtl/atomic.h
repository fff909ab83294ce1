#pragma once

#include <atomic>
#include <cstdint>

// Adds 1 to Target as one indivisible read-modify-write and returns the new
// value. Target may be a plain variable that other threads increment the same way.
inline std::uint32_t AtomicIncrement(std::uint32_t& Target) {
  return std::atomic_ref<std::uint32_t>(Target).fetch_add(1, std::memory_order_relaxed) + 1;
}
