#pragma once
// Where each item of a batch into an edge store without pairs puts its pair, told without hashing:
// the items are bucketed by their first slot (one counting pass), then each bucket marks its second
// slots in a table stamped per bucket, so an item finds the first item of its pair there. Pairs are
// numbered in the order of their first items, the order in which a probing insert would append them,
// so the store can take them unindexed (FlatOrderedMap::append_new).

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "classes/detail/arcs_by_source.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

// `pair_at(i)` gives item i's pair as (first slot, second slot) (an unordered pair in its stored
// orientation). Fills at[i] with the number of item i's pair (0, 1, ... in order of first items) and
// returns the number of pairs; none, with `at` unspecified, when a slot is `slots` or more.
// Complexity: O(items + slots); one pass over the items when they come ordered by first slot, else
// three and a bucketing.
template <class PairAt>
std::optional<std::size_t> number_batch_pairs(std::size_t count, std::size_t slots, PairAt&& pair_at,
                                              std::vector<std::uint32_t>& at) {
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  if (count >= kNone || slots >= kNone) throw std::bad_alloc();
  at.resize(count);
  std::vector<std::uint32_t> stamp(slots, kNone), first(slots, 0);
  // Items ordered by first slot are their own buckets: walked in item order, a pair's first item is
  // met first, so pairs are numbered as met. The first item out of that order sends the batch
  // through the bucketing.
  std::uint32_t next = 0;
  std::uint64_t last = 0;
  std::size_t i = 0;
  for (; i < count; ++i) {
    const auto [a, b] = pair_at(i);
    if (a >= slots || b >= slots) return std::nullopt;
    if (a < last) break;
    last = a;
    if (stamp[b] != a) {
      stamp[b] = static_cast<std::uint32_t>(a);
      first[b] = static_cast<std::uint32_t>(i);
      at[i] = next++;
    } else {
      at[i] = at[first[b]];
    }
  }
  if (i == count) return next;

  // Items bucketed by first slot with their second slots, in item order within a bucket; within a
  // bucket the first item of each second slot is the pair's first item.
  SlotBuckets buckets;
  if (!bucket_by_first_slot(count, slots, pair_at, buckets)) return std::nullopt;
  std::fill(stamp.begin(), stamp.end(), kNone);
  std::vector<std::uint32_t> first_item(count);
  for (std::size_t a = 0; a < slots; ++a) {
    for (const auto& [b, item] : buckets.bucket(a)) {
      if (stamp[b] != a) {
        stamp[b] = static_cast<std::uint32_t>(a);
        first[b] = item;
      }
      first_item[item] = first[b];
    }
  }
  // Numbers in order of first items.
  next = 0;
  for (std::size_t j = 0; j < count; ++j) at[j] = first_item[j] == j ? next++ : at[first_item[j]];
  return next;
}

}  // namespace qvx_classes::detail
