// A least-significant-digit radix sort of keyed pairs.

#include "algorithms/common/key_order.hpp"

#include <array>
#include <cstddef>

namespace qvx::algo {

namespace {

constexpr unsigned kBits = 11;
// Rounded up to 6 passes; the last one sees only the top 64 - 55 = 9 bits.
constexpr unsigned kPasses = (64 + kBits - 1) / kBits;
constexpr std::size_t kBuckets = std::size_t{1} << kBits;

inline std::size_t digit(std::uint64_t key, unsigned pass) noexcept {
  return static_cast<std::size_t>((key >> (pass * kBits)) & (kBuckets - 1));
}

}  // namespace

void stable_sort_by_key(std::vector<KeyedPair>& items) {
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<std::array<std::size_t, kBuckets>> counts(kPasses);
  for (auto& c : counts) c.fill(0);
  // One read fills the counts of all passes, since reordering the items never changes their
  // digits.
  for (const KeyedPair& it : items)
    for (unsigned p = 0; p < kPasses; ++p) ++counts[p][digit(it.key, p)];
  std::vector<KeyedPair> other(n);
  for (unsigned p = 0; p < kPasses; ++p) {
    auto& c = counts[p];
    if (c[digit(items[0].key, p)] == n) continue;  // one digit for all: the pass would move nothing
    std::size_t sum = 0;
    // Turns counts into start positions: 2, 0, 3 become 0, 2, 2.
    for (std::size_t& x : c) {
      const std::size_t here = x;
      x = sum;
      sum += here;
    }
    // Walking forwards keeps equal digits in order, which preserves the work of the earlier
    // passes.
    for (const KeyedPair& it : items) other[c[digit(it.key, p)]++] = it;
    // After the swap, items holds the newest order, so a skipped pass needs no copy.
    items.swap(other);
  }
}

}  // namespace qvx::algo
