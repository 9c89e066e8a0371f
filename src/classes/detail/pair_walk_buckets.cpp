#include "classes/detail/pair_walk_buckets.hpp"

#include <new>

#include "runtime/error.hpp"

namespace qvx_classes::detail {

PairWalkBuckets::PairWalkBuckets(const MultiEdgeStore& store, const std::vector<std::uint64_t>& dense)
    : place_of_(dense.size(), kNone) {
  const std::size_t slots = dense.size(), pairs = store.size();
  if (slots >= ~std::uint32_t{0} || pairs >= ~std::uint32_t{0}) throw std::bad_alloc();
  start_.assign(slots + 1, 0);
  // One read of the store: each pair's (walked row, other end) kept in store order, counted by row.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends(pairs);
  for (std::size_t p = 0; p < pairs; ++p) {
    const SlotPair& k = store.at_position(p).first;
    if (k.first >= slots || k.second >= slots || dense[k.first] == kNoSlot || dense[k.second] == kNoSlot)
      qvx::internal_failure("stored pairs join live slots");
    const bool first_walks = dense[k.first] <= dense[k.second];
    ends[p] = {static_cast<std::uint32_t>(first_walks ? k.first : k.second),
               static_cast<std::uint32_t>(first_walks ? k.second : k.first)};
    ++start_[ends[p].first + 1];
  }
  for (std::size_t x = 0; x < slots; ++x) start_[x + 1] += start_[x];
  bucketed_.resize(pairs);
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::size_t p = 0; p < pairs; ++p) bucketed_[fill[ends[p].first]++] = {ends[p].second, static_cast<std::uint32_t>(p)};
}

}  // namespace qvx_classes::detail
