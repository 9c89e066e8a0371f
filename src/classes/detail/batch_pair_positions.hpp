#pragma once
// Where each item of a batch into an edge store without pairs puts its pair, told without hashing:
// the items are bucketed by their first slot (one counting pass), then each bucket marks its second
// slots in a table stamped per bucket, so an item finds the first item of its pair there. Pairs are
// numbered in the order of their first items, the order in which a probing insert would append them,
// so the store can take them unindexed (FlatOrderedMap::append_new).

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "runtime/error.hpp"

namespace qvx_classes::detail {

// `pair_at(i)` gives item i's pair as (first slot, second slot), both below `slots` (an unordered
// pair in its stored orientation). Fills at[i] with the number of item i's pair (0, 1, ... in order of
// first items) and returns the number of pairs. Complexity: O(items + slots), two passes over the
// items by bucket.
template <class PairAt>
std::size_t number_batch_pairs(std::size_t count, std::size_t slots, PairAt&& pair_at, std::vector<std::uint32_t>& at) {
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  at.assign(count, kNone);
  if (count == 0) return 0;
  if (count >= kNone || slots >= kNone) throw std::bad_alloc();
  std::vector<std::uint32_t> start(slots + 1, 0);
  bool bucketed = true;  // first slots never fall: the items are their own buckets, in order
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [a, b] = pair_at(i);
    if (a >= slots || b >= slots) qvx::internal_failure("batch pair slot out of bounds");
    bucketed = bucketed && a >= last;
    last = a;
    ++start[a + 1];
  }
  std::vector<std::uint32_t> stamp(slots, kNone), first(slots, 0);
  if (bucketed) {
    // Walked in item order, a pair's first item is met first: number as met.
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto [a, b] = pair_at(i);
      if (stamp[b] != a) {
        stamp[b] = static_cast<std::uint32_t>(a);
        first[b] = static_cast<std::uint32_t>(i);
        at[i] = next++;
      } else {
        at[i] = at[first[b]];
      }
    }
    return next;
  }
  // Items bucketed by first slot with their second slots, in item order within a bucket.
  for (std::size_t s = 0; s < slots; ++s) start[s + 1] += start[s];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_first(count);  // (second slot, item)
  for (std::size_t i = 0; i < count; ++i) {
    const auto [a, b] = pair_at(i);
    by_first[start[a]++] = {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(i)};
  }
  // start[a] is now the end of bucket a, the start of bucket a + 1.
  // Within a bucket the first item of each second slot is the pair's first item.
  std::vector<std::uint32_t> first_item(count);
  for (std::size_t a = 0, j = 0; a < slots; ++a) {
    for (; j < start[a]; ++j) {
      const auto [b, i] = by_first[j];
      if (stamp[b] != a) {
        stamp[b] = static_cast<std::uint32_t>(a);
        first[b] = i;
      }
      first_item[i] = first[b];
    }
  }
  // Numbers in order of first items.
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < count; ++i) at[i] = first_item[i] == i ? next++ : at[first_item[i]];
  return next;
}

}  // namespace qvx_classes::detail
