#pragma once
// Adding a key to a keyed store's row entry: when the edge store has just said the pair is new, the
// row cannot list the neighbour yet and the entry is appended without searching the row.

#include <cstdint>

namespace qvx_classes::detail {

// add_key(row, neighbor, key) is the store's general add for a pair that may be listed already.
template <class Row, class AddKey>
void add_row_entry(Row& row, std::uint64_t neighbor, std::uint64_t key, bool pair_new, AddKey&& add_key) {
  if (pair_new)
    row.append_absent(neighbor, key);
  else
    add_key(row, neighbor, key);
}

// Takes back `key` from the neighbour's entry, if listed, where nothing was listed in the row after
// it (an add or batch undone last first): an entry left without keys is then the row's last, and
// dropping it keeps the row's order without the shift (a pass over the row's index) a removal pays.
template <class Row>
void take_back_row_key(Row& row, std::uint64_t neighbor, std::uint64_t key) {
  auto* ks = row.get_mut(neighbor);
  if (ks != nullptr && ks->contains(key) && ks->remove(key)) row.swap_remove(neighbor);
}

}  // namespace qvx_classes::detail
