#pragma once
// SipHash with 64-bit output. The 1-3 variant (one compression round, three finalisation rounds) is
// the interpreter's own string hash; tie-break policies hash with it, keys zero, so their hashes are
// the same in every process.

#include <cstddef>
#include <cstdint>

namespace qvx::runtime {

// Complexity: O(len).
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t len) noexcept;

inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) noexcept {
  return siphash(1, 3, k0, k1, data, len);
}

}  // namespace qvx::runtime
