#include "classes/detail/pair_walk_buckets.hpp"

#include <memory>
#include <new>

#include "runtime/error.hpp"

namespace qvx_classes::detail {

PairWalkBuckets::PairWalkBuckets(const MultiEdgeStore& store, const std::vector<std::uint64_t>& dense,
                                 const std::vector<std::uint64_t>* place)
    : place_of_(dense.size(), kNone) {
  const std::size_t slots = dense.size(), pairs = store.size();
  if (slots >= ~std::uint32_t{0} || pairs >= ~std::uint32_t{0}) throw std::bad_alloc();
  if (place != nullptr && place->size() != slots) qvx::internal_failure("one place per slot");
  start_.assign(slots + 1, 0);
  // One read of the store: each pair's (walked row, other end, position) kept in store order,
  // counted by row.
  struct End {
    std::uint32_t row, other, pos;
  };
  // Room for every pair, written before it is known to be kept (the kept count is known after).
  const auto ends = std::make_unique_for_overwrite<End[]>(pairs);
  std::size_t kept = 0;
  if (place == nullptr) {
    for (std::size_t p = 0; p < pairs; ++p) {
      const SlotPair& k = store.at_position(p).first;
      if (k.first >= slots || k.second >= slots || dense[k.first] == kNoSlot || dense[k.second] == kNoSlot)
        qvx::internal_failure("stored pairs join live slots");
      const bool first_walks = dense[k.first] <= dense[k.second];
      ends[kept++] = End{static_cast<std::uint32_t>(first_walks ? k.first : k.second),
                         static_cast<std::uint32_t>(first_walks ? k.second : k.first), static_cast<std::uint32_t>(p)};
    }
  } else {
    // Places are given to live slots only, in node order as dense indices are: the place array
    // alone decides whether a pair is kept and which end walks it. Whether a pair is kept follows
    // no pattern a branch predictor could learn, so every pair is written and the kept ones only
    // are counted.
    const std::uint64_t* const at = place->data();
    for (std::size_t p = 0; p < pairs; ++p) {
      const SlotPair& k = store.at_position(p).first;
      if (k.first >= slots || k.second >= slots) qvx::internal_failure("stored pairs join live slots");
      const std::uint64_t pf = at[k.first], ps = at[k.second];
      const bool first_walks = pf <= ps;
      ends[kept] = End{static_cast<std::uint32_t>(first_walks ? k.first : k.second),
                       static_cast<std::uint32_t>(first_walks ? k.second : k.first), static_cast<std::uint32_t>(p)};
      kept += static_cast<std::size_t>((pf != kNoSlot) & (ps != kNoSlot));
    }
    for (std::size_t i = 0; i < kept; ++i)
      if (dense[ends[i].row] == kNoSlot || dense[ends[i].other] == kNoSlot)
        qvx::internal_failure("stored pairs join live slots");
  }
  for (std::size_t i = 0; i < kept; ++i) ++start_[ends[i].row + 1];
  for (std::size_t x = 0; x < slots; ++x) start_[x + 1] += start_[x];
  bucketed_.resize(kept);
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::size_t i = 0; i < kept; ++i) bucketed_[fill[ends[i].row]++] = {ends[i].other, ends[i].pos};
}

}  // namespace qvx_classes::detail
