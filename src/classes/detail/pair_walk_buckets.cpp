#include "classes/detail/pair_walk_buckets.hpp"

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
  std::vector<End> ends;
  ends.reserve(place == nullptr ? pairs : 0);
  const auto note = [&](const SlotPair& k, bool first_walks, std::size_t p) {
    ends.push_back(End{static_cast<std::uint32_t>(first_walks ? k.first : k.second),
                       static_cast<std::uint32_t>(first_walks ? k.second : k.first), static_cast<std::uint32_t>(p)});
    ++start_[ends.back().row + 1];
  };
  if (place == nullptr) {
    for (std::size_t p = 0; p < pairs; ++p) {
      const SlotPair& k = store.at_position(p).first;
      if (k.first >= slots || k.second >= slots || dense[k.first] == kNoSlot || dense[k.second] == kNoSlot)
        qvx::internal_failure("stored pairs join live slots");
      note(k, dense[k.first] <= dense[k.second], p);
    }
  } else {
    // Places are given to live slots only, in node order as dense indices are: the place array
    // alone decides both whether a pair is kept and which end walks it, so most pairs (those left
    // out) cost one array read per end, not two.
    for (std::size_t p = 0; p < pairs; ++p) {
      const SlotPair& k = store.at_position(p).first;
      if (k.first >= slots || k.second >= slots) qvx::internal_failure("stored pairs join live slots");
      const std::uint64_t pf = (*place)[k.first], ps = (*place)[k.second];
      if (pf == kNoSlot || ps == kNoSlot) continue;
      if (dense[k.first] == kNoSlot || dense[k.second] == kNoSlot) qvx::internal_failure("stored pairs join live slots");
      note(k, pf <= ps, p);
    }
  }
  for (std::size_t x = 0; x < slots; ++x) start_[x + 1] += start_[x];
  bucketed_.resize(ends.size());
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  for (const End& e : ends) bucketed_[fill[e.row]++] = {e.other, e.pos};
}

}  // namespace qvx_classes::detail
