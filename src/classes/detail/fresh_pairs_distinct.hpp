#pragma once
// The checks the fresh batch fills make before they carve rows for a batch of distinct pairs: a
// bound on the count, and a look for a repeat among the first items, which sends a batch that
// repeats pairs to the numbering without the carve and the scan that would only find the repeat.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qvx_classes::detail {

// Whether a fresh batch of `count` pairs between `slots` nodes may be free of repeats: more pairs
// than there are (ordered, for a directed store) pairs of nodes must repeat one.
inline bool fresh_pairs_may_be_distinct(std::size_t slots, std::size_t count, bool directed) noexcept {
  const double room = directed ? double(slots) * double(slots) : double(slots) * (double(slots) + 1) / 2;
  return double(count) <= room;
}

// Batches below this many items carve without looking first: what a wasted carve costs them is small.
inline constexpr std::size_t kRepeatLookMinItems = 1024;

// How many first items the look reads: some 32 sqrt(count), so that a batch of pairs drawn at random
// with a share p of repeats shows some 1000 p of them there, at a cost that is small next to the
// batch's own passes.
inline std::size_t repeat_look_items(std::size_t count) noexcept {
  if (count < kRepeatLookMinItems) return 0;
  const auto look = static_cast<std::size_t>(32.0 * std::sqrt(double(count)));
  return look < count ? look : count;
}

// Whether two of the first repeat_look_items(count) items name the same pair (ordered when
// `directed`, else either way round): true only for a batch that does repeat a pair, so the carve is
// skipped only where it would fail. `ends(i)` gives item i's two slots, each below 2^32 (the callers
// check the sizes first). Memory running out throws bad_alloc before any change.
// Complexity: O(sqrt(count)).
template <class Ends>
bool first_items_repeat_a_pair(std::size_t count, Ends&& ends, bool directed) {
  const std::size_t look = repeat_look_items(count);
  if (look < 2) return false;
  std::size_t cap = 1;
  while (cap < 2 * look) cap <<= 1;
  constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // no pair of two slots below 2^32 - 1
  std::vector<std::uint64_t> table(cap, kEmpty);
  const std::size_t mask = cap - 1;
  for (std::size_t i = 0; i < look; ++i) {
    auto [a, b] = ends(i);
    std::uint64_t lo = static_cast<std::uint64_t>(a), hi = static_cast<std::uint64_t>(b);
    if (!directed && hi < lo) std::swap(lo, hi);
    const std::uint64_t key = (lo << 32) | (hi & 0xffffffffULL);
    std::size_t at = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
    while (table[at] != kEmpty) {
      if (table[at] == key) return true;
      at = (at + 1) & mask;
    }
    table[at] = key;
  }
  return false;
}

}  // namespace qvx_classes::detail
