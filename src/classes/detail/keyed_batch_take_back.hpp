#pragma once
// What a large keyed batch keeps to take itself back when memory runs out part-way: per item,
// whether it added a key and whether that key made its pair. The batch is taken back last first
// (row entries, cell keys, then the pairs it appended), so that no edge is left stored and counted
// that the rows miss; each store then takes back its own counts.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classes/detail/keyed_row_adds.hpp"

namespace qvx_classes::detail {

class KeyedBatchTakes {
 public:
  // `items` items going into an edge store holding `pairs_before` pairs.
  KeyedBatchTakes(std::size_t items, std::size_t pairs_before) : takes_(items, kNothing), pairs_before_(pairs_before) {}

  // Item i added a key (a new pair when `pair_new`); the item then holds its slots and its key.
  void added(std::size_t i, bool pair_new) noexcept { takes_[i] = pair_new ? kNewPair : kKnownPair; }
  bool took(std::size_t i) const noexcept { return takes_[i] != kNothing; }
  bool made_pair(std::size_t i) const noexcept { return takes_[i] == kNewPair; }

  // Takes back what the items added to `store`: `take_rows(item)` takes the item's key out of its
  // rows (detail::take_back_row_key on each), `pair_of(item)` is the store key of its pair.
  template <class Items, class Store, class TakeRows, class PairOf>
  void take_back(const Items& items, Store& store, TakeRows&& take_rows, PairOf&& pair_of) const {
    for (std::size_t i = takes_.size(); i-- > 0;)
      if (takes_[i] != kNothing) take_rows(items[i]);
    if (pairs_before_ == 0) {
      store.clear();
      return;
    }
    // A key added to a pair stored before goes from its cell; the pairs appended after them go whole.
    for (std::size_t i = takes_.size(); i-- > 0;) {
      if (takes_[i] != kKnownPair) continue;
      const auto at = store.index_of(pair_of(items[i]));
      if (at && *at < pairs_before_) store.value_at_position(*at).remove(items[i].key);
    }
    while (store.size() > pairs_before_) store.swap_remove(store.at_position(store.size() - 1).first);
  }

 private:
  enum Take : std::uint8_t { kNothing, kKnownPair, kNewPair };
  std::vector<std::uint8_t> takes_;
  std::size_t pairs_before_;
};

}  // namespace qvx_classes::detail
