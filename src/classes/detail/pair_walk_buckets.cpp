#include "classes/detail/pair_walk_buckets.hpp"

#include "runtime/error.hpp"

namespace qvx_classes::detail {

PairWalkBuckets::PairWalkBuckets(const MultiEdgeStore& store, const std::vector<std::uint64_t>& dense)
    : start_(dense.size() + 1, 0), bucketed_(store.size()), place_of_(dense.size(), kNone) {
  const std::size_t slots = dense.size();
  const auto walked_from = [&](const SlotPair& k) { return dense[k.first] <= dense[k.second] ? k.first : k.second; };
  for (const auto& [k, cell] : store) {
    if (k.first >= slots || k.second >= slots || dense[k.first] == kNoSlot || dense[k.second] == kNoSlot)
      qvx::internal_failure("stored pairs join live slots");
    ++start_[walked_from(k) + 1];
  }
  for (std::size_t x = 0; x < slots; ++x) start_[x + 1] += start_[x];
  std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
  for (std::size_t p = 0; p < store.size(); ++p) {
    const SlotPair& k = store.at_position(p).first;
    const std::uint64_t w = walked_from(k);
    bucketed_[fill[w]++] = {w == k.first ? k.second : k.first, p};
  }
}

}  // namespace qvx_classes::detail
