#pragma once
// The pairs of a MultiGraph edge store grouped by the row a walk in node order meets each in first:
// that of its endpoint earlier in node order (a self-loop's one endpoint). A walk of the rows then
// finds the store position of each pair it meets through a scratch by slot, the store read once in
// its own order instead of probed once per pair (and its index never needed).

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "classes/multigraph_store.hpp"

namespace qvx_classes::detail {

class PairWalkBuckets {
 public:
  static constexpr std::size_t kNone = ~std::size_t{0};

  // `dense`: the store's slot -> dense index map (kNoSlot for free slots). A stored pair that joins
  // a free slot is a broken invariant; 2^32 - 1 slots or pairs or more throw std::bad_alloc.
  // Complexity: O(slots + pairs), the store read once.
  PairWalkBuckets(const MultiEdgeStore& store, const std::vector<std::uint64_t>& dense)
      : PairWalkBuckets(store, dense, nullptr) {}
  // As above, for a walk of some rows only: a pair with an end whose `place` (by slot) is kNoSlot
  // is left out, and position_of gives kNone for it. Places are given to live slots only and rise
  // in node order (as dense indices do), so they alone say which end of a pair walks it.
  PairWalkBuckets(const MultiEdgeStore& store, const std::vector<std::uint64_t>& dense,
                  const std::vector<std::uint64_t>* place);
  PairWalkBuckets(const PairWalkBuckets&) = delete;
  PairWalkBuckets& operator=(const PairWalkBuckets&) = delete;

  // From open(a) to close(a), position_of(b) is the store position of the pair {a, b} when the walk
  // meets it first in row a, else kNone. One row is open at a time. Complexity: O(pairs of row a).
  void open(std::uint64_t a) noexcept {
    for (std::size_t j = start_[a]; j < start_[a + 1]; ++j) place_of_[bucketed_[j].first] = bucketed_[j].second;
  }
  void close(std::uint64_t a) noexcept {
    for (std::size_t j = start_[a]; j < start_[a + 1]; ++j) place_of_[bucketed_[j].first] = kNone;
  }
  // Requires b < the slot count.
  std::size_t position_of(std::uint64_t b) const noexcept { return place_of_[b]; }
  // The pairs the walk meets first in row a, as (other end, store position), for a caller that
  // keeps the positions by slot itself. Requires a < the slot count. Complexity: O(1).
  std::span<const std::pair<std::uint32_t, std::uint32_t>> bucket(std::uint64_t a) const noexcept {
    return {bucketed_.data() + start_[a], bucketed_.data() + start_[a + 1]};
  }

 private:
  // Slots and positions fit in 32 bits (the constructor refuses more): a bucket entry is one word.
  std::vector<std::uint32_t> start_;                               // by slot: where its bucket starts
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bucketed_;  // (other end, store position)
  std::vector<std::size_t> place_of_;                              // by slot, for the open row
};

}  // namespace qvx_classes::detail
