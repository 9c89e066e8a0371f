#pragma once
// Items bucketed by their first slot in one counting sort: bucket s lists (second slot, item) for the
// items whose first slot is s, in item order. The walks that go source by source through a
// successor row (the keyed store's edge walk, its conversions, a batch's pair numbering) find an
// arc's store position in its source's bucket instead of hashing the pair. A keyed store's successor
// row holds one entry per pair, so its length is the bucket's size and the counting pass is spared.

#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "classes/detail/huge_pages.hpp"

namespace qvx_classes::detail {

struct SlotBuckets {
  std::vector<std::uint32_t> start;                             // bucket s: entries[start[s], start[s + 1])
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // (second slot, item)
  std::span<const std::pair<std::uint32_t, std::uint32_t>> bucket(std::size_t s) const noexcept {
    return {entries.data() + start[s], entries.data() + start[s + 1]};
  }
};

// `pair_at(i)` gives item i's (first slot, second slot). `size_of(s)`, when given, is bucket s's size
// known beforehand; without it the items are counted. False, with `out` unspecified, when a slot is
// `slots` or more or the sizes given are not the items'. Throws std::bad_alloc past 2^32 - 1 items
// or slots. Complexity: O(items + slots), the items read once with sizes given, else twice.
template <class PairAt, class SizeOf>
bool bucket_by_first_slot(std::size_t count, std::size_t slots, PairAt&& pair_at, const SizeOf* size_of,
                          SlotBuckets& out) {
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  if (count >= kNone || slots >= kNone) throw std::bad_alloc();
  out.start.assign(slots + 1, 0);
  if (size_of != nullptr) {
    for (std::size_t s = 0; s < slots; ++s) out.start[s + 1] = out.start[s] + static_cast<std::uint32_t>((*size_of)(s));
    if (out.start[slots] != count) return false;
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const auto [a, b] = pair_at(i);
      if (a >= slots || b >= slots) return false;
      ++out.start[a + 1];
    }
    for (std::size_t s = 0; s < slots; ++s) out.start[s + 1] += out.start[s];
  }
  out.entries.clear();
  out.entries.reserve(count);
  advise_huge_pages_of(out.entries);
  out.entries.resize(count);
  std::vector<std::uint32_t> fill(out.start.begin(), out.start.end() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const auto [a, b] = pair_at(i);
    if (a >= slots || b >= slots || fill[a] == out.start[a + 1]) return false;
    out.entries[fill[a]++] = {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(i)};
  }
  return true;
}

template <class PairAt>
bool bucket_by_first_slot(std::size_t count, std::size_t slots, PairAt&& pair_at, SlotBuckets& out) {
  const auto none = [](std::size_t) { return std::size_t{0}; };
  return bucket_by_first_slot(count, slots, pair_at, static_cast<const decltype(none)*>(nullptr), out);
}

// The arcs of a keyed store (`store.at_position(pos).first`: (tail slot, head slot)) by tail, each
// with its store position, the buckets sized by the successor rows. False when an arc's slot is
// `slots` or more or the rows do not list the store's pairs one entry each.
template <class Store, class Row>
bool arcs_by_source(const Store& store, const std::vector<Row>& succ, std::size_t slots, SlotBuckets& out) {
  if (succ.size() < slots) return false;
  const auto size_of = [&](std::size_t s) { return succ[s].size(); };
  return bucket_by_first_slot(
      store.size(), slots, [&](std::size_t pos) { return store.at_position(pos).first; }, &size_of, out);
}

}  // namespace qvx_classes::detail
