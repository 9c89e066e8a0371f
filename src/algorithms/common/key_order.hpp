#pragma once
// Orders by 64-bit keys: the IEEE 754 total order of doubles as unsigned keys, and a stable radix
// sort of keyed pairs, which beats a comparison sort on the million-edge lists the spanning forests
// sort. The pair rides along with its key, so reading the sorted list walks memory in order.

#include <cstdint>
#include <cstring>
#include <vector>

namespace qvx::algo {

// The bits of x as an unsigned key that sorts in the IEEE 754 total order (−NaN, −inf, …, −0.0,
// +0.0, …, +inf, +NaN).
inline std::uint64_t total_order_key(double x) noexcept {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
}

// The double whose total_order_key is `key`.
inline double from_total_order_key(std::uint64_t key) noexcept {
  const std::uint64_t b = (key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key;
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

struct KeyedPair {
  std::uint64_t key;
  std::uint32_t a;
  std::uint32_t b;
};

// Sorts by key, equal keys keeping their order. Linear in the size: eleven bits a pass, and a pass
// whose digit is one value for every key is skipped.
void stable_sort_by_key(std::vector<KeyedPair>& items);

}  // namespace qvx::algo
